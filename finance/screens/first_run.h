#pragma once
// The window that asks for the business details right after the first sign-in into books with no
// business name. Closing it stores nothing; the next sign-in asks again.
#include <QDialog>
#include <map>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace finance {

class App;

class FirstRunSetup : public QDialog {
    Q_OBJECT
  public:
    explicit FirstRunSetup(App& app);

    QLineEdit* entry(const QString& key) const { return entries_.at(key); }
    QLabel* error_line() const { return error_; }
    QCheckBox* stock_kept() const { return stock_kept_; }
    // What "Start using Tavelo" (and Enter) does.
    void start();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    App& app_;
    std::map<QString, QLineEdit*> entries_;
    QLabel* error_ = nullptr;
    QCheckBox* stock_kept_ = nullptr;  // "Keep stock value in the books"
};

}  // namespace finance
