#pragma once
// Every message box, question, text prompt and file chooser of the program goes through this interface,
// so that screen tests can answer them. All of them are titled with the application's title.
#include <QDialog>
#include <QString>
#include <optional>

class QLineEdit;
class QWidget;

namespace finance {

class Prompts {
  public:
    virtual ~Prompts() = default;
    virtual void info(const QString& text) = 0;
    virtual void warning(const QString& text) = 0;
    virtual void error(const QString& text) = 0;
    // A yes/no question: true for yes.
    virtual bool ask(const QString& question) = 0;
    // A line of text, masked with "•" when asked; nothing when cancelled.
    virtual std::optional<QString> ask_text(const QString& question, bool masked) = 0;
    // A path, or empty text when cancelled. `filter` is a Qt file filter such as "CSV files (*.csv)".
    virtual QString open_file(const QString& caption, const QString& filter) = 0;
    virtual QString save_file(const QString& caption, const QString& suggested, const QString& filter) = 0;
    // A folder, or empty text when cancelled.
    virtual QString choose_folder(const QString& caption) = 0;
};

// A message box or text prompt in the application's look: titled with the application's title, wide
// enough to show it, with flat buttons. Enter answers with the first button (OK, Yes), Escape with the
// last (No, Cancel); closing the window is Escape.
class MessageDialog : public QDialog {
    Q_OBJECT
  public:
    enum class Kind { Info, Warning, Error, Question, Text };
    MessageDialog(QWidget* parent, Kind kind, const QString& text, bool masked = false);

    // The prompt's entry (Kind::Text only), else null.
    QLineEdit* entry() const { return entry_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QLineEdit* entry_ = nullptr;
};

// The application's boxes and the desktop's file choosers over a parent window.
class DialogPrompts : public Prompts {
  public:
    explicit DialogPrompts(QWidget* parent) : parent_(parent) {}
    void info(const QString& text) override;
    void warning(const QString& text) override;
    void error(const QString& text) override;
    bool ask(const QString& question) override;
    std::optional<QString> ask_text(const QString& question, bool masked) override;
    QString open_file(const QString& caption, const QString& filter) override;
    QString save_file(const QString& caption, const QString& suggested, const QString& filter) override;
    QString choose_folder(const QString& caption) override;

  private:
    QWidget* parent_;
};

}  // namespace finance
