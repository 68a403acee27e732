#pragma once
// The sign-in screen: password sign-in, PIN unlock when an active user has a PIN, and the demo switch.
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace finance {

class App;

class LoginScreen : public QWidget {
    Q_OBJECT
  public:
    explicit LoginScreen(App& app);

    // What "Sign in" and Enter in the password entry do.
    void sign_in();
    void focus_username();
    // Shows a message in the error line (why the remembered books did not open, say).
    void say(const QString& text);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void place_box();

    App& app_;
    QWidget* box_ = nullptr;
    QLineEdit* username_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLabel* error_ = nullptr;
};

}  // namespace finance
