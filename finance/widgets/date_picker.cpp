/*
 * A month calendar dialog tied to one line edit: the constructor takes the month from the entry's
 * text or from today, builds the arrows and title, a grid of day buttons and a Today button, then
 * focuses a day. shift() and keyPressEvent change year_ and month_ and call redraw(), which
 * rebuilds the whole grid each time. focus_day() finds a cell by its object name "day_N", so those
 * names are the link between the grid and the keyboard. pick() and pick_today() go through
 * write(), which sets the entry's text and closes the dialog, deleting it.
 */
#include "finance/widgets/date_picker.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "core/clock.h"
#include "core/dates.h"
#include "finance/widgets/flat_button.h"
#include "finance/widgets/style.h"

namespace finance {
namespace {

QDate today() {
    // core::today() is read as an ISO date; today's cell, the Today button and the fallback month
    // all come from here.
    return QDate::fromString(QString::fromStdString(core::today()), Qt::ISODate);
}

}  // namespace

DatePicker::DatePicker(QLineEdit* entry) : QDialog(entry->window()), entry_(entry) {
    // Every close, through write() or Escape, deletes the dialog, so each opening builds a new
    // one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Pick a date"));
    dialog_frame(this);
    setObjectName(QStringLiteral("date_picker"));
    fill(this, WHITE);

    // Text with no readable month opens on today's month.
    if (auto ym = read_month(entry->text())) {
        std::tie(year_, month_) = *ym;
    } else {
        QDate t = today();
        year_ = t.year();
        month_ = t.month();
    }

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(10, 10, 10, 10);
    box->setSpacing(2);
    box->setSizeConstraint(QLayout::SetFixedSize);  // not resizable

    auto* head = new QHBoxLayout;
    const FlatStyle arrow{.points = 12, .pad_x = 10, .pad_y = 2};
    auto* prev = new FlatButton(this, QStringLiteral("‹"), [this] { shift(-1); }, arrow);
    prev->setAccessibleName(tr("Previous month"));
    prev->setObjectName(QStringLiteral("prev"));
    auto* next = new FlatButton(this, QStringLiteral("›"), [this] { shift(1); }, arrow);
    next->setAccessibleName(tr("Next month"));
    next->setObjectName(QStringLiteral("next"));
    title_ = label(QString(), 13, true, INK);
    title_->setObjectName(QStringLiteral("month_title"));
    title_->setAlignment(Qt::AlignCenter);
    head->addWidget(prev);
    head->addWidget(title_, 1);
    head->addWidget(next);
    box->addLayout(head);
    box->addSpacing(8);

    auto* grid_holder = new QWidget(this);
    grid_ = new QGridLayout(grid_holder);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(2);
    box->addWidget(grid_holder);
    box->addSpacing(8);

    auto* today_btn = new FlatButton(this, tr("Today"), [this] { pick_today(); },
                                     {.bg = DARK, .points = 10, .pad_x = 10, .pad_y = 4});
    today_btn->setObjectName(QStringLiteral("today"));
    box->addWidget(today_btn, 0, Qt::AlignHCenter);

    // The cells must exist before focus_day() can find them by name.
    redraw();
    // Only ISO text counts as the entry's day: "2026-07-05" focuses the 5th, while "05/07/2026"
    // opens on the month it reads as but focuses today if today is shown, else the 1st.
    const QDate shown = QDate::fromString(entry->text().trimmed(), Qt::ISODate);
    const QDate t = today();
    if (shown.isValid() && shown.year() == year_ && shown.month() == month_)
        focus_day(shown.day());
    else
        focus_day(t.year() == year_ && t.month() == month_ ? t.day() : 1);
}

bool opens_picker(const QKeyEvent* event) {
    // Alt+Down needs the Alt bit among the modifiers; F4 opens whatever the modifiers.
    return event->key() == Qt::Key_F4 || (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier));
}

void open_picker_on_keys(QLineEdit* entry) {
    class Keys : public QObject {
      public:
        using QObject::QObject;
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* edit = qobject_cast<QLineEdit*>(watched);
            // Only key presses on a QLineEdit count; the picker opens window-modal through open()
            // and deletes itself when closed.
            if (!edit || event->type() != QEvent::KeyPress || !opens_picker(static_cast<QKeyEvent*>(event)))
                return false;
            (new DatePicker(edit))->open();
            // Returning true swallows the key, so the entry does not also handle F4 or Alt+Down.
            return true;
        }
    };
    // Parenting the filter to the entry ties its lifetime to the entry's.
    entry->installEventFilter(new Keys(entry));
}

std::optional<std::pair<int, int>> DatePicker::read_month(const QString& text) {
    // Any form a date field reads (05/07/2026, 5 Jul 2026); failing that, a year and month even when the
    // day is not one of the month.
    if (auto date = core::read_date(text.toStdString()))
        return std::pair{std::stoi(date->substr(0, 4)), std::stoi(date->substr(5, 2))};
    // The substrings above rely on read_date giving YYYY-MM-DD. Failing that, this takes three
    // dash-separated digit runs, blanks and a leading plus allowed: "2026-02-30" gives (2026, 2),
    // the day run being checked for shape only.
    static const QRegularExpression shape(QStringLiteral(R"(^\s*\+?(\d+)\s*-\s*\+?(\d+)\s*-\s*\+?(\d+)\s*$)"));
    auto m = shape.match(text);
    if (!m.hasMatch()) return std::nullopt;
    bool ok_y = false, ok_m = false;
    int y = m.captured(1).toInt(&ok_y);
    int mo = m.captured(2).toInt(&ok_m);
    // toInt also fails on runs too long for an int, which refuses the text.
    if (!ok_y || !ok_m || y < 1 || y > 9999 || mo < 1 || mo > 12) return std::nullopt;
    return std::pair{y, mo};
}

void DatePicker::shift(int months) {
    // Months are counted from year 0 so division splits them back: from January of year 1,
    // shift(-1) gives index 11, year 0, and nothing changes; from December 2025, shift(1) gives
    // 24312, which is January 2026.
    int index = year_ * 12 + (month_ - 1) + months;
    int y = index / 12, m = index % 12 + 1;
    if (y < 1 || y > 9999) return;
    year_ = y;
    month_ = m;
    redraw();
}

void DatePicker::redraw() {
    // QLocale::c() keeps the month names in English whatever the system locale.
    title_->setText(QStringLiteral("%1 %2").arg(QLocale::c().standaloneMonthName(month_)).arg(year_));

    // The old cells go after the current event: it may be a key press on one of them.
    while (QLayoutItem* item = grid_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A cell waiting for deleteLater is still a child; without the blank name focus_day()
            // could find the old month's cell of the same number.
            w->setObjectName(QString());
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Row 0 holds the weekday names, Monday first, so day cells begin at row 1.
    static const char* const days[] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
    for (int c = 0; c < 7; ++c) {
        auto* l = label(QLatin1String(days[c]), 9, true, MUT);
        l->setAlignment(Qt::AlignCenter);
        grid_->addWidget(l, 0, c);
    }

    QDate first(year_, month_, 1);
    QDate t = today();
    // A month beginning on a Sunday puts day 1 at column 6 of row 1 and day 2 at column 0 of row
    // 2.
    int column = first.dayOfWeek() - 1;  // Monday is 1
    int row = 1;
    for (int d = 1; d <= first.daysInMonth(); ++d) {
        bool is_today = t.year() == year_ && t.month() == month_ && t.day() == d;
        FlatStyle cell{.bg = is_today ? TEAL : "#eef3f4",
                       .fg = is_today ? WHITE : INK,
                       .points = 10,
                       .bold = is_today,
                       .pad_x = 0,
                       .pad_y = 4,
                       .hover = DARK,
                       .hover_fg = WHITE};
        auto* b = new FlatButton(grid_->parentWidget(), QString::number(d), [this, d] { pick(d); }, cell);
        b->setObjectName(QStringLiteral("day_%1").arg(d));
        // At least three '0' widths plus 8 pixels, wider than any two-digit day.
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 3 + 8);
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        grid_->addWidget(b, row, column);
        b->show();  // at once, not after the layout's turn: the arrow keys move the focus onto it
        if (++column == 7) {
            column = 0;
            ++row;
        }
    }
}

void DatePicker::write(int year, int month, int day) {
    // entry_ is a QPointer, so an entry deleted while the calendar was open is skipped and the
    // dialog still closes; %04d keeps a year below 1000 four digits wide, as in 0987-03-01.
    if (entry_) entry_->setText(QString::asprintf("%04d-%02d-%02d", year, month, day));
    close();
}

void DatePicker::pick(int day) {
    write(year_, month_, day);
}

void DatePicker::pick_today() {
    QDate t = today();
    write(t.year(), t.month(), t.day());
}

void DatePicker::focus_day(int day) {
    // A day the shown month lacks finds no cell, and the focus stays where it was.
    if (auto* cell = findChild<QWidget*>(QStringLiteral("day_%1").arg(day))) cell->setFocus(Qt::OtherFocusReason);
}

void DatePicker::keyPressEvent(QKeyEvent* event) {
    int step = 0;
    switch (event->key()) {
        case Qt::Key_Left: step = -1; break;
        case Qt::Key_Right: step = 1; break;
        case Qt::Key_Up: step = -7; break;
        case Qt::Key_Down: step = 7; break;
        // Enter on a day picks it (the day's own key); elsewhere it has no default here. Escape closes and
        // leaves the entry as it was (QDialog's own handling).
        case Qt::Key_Return:
        case Qt::Key_Enter: return;
        default: QDialog::keyPressEvent(event); return;
    }
    // The day comes back from the focused cell's name: "day_12" gives 12; the arrows, the Today
    // button or no focus give 0, and the first arrow key then only moves onto day 1.
    const QString name = focusWidget() ? focusWidget()->objectName() : QString();
    const int day = name.startsWith(QLatin1String("day_")) ? name.mid(4).toInt() : 0;
    if (day == 0) {
        focus_day(1);
        return;
    }
    // Moves by the calendar: Right on 31 January 2026 gives 1 February, which redraws February and
    // focuses its 1st; Up on the 3rd lands seven days back in the previous month.
    const QDate to = QDate(year_, month_, day).addDays(step);
    // Past the ends of years 1 and 9999 the key is ignored.
    if (!to.isValid() || to.year() < 1 || to.year() > 9999) return;
    if (to.year() != year_ || to.month() != month_) {
        year_ = to.year();
        month_ = to.month();
        redraw();
    }
    focus_day(to.day());
}

}  // namespace finance
