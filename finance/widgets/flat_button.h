#pragma once
// The application's button: a coloured label that acts on the press of the left mouse button and turns
// to its hover colour under the pointer. It takes no keyboard focus and has no disabled state: a screen
// that must not offer an action does not create its button.
#include <QLabel>
#include <functional>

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

class FlatButton : public QLabel {
    Q_OBJECT
  public:
    FlatButton(QWidget* parent, const QString& text, std::function<void()> command, const FlatStyle& style = {});

    // Runs the command as a press would; a failure is shown to the user, never thrown into Qt.
    void press();

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    std::function<void()> command_;
};

// Runs fn; a std::exception that escapes it is shown as an error box of the window that `from` belongs to.
// Qt cannot carry an exception out of an event handler, so every user action goes through this.
void guarded(QWidget* from, const std::function<void()>& fn);

}  // namespace finance
