/*
 * A QLabel made to act as a button: the constructor sets font, colours and hover through a style
 * sheet, and the mouse and key handlers decide when a press happens. Every press goes through
 * press(), which runs the stored command under guarded(). pressed_ links the press and release
 * handlers, and paintEvent adds the focus ring drawn by paint_focus_ring() in the text colour.
 */
#include "finance/widgets/flat_button.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <exception>
#include <utility>

#include "finance/app.h"
#include "finance/widgets/style.h"

namespace finance {

FlatButton::FlatButton(QWidget* parent, const QString& text, std::function<void()> command,
                       const FlatStyle& style)
    : SymbolLabel(text, parent), command_(std::move(command)), ring_(QLatin1String(style.fg)) {
    setFont(ui_font(style.points, style.bold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setProperty(PAINTS_OWN_TEXT, true);  // its focus ring is drawn over the text
    setAccessibleName(spoken(text));
    setAlignment(Qt::AlignCenter);
    const char* bg = style.bg ? style.bg : TEAL;
    const char* hover = style.hover ? style.hover : DARK;
    const char* hover_fg = style.hover_fg ? style.hover_fg : style.fg;
    // The :hover state of the style sheet repaints on enter and leave.
    setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; padding: %3px %4px; }"
                                 " QLabel:hover { color: %5; background: %6; }")
                      .arg(QLatin1String(style.fg), QLatin1String(bg))
                      .arg(style.pad_y)
                      .arg(style.pad_x)
                      .arg(QLatin1String(hover_fg), QLatin1String(hover)));
    // WA_Hover gives the label hover events, which the :hover rule needs to repaint.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FlatButton::press() {
    // The command may retire this button's screen; the copy keeps the callable alive meanwhile.
    auto command = command_;
    if (command) guarded(this, command);
}

void FlatButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    event->accept();
    // Only the left button arms a press; the release decides whether it runs.
    pressed_ = true;
}

void FlatButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // position() is in the button's own coordinates, so dragging off before release gives inside
    // false and no press; std::exchange clears pressed_ either way, so a release with no press
    // here does nothing.
    bool inside = rect().contains(event->position().toPoint());
    if (std::exchange(pressed_, false) && inside) press();
}

void FlatButton::keyPressEvent(QKeyEvent* event) {
    if (!activates(event)) {
        QLabel::keyPressEvent(event);
        return;
    }
    event->accept();
    // Key auto-repeat is ignored, so holding Enter or Space presses once.
    if (!event->isAutoRepeat()) press();
}

void FlatButton::paintEvent(QPaintEvent* event) {
    // When draw_label_text() does not draw, QLabel paints instead; the ring comes after, over the
    // text.
    if (!draw_label_text(this)) QLabel::paintEvent(event);
    if (hasFocus()) paint_focus_ring(this, ring_);
}

QString spoken(const QString& text) {
    qsizetype at = 0;
    while (at < text.size() && !text.at(at).isLetterOrNumber()) ++at;
    // "✓  Start" skips the ✓ and blanks and gives "Start"; "‹" has no letter or digit, so its
    // trimmed text is returned.
    QString rest = text.mid(at).trimmed();
    return rest.isEmpty() ? text.trimmed() : rest;
}

void paint_focus_ring(QWidget* w, const QColor& colour) {
    QPainter p(w);
    QPen pen(colour, 2, Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Inset 2 at the top-left and 3 at the bottom-right so the 2-pixel pen stays within the
    // widget.
    p.drawRect(w->rect().adjusted(2, 2, -3, -3));
}

bool activates(const QKeyEvent* event) {
    int key = event->key();
    // Shift is not excluded, so Shift+Space also activates.
    return (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

void guarded(QWidget* from, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        // With no App for the widget, the message only goes to Qt's warning log.
        if (App* app = App::of(from))
            app->prompts().error(QString::fromUtf8(e.what()));
        else
            qWarning("%s", e.what());
    }
}

}  // namespace finance
