#pragma once
// The application's button: a coloured label that acts as a button does, on the release of the left mouse
// button over it (moving away before the release cancels), and on Enter or Space when it has the focus,
// which Tab and a click give it and a ring in its text colour shows. It turns to its hover colour under the
// pointer, has no disabled state (a screen that must not offer an action does not create its button), and
// its text without leading symbols is its accessible name.
#include <QColor>
#include <QLabel>
#include <functional>

#include "finance/widgets/style.h"

namespace finance {

struct FlatStyle {
    const char* bg = nullptr;     // TEAL when null
    const char* fg = "#ffffff";
    int points = 12;
    bool bold = true;
    int pad_x = 14, pad_y = 9;
    const char* hover = nullptr;     // DARK when null
    const char* hover_fg = nullptr;  // the text colour stays when null
};

class FlatButton : public SymbolLabel {
    Q_OBJECT
  public:
    FlatButton(QWidget* parent, const QString& text, std::function<void()> command, const FlatStyle& style = {});

    // Runs the command as a press would; a failure is shown to the user, never thrown into Qt.
    void press();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    std::function<void()> command_;
    QColor ring_;
    bool pressed_ = false;
};

// What a screen reader says for a label's text: the text without its leading symbols and blanks
// ("✓  Start using Tavelo" reads "Start using Tavelo"); a text of symbols only stays as it is.
QString spoken(const QString& text);
// The keyboard-focus ring of a label-button: a rectangle in the text colour just inside its edge.
void paint_focus_ring(QWidget* w, const QColor& colour);
// Whether the key activates a focused label-button (Enter, Return or Space).
bool activates(const QKeyEvent* event);

// Runs fn; a std::exception that escapes it is shown as an error box of the window that `from` belongs to.
// Qt cannot carry an exception out of an event handler, so every user action goes through this.
void guarded(QWidget* from, const std::function<void()>& fn);

}  // namespace finance
