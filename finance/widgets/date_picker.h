#pragma once
// The calendar that writes a date into a text entry: one month at a time, weeks from Monday, today
// highlighted; the keyboard starts on the entry's day (or today). It holds the input grab while open; Qt hands the grab back to the window that held it
// before (normally the dialog of the entry) when it closes.
#include <QDialog>
#include <QPointer>
#include <optional>
#include <utility>

class QGridLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;

namespace finance {

// The keys that open the calendar from a date entry, as they open a drop-down's list: F4 or Alt+Down.
bool opens_picker(const QKeyEvent* event);
// Lets those keys open the calendar on `entry` (the date fields of the screens, beside their 📅 button).
void open_picker_on_keys(QLineEdit* entry);

class DatePicker : public QDialog {
    Q_OBJECT
  public:
    explicit DatePicker(QLineEdit* entry);

    // The year and month of the date the text reads as (any form a date field takes), else of text
    // "YYYY-MM-DD" with a year 1 to 9999 and a month 1 to 12 whatever its day; or nothing.
    static std::optional<std::pair<int, int>> read_month(const QString& text);

    int year() const { return year_; }
    int month() const { return month_; }
    // What "‹" and "›" do: one month back or forward; it stays put at the ends of years 1 and 9999.
    void shift(int months);
    // What a day cell and "Today" do: write the date into the entry and close.
    void pick(int day);
    void pick_today();

  protected:
    // The arrows move among the days (across months at the ends), Enter picks the focused day, Escape closes.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void redraw();
    // Gives the keyboard focus to that day of the month shown.
    void focus_day(int day);
    void write(int year, int month, int day);

    QPointer<QLineEdit> entry_;
    int year_ = 1, month_ = 1;
    QLabel* title_ = nullptr;
    QGridLayout* grid_ = nullptr;
};

}  // namespace finance
