/*
 * Builds a modal confirmation dialog for erasing recorded data. Two radio buttons choose whether
 * the master lists are kept, a line edit takes the confirmation word and a label shows errors. The
 * Erase button and Enter in the field both run go(). It checks the word and calls
 * core::erase_data, then either reports the error in place or closes, reports the backup path and
 * switches to the dashboard. The dialog deletes itself on close.
 */
#include "finance/screens/erase_window.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/erase.h"
#include "finance/app.h"
#include "finance/widgets/style.h"

namespace finance {

EraseWindow::EraseWindow(App& app) : QDialog(&app), app_(app) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("erase_data"));
    setWindowTitle(QStringLiteral("Erase recorded data"));
    setWindowModality(Qt::ApplicationModal);
    dialog_frame(this);
    fill(this, WHITE);
    resize(480, 330);
    setMinimumSize(440, 330);
    // Centred horizontally and a third of the way down the main window, never left of or above it:
    // a main window 1280 wide puts the dialog 400 pixels in from its left edge.
    move(app.x() + std::max(0, (app.width() - 480) / 2), app.y() + std::max(0, (app.height() - 330) / 3));

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(20, 16, 20, 14);
    box->setSpacing(6);

    auto* title = label(QStringLiteral("⚠  Erase recorded data"), 15, true, RED, this);
    box->addWidget(title);
    auto* text = new QLabel(
        QStringLiteral("This clears ALL transactions, invoices, payroll runs, stock movements and the EFRIS "
                       "queue. A timestamped safety backup is saved first.\n\n"
                       "Kept either way: settings, users, chart of accounts and taxes."),
        this);
    text->setFont(ui_font(10));
    text->setWordWrap(true);
    text->setMaximumWidth(440);
    paint(text, INK);
    box->addWidget(text);

    _keep = new QRadioButton(
        QStringLiteral("Keep my lists (customers, items, staff, assets) — clear activity only"), this);
    _blank = new QRadioButton(QStringLiteral("Blank slate — also delete customers, items, staff and assets"),
                              this);
    auto* choices = new QButtonGroup(this);
    for (QRadioButton* r : {_keep, _blank}) {
        r->setFont(ui_font(10));
        choices->addButton(r);
        box->addWidget(r);
    }
    _keep->setObjectName(QStringLiteral("keep_masters"));
    _blank->setObjectName(QStringLiteral("blank_slate"));
    // Keeping the lists is preselected; a blank slate has to be picked.
    _keep->setChecked(true);

    auto* prompt = label(QStringLiteral("Type  ERASE  to confirm:"), 10, true, INK, this);
    box->addSpacing(4);
    box->addWidget(prompt);
    _confirm = new QLineEdit(this);
    _confirm->setObjectName(QStringLiteral("confirm"));
    _confirm->setAccessibleName(QStringLiteral("Type ERASE to confirm"));
    _confirm->setFont(ui_font(11));
    chars_wide(_confirm, 16);
    // Caps the field at the minimum width chars_wide gave it, so it never stretches across the
    // dialog.
    _confirm->setMaximumWidth(_confirm->minimumWidth());
    box->addWidget(_confirm);

    _error = label(QString(), 9, false, RED, this);
    _error->setObjectName(QStringLiteral("erase_error"));
    _error->setWordWrap(true);
    box->addWidget(_error);
    box->addStretch(1);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* erase = app._flat(this, QStringLiteral("🗑  Erase now"), [this] { go(); },
                            {.bg = RED, .points = 11, .bold = true});
    erase->setObjectName(QStringLiteral("erase_now"));
    auto* cancel = app._flat(this, QStringLiteral("Cancel"), [this] { reject(); }, {.bg = MUT, .points = 11});
    cancel->setObjectName(QStringLiteral("cancel"));
    row->addWidget(erase);
    row->addWidget(cancel);
    row->addStretch(1);
    box->addLayout(row);

    // Enter in the field is the same as "Erase now": the word typed is checked all the same.
    // 480 by 330, or what the desktop's font needs to show the choices whole.
    resize(std::max(480, sizeHint().width()), std::max(330, sizeHint().height()));

    // Return runs go() through guarded, with the same word check as the button.
    connect(_confirm, &QLineEdit::returnPressed, this, [this] { guarded(this, [this] { go(); }); });
    _confirm->setFocus();
}

void EraseWindow::go() {
    // Trimmed and upper-cased first, so " erase " is accepted; anything else sets the error text
    // and returns.
    if (_confirm->text().trimmed().toUpper() != QLatin1String("ERASE")) {
        _error->setText(QStringLiteral("Please type ERASE to confirm."));
        return;
    }
    std::string backup;
    try {
        // true keeps customers, items, staff and assets; the signed-in user's name, or an empty
        // string if none, goes with the erase.
        backup = core::erase_data(_keep->isChecked(), app_.user.value_or(QString()).toStdString());
    } catch (const std::exception& e) {
        // The engine stops before clearing anything when the safety copy fails, and rolls back a failed
        // clearing: the books are as they were, and the window stays for another try or Cancel.
        _error->setText(QString::fromUtf8(e.what()));
        return;
    }
    // App is taken as a local reference before accept(), because with WA_DeleteOnClose the closed
    // dialog may be deleted; the prompt and the dashboard go through App alone.
    App& app = app_;
    accept();
    app.prompts().info(
        QStringLiteral("Recorded data erased — you can now go live.\n\nSafety backup saved at:\n%1")
            .arg(QString::fromStdString(backup)));
    app.show_dashboard();
}

}  // namespace finance
