#pragma once
// The palette, the type and the small styling helpers that every screen shares.
#include <QFont>
#include <QString>

class QLabel;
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

inline constexpr const char* FONT_FAMILY = "Segoe UI";

// The house font at a point size; Qt substitutes a near family where Segoe UI is not installed.
QFont ui_font(int points, bool bold = false);

// Text colour, background (none when null) and inner margins through the widget's own style sheet.
void paint(QWidget* w, const char* fg, const char* bg = nullptr, int pad_x = 0, int pad_y = 0);

// A label in the house font and a colour; the background stays the parent's.
QLabel* label(const QString& text, int points, bool bold, const char* fg, QWidget* parent = nullptr);

// Makes an entry or drop-down at least `chars` average characters of its own font wide.
void chars_wide(QWidget* w, int chars);

// Fills the widget's background with a colour (a window, a band, a card without a border).
void fill(QWidget* w, const char* bg);

}  // namespace finance
