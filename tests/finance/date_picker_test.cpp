// The date picker: which month it opens on, moving between months, and what it writes into its entry.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "core/core.h"
#include "finance/finance.h"
#include "tests/finance/support.h"

using namespace qtsupport;
using finance::DatePicker;

namespace {

// Tests the date picker as opened from a one-field form. Picking signs in, builds a FormDialog
// with a single date field whose check returns no message, and keeps that field's line edit.
// open_on writes text into the edit and asks the app to open a picker, and title reads the month
// heading of whichever picker is open. Readable text opens its own month; unreadable or
// out-of-range text opens the current month. Choosing a day or today writes a zero-padded ISO date
// back, replacing the entry's whole text.
struct Picking : TestApp {
    finance::FormDialog* dialog;
    QLineEdit* entry;
    Picking() {
        core::set_setting("company_name", "Kato Farm");
        sign_in(QStringLiteral("admin"), QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT));
        dialog = app._form(QStringLiteral("D"), {finance::Field::date(QStringLiteral("date"), QStringLiteral("Date"))},
                           [](const finance::FormValues&) { return std::optional<QString>(); });
        entry = qobject_cast<QLineEdit*>(dialog->input(QStringLiteral("date")));
    }
    // Returns null when no picker window opened; callers verify it.
    DatePicker* open_on(const QString& text) {
        entry->setText(text);
        app._date_picker(entry);
        return window<DatePicker>();
    }
    // Only valid while a picker is open, since both lookups are dereferenced.
    QString title() const { return window<DatePicker>()->findChild<QLabel*>(QStringLiteral("month_title"))->text(); }
};

}  // namespace

class DatePickerTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;

  private slots:
    // Each test function, and each data row, gets its own book, dropped again in cleanup.
    void init() { book_ = std::make_unique<TempBook>(); }
    void cleanup() { book_.reset(); }

    // Readable forms (ISO with short numbers, day-first with slashes, a two-digit year, a month
    // name) open their month, even when the day is past the month's end. A word, empty text, month
    // 13, year 0 or above 9999, a missing part or a non-numeric day all fall back to the current
    // month.
    void opens_on_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::newRow("a day the month lacks") << "2026-02-30" << "February 2026";
        QTest::newRow("short numbers") << "987-7-4" << "July 987";
        QTest::newRow("day first") << "05/07/2026" << "July 2026";
        QTest::newRow("day first, short year") << "5/11/25" << "November 2025";
        QTest::newRow("a month name") << "5 Jul 2027" << "July 2027";
        QTest::newRow("a word: the current month") << "tomorrow" << "March 2026";
        QTest::newRow("empty") << "" << "March 2026";
        QTest::newRow("month 13") << "2026-13-01" << "March 2026";
        QTest::newRow("year 0") << "0-05-01" << "March 2026";
        QTest::newRow("year 10000") << "10000-01-01" << "March 2026";
        QTest::newRow("two parts") << "2026-05" << "March 2026";
        QTest::newRow("day not a number") << "2026-05-xx" << "March 2026";
    }
    // Every row builds a fresh Picking, and with it a fresh dialog.
    void opens_on() {
        QFETCH(QString, text);
        QFETCH(QString, title);
        Picking t;
        QVERIFY(t.open_on(text));
        QCOMPARE(t.title(), title);
        QCOMPARE(t.window<DatePicker>()->windowTitle(), QStringLiteral("Pick a date"));
    }

    // The arrows wrap through year ends in both directions, and the day grid is rebuilt for the
    // shown month.
    void arrows_cross_years() {
        Picking t;
        auto* p = t.open_on(QStringLiteral("2025-12-05"));
        press(p->findChild<QWidget*>(QStringLiteral("next")));
        QCOMPARE(t.title(), QStringLiteral("January 2026"));
        press(p->findChild<QWidget*>(QStringLiteral("prev")));
        press(p->findChild<QWidget*>(QStringLiteral("prev")));
        QCOMPARE(t.title(), QStringLiteral("November 2025"));
        // The grid follows: November 2025 starts on a Saturday and has 30 days.
        QVERIFY(p->findChild<QWidget*>(QStringLiteral("day_30")));
        // Day buttons are named day_N, so a 30-day month has no day_31.
        QVERIFY(!p->findChild<QWidget*>(QStringLiteral("day_31")));
    }

    // shift clamps at the last month of year 9999 and the first month of year 1 instead of moving
    // past them.
    void stops_at_the_ends_of_the_calendar() {
        Picking t;
        auto* p = t.open_on(QStringLiteral("9999-12-01"));
        p->shift(1);
        QCOMPARE(t.title(), QStringLiteral("December 9999"));
        // The old pointer is dropped before the close, so only the newly opened picker is used
        // afterwards.
        p = nullptr;
        t.window<DatePicker>()->close();
        p = t.open_on(QStringLiteral("0001-01-01"));
        p->shift(-1);
        QCOMPARE(t.title(), QStringLiteral("January 1"));
    }

    // today writes today's date whatever month is shown, then closes the picker; QTRY_VERIFY
    // allows the close to complete through the event loop.
    void today_from_any_month_writes_today() {
        Picking t;
        auto* p = t.open_on(QStringLiteral("2024-06-10"));
        press(p->findChild<QWidget*>(QStringLiteral("prev")));
        press(p->findChild<QWidget*>(QStringLiteral("today")));
        QCOMPARE(t.entry->text(), QStringLiteral("2026-03-15"));
        QTRY_VERIFY(!t.window<DatePicker>());
    }

    void a_day_replaces_the_whole_text() {
        Picking t;
        auto* p = t.open_on(QStringLiteral("987-7-4 and more"));  // unreadable: opens on March 2026
        press(p->findChild<QWidget*>(QStringLiteral("day_9")));
        // A day pressed on the fallback month writes that month's date in full.
        QCOMPARE(t.entry->text(), QStringLiteral("2026-03-09"));

        p = t.open_on(QStringLiteral("987-7-4"));
        press(p->findChild<QWidget*>(QStringLiteral("day_31")));
        // The year is padded to four digits and the month and day to two.
        QCOMPARE(t.entry->text(), QStringLiteral("0987-07-31"));
    }

    // Closing without a pick leaves the text untouched, and modality passes back to the form.
    void closing_leaves_the_entry_and_gives_input_back_to_the_dialog() {
        Picking t;
        auto* p = t.open_on(QStringLiteral("2026-01-20"));
        QCOMPARE(QApplication::activeModalWidget(), p);
        p->close();
        QCOMPARE(t.entry->text(), QStringLiteral("2026-01-20"));
        QTRY_COMPARE(QApplication::activeModalWidget(), t.dialog);
    }

    // Both a click in the entry and the date_cal button beside it open a picker.
    void click_into_the_entry_or_the_button_opens_it() {
        Picking t;
        QTest::mouseClick(t.entry, Qt::LeftButton);
        QVERIFY(t.window<DatePicker>());
        t.window<DatePicker>()->close();
        QTRY_VERIFY(!t.window<DatePicker>());
        press(t.dialog->findChild<QWidget*>(QStringLiteral("date_cal")));
        QVERIFY(t.window<DatePicker>());
    }

    // _cal_btn attaches a calendar button to any line edit; the form is closed first, so the
    // picker belongs to the standalone field only.
    void calendar_button_beside_a_standalone_field() {
        Picking t;
        QLineEdit standalone(QStringLiteral("2026-08-01"), t.app.content);
        auto* btn = t.app._cal_btn(t.app.content, &standalone);
        t.dialog->close();
        press(btn);
        QVERIFY(t.window<DatePicker>());
        QCOMPARE(t.title(), QStringLiteral("August 2026"));
        // pick writes the given day of the shown month into the field.
        t.window<DatePicker>()->pick(3);
        QCOMPARE(standalone.text(), QStringLiteral("2026-08-03"));
    }
};

QTEST_MAIN(DatePickerTest)
#include "date_picker_test.moc"
