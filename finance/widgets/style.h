#pragma once
// The palette, the type and the small styling helpers that every screen shares.
#include <QFont>
#include <QLabel>
#include <QString>

class QWidget;

namespace finance {

inline constexpr const char* BG = "#f4f6f7";
inline constexpr const char* DARK = "#0e3d4d";
inline constexpr const char* TEAL = "#10657a";
inline constexpr const char* GREEN = "#2e9c63";
inline constexpr const char* RED = "#c0392b";
inline constexpr const char* INK = "#1c2a31";
inline constexpr const char* MUT = "#6b7d84";
inline constexpr const char* WHITE = "#ffffff";
inline constexpr const char* CARD = "#ffffff";

// Every symbol of a label is drawn from this one colour font, so symbols look alike and line up.
inline constexpr const char* EMOJI_FAMILY = "Noto Color Emoji";

// The desktop's own UI font at a point size, with the emoji font behind it for symbols.
QFont ui_font(int points, bool bold = false);
// The desktop's own fixed-width font at a point size (figures that must line up in columns).
QFont fixed_font(int points);
// The emoji font first: for a run of symbols only (it also has digits and blanks, drawn wide).
QFont symbol_font(const QFont& base);

// Draws the symbols of every single-line label from the emoji font, and elides a label that is too narrow
// for its text (the full text then shows as its tooltip). Installed once on the application.
void install_label_painter();
// Draws a one-line label's text as that painter does; false when the label's own painting would look the
// same. A label that paints more than its text (a focus ring) sets PAINTS_OWN_TEXT and calls this from its
// paintEvent, since the painter would otherwise take its whole paint event.
bool draw_label_text(QLabel* l);
inline constexpr const char* PAINTS_OWN_TEXT = "finance_paints_own_text";

// A label whose size hints, when its text holds symbols, are Qt's own, measured once per text, font and
// frame and shared by every such label: measuring a colour symbol is slow in Qt, and layouts ask often.
class SymbolLabel : public QLabel {
  public:
    using QLabel::QLabel;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  private:
    struct Hints {
        QSize hint, minimum;
    };
    Hints hints() const;
};

// Text colour, background (none when null) and inner margins through the widget's own style sheet.
void paint(QWidget* w, const char* fg, const char* bg = nullptr, int pad_x = 0, int pad_y = 0);

// A label (a SymbolLabel) in the house font and a colour; the background stays the parent's.
QLabel* label(const QString& text, int points, bool bold, const char* fg, QWidget* parent = nullptr);

// A label that gives way to its layout: narrower than its text, it elides, so it never sets the window's
// minimum width.
QLabel* shrinkable(QLabel* l);

// Makes an entry or drop-down at least `chars` average characters of its own font wide. For dialogs and the
// sign-in form only: on a screen of the main window the entry would set the window's minimum width.
void chars_wide(QWidget* w, int chars);

// Fills the widget's background with a colour (a window, a band, a card without a border).
void fill(QWidget* w, const char* bg);

// A dialog's frame: a title and a close button, no minimise or maximise.
void dialog_frame(QWidget* dialog);

}  // namespace finance
