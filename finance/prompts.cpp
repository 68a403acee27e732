/*
 * Builds the application's own message boxes and text prompts, and answers the Prompts calls with
 * them. MessageDialog lays out an optional symbol, the wrapped message, a line entry for text
 * prompts and a right-aligned row of flat buttons that accept or reject. DialogPrompts creates one
 * dialog on the stack for each call, runs it modally with exec() and reads the result. File and
 * folder choices go to Qt's standard file dialogs over the same parent window.
 */
#include "finance/prompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <vector>

#include "core/version.h"
#include "finance/widgets/flat_button.h"
#include "finance/widgets/style.h"

namespace finance {
namespace {

QString title() {
    return QString::fromUtf8(core::APP_NAME);
}

// What the window manager puts beside a title: an icon at the left, a close button at the right.
constexpr int TITLE_BAR_EXTRA = 140;

}  // namespace

MessageDialog::MessageDialog(QWidget* parent, Kind kind, const QString& text, bool masked) : QDialog(parent) {
    setWindowTitle(title());
    setObjectName(QStringLiteral("message_dialog"));
    dialog_frame(this);
    fill(this, WHITE);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(18, 16, 18, 14);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(12);

    // Kind::Text leaves this null, so a text prompt gets no symbol and column 0 stays empty.
    const char* symbol = nullptr;
    switch (kind) {
        case Kind::Info: symbol = "💬"; break;
        case Kind::Warning: symbol = "⚠"; break;
        case Kind::Error: symbol = "⛔"; break;
        case Kind::Question: symbol = "❓"; break;
        case Kind::Text: break;
    }
    if (symbol) grid->addWidget(label(QString::fromUtf8(symbol), 22, false, INK), 0, 0, Qt::AlignTop);
    auto* message = label(text, 11, false, INK);
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(message, 0, 1);
    grid->setColumnStretch(1, 1);
    // Next free grid row: the buttons land on row 1, or on row 2 when a text entry takes row 1.
    int row = 1;
    if (kind == Kind::Text) {
        entry_ = new QLineEdit(this);
        entry_->setObjectName(QStringLiteral("entry"));
        entry_->setFont(ui_font(12));
        if (masked) entry_->setEchoMode(QLineEdit::Password);
        grid->addWidget(entry_, row++, 1);
    }

    struct Button {
        const char* name;
        const char* text;
        const char* colour;
        bool accepts;
    };
    std::vector<Button> buttons;
    if (kind == Kind::Question)
        buttons = {{"yes", "Yes", GREEN, true}, {"no", "No", MUT, false}};
    else if (kind == Kind::Text)
        buttons = {{"ok", "OK", TEAL, true}, {"cancel", "Cancel", MUT, false}};
    else
        buttons = {{"ok", "OK", TEAL, true}};
    auto* bar = new QHBoxLayout;
    bar->setSpacing(10);
    bar->addStretch(1);
    for (const Button& b : buttons) {
        // The flag is copied out because `buttons` is a local vector. It is gone once the
        // constructor returns, long before a click runs the lambda.
        const bool accepts = b.accepts;
        auto* btn = new FlatButton(this, QString::fromLatin1(b.text), [this, accepts] { accepts ? accept() : reject(); },
                                   {.bg = b.colour, .points = 11, .pad_x = 18, .pad_y = 6});
        btn->setObjectName(QString::fromLatin1(b.name));
        bar->addWidget(btn);
    }
    grid->addLayout(bar, row, 0, 1, 2);

    // Wide enough that the title bar shows the whole title, which the window manager would cut.
    QFont bar_font = QApplication::font("QMdiSubWindowTitleBar");
    bar_font.setBold(true);
    // Takes the larger of 360 and the bold title's width plus TITLE_BAR_EXTRA. A title 200 pixels
    // wide gives 360; one 300 wide gives 440.
    setMinimumWidth(std::max(360, QFontMetrics(bar_font).horizontalAdvance(title()) + TITLE_BAR_EXTRA));
    // Focus starts in the entry so a text prompt can be typed into at once.
    if (entry_) entry_->setFocus();
}

// Enter accepts and Escape rejects whichever widget has focus, so Enter inside a text prompt's
// entry submits it. Every other key goes to QDialog.
void MessageDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            accept();
            return;
        case Qt::Key_Escape:
            reject();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void DialogPrompts::info(const QString& text) {
    MessageDialog(parent_, MessageDialog::Kind::Info, text).exec();
}

void DialogPrompts::warning(const QString& text) {
    MessageDialog(parent_, MessageDialog::Kind::Warning, text).exec();
}

void DialogPrompts::error(const QString& text) {
    MessageDialog(parent_, MessageDialog::Kind::Error, text).exec();
}

bool DialogPrompts::ask(const QString& question) {
    // True only when the dialog was accepted, by the Yes button or by Enter.
    return MessageDialog(parent_, MessageDialog::Kind::Question, question).exec() == QDialog::Accepted;
}

std::optional<QString> DialogPrompts::ask_text(const QString& question, bool masked) {
    MessageDialog box(parent_, MessageDialog::Kind::Text, question, masked);
    // Cancel, Escape or closing the window rejects the dialog and gives nullopt.
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    // Accepting with an empty entry gives an empty string, which is distinct from the nullopt of a
    // cancel. The entry is never null here because the kind is Text.
    return box.entry()->text();
}

QString DialogPrompts::open_file(const QString& caption, const QString& filter) {
    return QFileDialog::getOpenFileName(parent_, caption, QString(), filter);
}

QString DialogPrompts::save_file(const QString& caption, const QString& suggested, const QString& filter) {
    return QFileDialog::getSaveFileName(parent_, caption, suggested, filter);
}

QString DialogPrompts::choose_folder(const QString& caption) {
    // The folder chooser opens at the user's home folder.
    return QFileDialog::getExistingDirectory(parent_, caption, QDir::homePath());
}

}  // namespace finance
