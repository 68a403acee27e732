#pragma once
// The dialog builder: a modal data-entry dialog made from a list of fields and a save rule. The save rule
// runs one engine operation; its error text, or the message of what it throws, stays in the dialog's
// error line with everything as typed. Enter moves to the next field and saves on the last one; Ctrl+Enter
// saves from any field; Escape cancels; Tab walks the fields. F4 or Alt+Down in a date field opens the
// calendar.
#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "finance/widgets/accounts.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace finance {

class App;
class FlatButton;

struct Field {
    enum class Kind { Text, Num, Date, Account, Contact, Combo, Check, Block };

    QString key, label;
    Kind kind = Kind::Text;
    QString default_text;  // text, num, date (an empty date starts at today)
    bool masked = false;   // text shown as "•"
    AccChoices accounts;   // account
    QStringList values;    // combo
    QWidget* widget = nullptr;  // block

    static Field text(QString key, QString label, QString default_text = {});
    // A password or PIN: masked, and read exactly as typed.
    static Field secret(QString key, QString label);
    static Field num(QString key, QString label, QString default_text = {});
    static Field date(QString key, QString label, QString default_text = {});
    static Field account(QString key, QString label, AccChoices choices);
    static Field contact(QString key, QString label);
    // Starts at `current` when it is one of the values, else at the first value.
    static Field combo(QString key, QString label, QStringList values, QString current = {});
    // A check box, ticked or not to begin with.
    static Field check(QString key, QString label, bool checked);
    // A widget of the caller's (rows of several inputs, say) shown as the field; the save rule reads it
    // itself, so it has no value in FormValues. The dialog takes it over.
    static Field block(QString key, QString label, QWidget* widget);
};

// What Save collects, by key.
class FormValues {
  public:
    // Text, date, combo and masked fields (the choice's text for a drop-down).
    QString text(const QString& key) const { return texts_.at(key); }
    std::string str(const QString& key) const { return text(key).toStdString(); }
    // Check fields: whether the box is ticked.
    bool on(const QString& key) const { return text(key) == QLatin1String("1"); }
    // Num fields: commas removed; empty or unreadable text is 0.
    double num(const QString& key) const { return nums_.at(key); }
    // Account and contact fields: the chosen id, or nothing.
    std::optional<std::int64_t> id(const QString& key) const { return ids_.at(key); }

    std::map<QString, QString> texts_;
    std::map<QString, double> nums_;
    std::map<QString, std::optional<std::int64_t>> ids_;
};

// Nothing for success, or the error text to show.
using SaveRule = std::function<std::optional<QString>(const FormValues&)>;

class FormDialog : public QDialog {
    Q_OBJECT
  public:
    FormDialog(App& app, const QString& title, std::vector<Field> fields, SaveRule rule);

    // The input of a field (QLineEdit or QComboBox), named by its key.
    QWidget* input(const QString& key) const;
    QLabel* error_line() const { return error_; }
    FormValues values() const;

    // What the Save and Cancel buttons do.
    void save();
    void cancel();
    // A further button left of Save (another form for the same thing, say), named `name`.
    FlatButton* add_action(const QString& name, const QString& text, std::function<void()> command);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* make_input(const Field& f);
    // The position of the field that has the focus, or -1; the next field that takes input, or null.
    int focused_field() const;
    QWidget* next_field() const;
    bool on_last_field() const;

    App& app_;
    std::vector<Field> fields_;
    SaveRule rule_;
    std::map<QString, QWidget*> inputs_;
    std::map<QString, std::vector<std::int64_t>> ids_;  // the ids behind each drop-down's positions
    QLabel* error_ = nullptr;
    QHBoxLayout* actions_ = nullptr;  // the further buttons, then Save
};

}  // namespace finance
