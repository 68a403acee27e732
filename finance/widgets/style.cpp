#include "finance/widgets/style.h"

#include <QLabel>
#include <QWidget>

namespace finance {

QFont ui_font(int points, bool bold) {
    QFont f(FONT_FAMILY, points, bold ? QFont::Bold : QFont::Normal);
    return f;
}

void paint(QWidget* w, const char* fg, const char* bg, int pad_x, int pad_y) {
    QString css = QStringLiteral("color: %1;").arg(QLatin1String(fg));
    if (bg) css += QStringLiteral(" background: %1;").arg(QLatin1String(bg));
    if (pad_x || pad_y) css += QStringLiteral(" padding: %1px %2px;").arg(pad_y).arg(pad_x);
    w->setStyleSheet(css);
}

QLabel* label(const QString& text, int points, bool bold, const char* fg, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(ui_font(points, bold));
    paint(l, fg);
    return l;
}

void chars_wide(QWidget* w, int chars) {
    // The style sheet's 4-pixel padding on each side, and a little for the frame.
    w->setMinimumWidth(w->fontMetrics().averageCharWidth() * chars + 14);
}

}  // namespace finance

namespace finance {
void fill(QWidget* w, const char* bg) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor(QLatin1String(bg)));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}
}  // namespace finance
