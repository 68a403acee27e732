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
