#pragma once
// The text entry of every date of the program. It reads the forms people type (05/07/2026, 5/7/26,
// 5 Jul 2026, 2026-07-05) and, once it is left, shows what it read as YYYY-MM-DD; text it cannot read
// stays as typed and is refused in a line under it that names the field. The calendar button beside it
// (App::_cal_btn) opens on the month of any of these forms. Whatever computes or stores the
// date takes it from here, so nothing ever sees the typed text.
#include <QLineEdit>
#include <optional>
#include <string>

class QLabel;

namespace finance {

class DateEntry : public QLineEdit {
    Q_OBJECT
  public:
    // `name` is the field's caption as the refusal names it ("From", "Date paid").
    DateEntry(const QString& name, const QString& text, QWidget* parent);

    // The date as YYYY-MM-DD, "" for an empty field, nothing for text that is not a date.
    std::optional<std::string> read() const;
    // Shows the date read as YYYY-MM-DD, or the refusal under the field; false when refused.
    bool tidy();
    // The date as YYYY-MM-DD ("" when empty) after tidy(); a refusal is shown and thrown as core::Error.
    std::string take();
    // "From: enter a date such as 05/07/2026."
    QString refusal() const;
    // The line of the refusal, hidden while there is none; boxed() places it, or the caller does.
    QLabel* note() const { return note_; }
    // The entry with the widget beside it (its calendar button) and the refusal line under both.
    QWidget* boxed(QWidget* beside);

  private:
    QString name_;
    QLabel* note_ = nullptr;
};

}  // namespace finance
