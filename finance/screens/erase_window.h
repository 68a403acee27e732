#pragma once
// The confirmation window of the erase of recorded data: the mode (keep the master lists or a blank
// slate), the word ERASE typed to confirm, and an error line for a wrong word or a failed erase.
#include <QDialog>

class QLabel;
class QLineEdit;
class QRadioButton;

namespace finance {

class App;

class EraseWindow : public QDialog {
    Q_OBJECT
  public:
    explicit EraseWindow(App& app);

    // Erase now: checks the word, erases, and on success closes the window, names the safety copy and
    // shows the dashboard. A wrong word or a failed erase stays here with its message in the error line.
    void go();

    QRadioButton* _keep = nullptr;
    QRadioButton* _blank = nullptr;
    QLineEdit* _confirm = nullptr;
    QLabel* _error = nullptr;

  private:
    App& app_;
};

}  // namespace finance
