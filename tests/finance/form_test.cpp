// The dialog builder: how each kind of field starts and reads, and how the save rule's failures stay in
// the dialog.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "core/core.h"
#include "finance/finance.h"
#include "tests/finance/support.h"

using namespace qtsupport;
using finance::Field;
using finance::FormDialog;
using finance::FormValues;

namespace {

// Looks up the widget the dialog built for a field key and casts it to a line edit. The result is
// null when the key is unknown or the field is not a line edit, and the tests dereference it
// directly, so the key must match the field kind.
QLineEdit* edit(FormDialog* d, const char* key) {
    return qobject_cast<QLineEdit*>(d->input(QString::fromLatin1(key)));
}
// The same lookup for drop-downs. Account, contact and combo fields are read back through this
// cast, so a text field's key gives null here.
QComboBox* combo(FormDialog* d, const char* key) {
    return qobject_cast<QComboBox*>(d->input(QString::fromLatin1(key)));
}

// A signed-in window over books with a business name.
struct Shell : TestApp {
    // Stores the business name in the book's settings, then signs in as the admin with the default
    // password. Each test builds its own Shell over the book made in init, so no window state
    // carries over between tests.
    Shell() {
        core::set_setting("company_name", "Kato Farm");
        sign_in(QStringLiteral("admin"), QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT));
    }
};

}  // namespace

class FormTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;

  private slots:
    // Runs before every test function and before every data row, so each parse case and each
    // dialog works on an empty, freshly made book.
    void init() { book_ = std::make_unique<TempBook>(); }
    // The Shell is local to each test and is already gone by now, so dropping the book last leaves
    // no window still holding it.
    void cleanup() { book_.reset(); }

    // Each row pairs what is typed with what the rule reads. Commas are dropped wherever they
    // stand, so "1,2,3" reads 123. Surrounding blanks are ignored. Anything that is not wholly a
    // finite number reads as 0 instead of being refused: trailing units as in "12kg", nan and inf.
    // A leading minus is kept.
    void num_field_reads_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::newRow("thousands commas") << "1,250,000" << 1250000.0;
        QTest::newRow("blanks around") << "  42.5 " << 42.5;
        QTest::newRow("commas anywhere") << "1,2,3" << 123.0;
        QTest::newRow("letters") << "abc" << 0.0;
        QTest::newRow("number then letters") << "12kg" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("not a number") << "nan" << 0.0;
        QTest::newRow("infinity") << "inf" << 0.0;
        QTest::newRow("negative") << "-3" << -3.0;
    }
    // A one-field form whose rule only records the value. The test sees exactly what a real save
    // rule would receive.
    void num_field_reads() {
        QFETCH(QString, typed);
        QFETCH(double, value);
        Shell t;
        // Stays empty until the rule runs. The QVERIFY below proves that save reached the rule
        // even when the input reads as 0.
        std::optional<double> got;
        auto* d = t.app._form(QStringLiteral("Amount"), {Field::num(QStringLiteral("amount"), QStringLiteral("Amount"))},
                              [&](const FormValues& v) -> std::optional<QString> {
                                  got = v.num(QStringLiteral("amount"));
                                  return std::nullopt;
                              });
        edit(d, "amount")->setText(typed);
        d->save();
        QVERIFY(got);
        QCOMPARE(*got, value);
    }

    // A plain text field loses its surrounding blanks. A secret field is shown as a password, and
    // its value reaches the rule untouched, with both inner and outer spaces kept.
    void text_is_trimmed_masked_text_is_not() {
        Shell t;
        FormValues got;
        auto* d = t.app._form(QStringLiteral("T"),
                              {Field::text(QStringLiteral("name"), QStringLiteral("Name")),
                               Field::secret(QStringLiteral("pw"), QStringLiteral("Password"))},
                              [&](const FormValues& v) -> std::optional<QString> {
                                  // The whole value set is copied so it can be read after save
                                  // returns.
                                  got = v;
                                  return std::nullopt;
                              });
        QCOMPARE(edit(d, "pw")->echoMode(), QLineEdit::Password);
        edit(d, "name")->setText(QStringLiteral("  Kato  "));
        edit(d, "pw")->setText(QStringLiteral(" se cret "));
        d->save();
        QCOMPARE(got.text(QStringLiteral("name")), QStringLiteral("Kato"));
        QCOMPARE(got.text(QStringLiteral("pw")), QStringLiteral(" se cret "));
    }

    // An account field over an empty list starts with no row and reads as no id. The rule still
    // posts, so the database's NOT NULL refusal is what the dialog must catch. The dialog shows
    // that text, stays open, keeps the typed amount and leaves no journal behind.
    void account_over_an_empty_list_gives_nothing_and_the_refusal_shows() {
        Shell t;
        auto choices = t.app._acc_choices({"Income"}, true);  // no income account is a cash account
        QVERIFY(choices.rows.empty());
        // Seeded with a value so the later check proves the rule overwrote it with an empty id.
        std::optional<std::int64_t> chosen = 99;
        auto* d = t.app._form(
            QStringLiteral("Journal"),
            {Field::num(QStringLiteral("amount"), QStringLiteral("Amount")),
             Field::account(QStringLiteral("acc"), QStringLiteral("Account"), choices)},
            [&](const FormValues& v) -> std::optional<QString> {
                chosen = v.id(QStringLiteral("acc"));
                double a = v.num(QStringLiteral("amount"));
                // The empty id goes straight into the first journal line. The exception raised
                // here is caught by the dialog, which shows its message, and it is never caught by
                // the test.
                core::post_journal("2026-03-15", "Test",
                                   {{chosen, a, 0, ""}, {core::account_by_code("1000")->id, 0, a, ""}});
                return std::nullopt;
            });
        QCOMPARE(combo(d, "acc")->currentIndex(), -1);
        edit(d, "amount")->setText(QStringLiteral("500"));
        d->save();
        QVERIFY(!chosen);
        QCOMPARE(d->error_line()->text(), QStringLiteral("NOT NULL constraint failed: journal_lines.account_id"));
        QVERIFY(d->isVisible());
        QCOMPARE(edit(d, "amount")->text(), QStringLiteral("500"));
        // No journal header survives the failed line, so the post is stored all or nothing.
        QCOMPARE((*core::q1("SELECT count(*) FROM journal"))[0].i64(), 0);
    }

    // Each choice label is the account code, two spaces and the name. The combo cannot be typed
    // into and starts on the first row. The rule gets the id of the row at the chosen position, so
    // labels and rows must stay in the same order.
    void account_is_chosen_by_position() {
        Shell t;
        auto choices = t.app._acc_choices({}, true);
        QVERIFY(choices.rows.size() >= 3);
        QCOMPARE(choices.labels[0], QString::fromStdString(choices.rows[0].code + "  " + choices.rows[0].name));
        std::optional<std::int64_t> chosen;
        auto* d = t.app._form(QStringLiteral("A"), {Field::account(QStringLiteral("acc"), QStringLiteral("A"), choices)},
                              [&](const FormValues& v) -> std::optional<QString> {
                                  chosen = v.id(QStringLiteral("acc"));
                                  return std::nullopt;
                              });
        QCOMPARE(combo(d, "acc")->currentIndex(), 0);
        QVERIFY(!combo(d, "acc")->isEditable());
        combo(d, "acc")->setCurrentIndex(2);
        d->save();
        QCOMPARE(chosen, std::optional(choices.rows[2].id));
        // Passing true as the second argument to _acc_choices gave only cash accounts.
        for (const auto& a : choices.rows) QVERIFY(a.is_cash);
    }

    // A contact field lists "(none)" first and then every contact by name, whatever its kind. A
    // combo whose default is not among its options starts on its first option.
    void contact_and_combo_start_and_read() {
        Shell t;
        auto buyer = core::add_contact("Zed Buyer");
        core::add_contact("Able Supplier", "Supplier");
        FormValues got;
        auto* d = t.app._form(QStringLiteral("C"),
                              {Field::contact(QStringLiteral("who"), QStringLiteral("Customer")),
                               Field::combo(QStringLiteral("kind"), QStringLiteral("Kind"),
                                            {QStringLiteral("Customer"), QStringLiteral("Supplier")},
                                            QStringLiteral("Both")),
                               Field::combo(QStringLiteral("role"), QStringLiteral("Role"),
                                            {QStringLiteral("Admin"), QStringLiteral("Viewer")}, QStringLiteral("Viewer"))},
                              [&](const FormValues& v) -> std::optional<QString> {
                                  got = v;
                                  return std::nullopt;
                              });
        auto* who = combo(d, "who");
        QCOMPARE(who->count(), 3);
        QCOMPARE(who->itemText(0), QStringLiteral("(none)"));
        QCOMPARE(who->itemText(1), QStringLiteral("Able Supplier"));  // name order, any kind
        QCOMPARE(combo(d, "kind")->currentText(), QStringLiteral("Customer"));  // "Both" is not offered
        QCOMPARE(combo(d, "role")->currentText(), QStringLiteral("Viewer"));
        d->save();
        // Left on "(none)", the contact reads as no id rather than as the first contact.
        QVERIFY(!got.id(QStringLiteral("who")));

        auto* again = t.app._form(QStringLiteral("C"), {Field::contact(QStringLiteral("who"), QStringLiteral("Customer"))},
                                  [&](const FormValues& v) -> std::optional<QString> {
                                      got = v;
                                      return std::nullopt;
                                  });
        // Position 2 is the second contact by name, which is the one added first. Its id must come
        // back unchanged through the combo.
        combo(again, "who")->setCurrentIndex(2);
        again->save();
        QCOMPARE(got.id(QStringLiteral("who")), std::optional(buyer));
    }

    // A date field with no default starts on the test clock's today. One with a default starts on
    // that text as given.
    void date_field_starts_at_today_or_its_default() {
        Shell t;
        auto* d = t.app._form(QStringLiteral("D"),
                              {Field::date(QStringLiteral("a"), QStringLiteral("A")),
                               Field::date(QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("2025-12-31"))},
                              [](const FormValues&) { return std::optional<QString>(); });
        QCOMPARE(edit(d, "a")->text(), QStringLiteral("2026-03-15"));
        QCOMPARE(edit(d, "b")->text(), QStringLiteral("2025-12-31"));
    }

    // Left, a date field shows what it read as YYYY-MM-DD; what it cannot read stays, refused under it.
    void a_date_field_shows_what_it_read_once_left() {
        Shell t;
        std::optional<FormValues> got;
        auto* d = t.app._form(QStringLiteral("D"),
                              {Field::date(QStringLiteral("a"), QStringLiteral("Paid on")),
                               Field::text(QStringLiteral("b"), QStringLiteral("B"))},
                              [&](const FormValues& v) {
                                  got = v;
                                  return std::optional<QString>();
                              });
        // Focus changes only take effect in the active window, so the dialog is made active before
        // any focus is moved.
        QApplication::setActiveWindow(d);
        auto* date = static_cast<finance::DateEntry*>(edit(d, "a"));
        // The date is rewritten only when focus leaves the field. The helper types into the field,
        // moves focus to the text field, and waits at each step until the focus has really moved.
        auto leave = [&](const QString& typed) {
            date->setFocus();
            QTRY_VERIFY(date->hasFocus());
            date->selectAll();
            QTest::keyClicks(date, typed);
            edit(d, "b")->setFocus();
            QTRY_VERIFY(!date->hasFocus());
        };
        // A day, a short month name and a two-digit year are read, then shown again in YYYY-MM-DD.
        leave(QStringLiteral("5 Jul 26"));
        QCOMPARE(date->text(), QStringLiteral("2026-07-05"));
        QVERIFY(date->note()->isHidden());
        // June has 30 days, so the 31st is refused. The typed text stays as it was, and the note
        // under the field names the field's label with an example.
        leave(QStringLiteral("31/06/2026"));
        QCOMPARE(date->text(), QStringLiteral("31/06/2026"));
        QVERIFY(!date->note()->isHidden());
        QCOMPARE(date->note()->text(), QStringLiteral("Paid on: enter a date such as 05/07/2026."));
        // An unreadable date stops save before the rule runs, and the same note is copied to the
        // dialog's error line.
        d->save();
        QVERIFY(!got);  // nothing reaches the save rule
        QCOMPARE(d->error_line()->text(), QStringLiteral("Paid on: enter a date such as 05/07/2026."));
        // Typing again clears the refusal; saved, the rule gets YYYY-MM-DD.
        date->setFocus();
        // Any edit hides the note at once, before the text is read again.
        QTest::keyClick(date, Qt::Key_Backspace);
        QVERIFY(date->note()->isHidden());
        // Set without leaving the field, the text is still converted at save time. Day, dot,
        // single-digit month and year all read, so the rule receives YYYY-MM-DD.
        date->setText(QStringLiteral("30.6.2026"));
        d->save();
        QVERIFY(got);
        QCOMPARE(got->text(QStringLiteral("a")), QStringLiteral("2026-06-30"));
    }

    // A rule that throws a database error leaves the dialog open with the typed values and the
    // database's message. Once the values are corrected, a second save runs the rule again and
    // closes the dialog.
    void database_failure_keeps_the_dialog_open_with_its_message() {
        Shell t;
        int calls = 0;
        auto* d = t.app._form(QStringLiteral("New account"),
                              {Field::text(QStringLiteral("code"), QStringLiteral("Code")),
                               Field::text(QStringLiteral("name"), QStringLiteral("Name"))},
                              [&](const FormValues& v) -> std::optional<QString> {
                                  ++calls;
                                  core::add_account(v.str(QStringLiteral("code")), v.str(QStringLiteral("name")), "Asset");
                                  return std::nullopt;
                              });
        // Code 1000 already exists in a fresh book, so add_account throws the UNIQUE refusal shown
        // below.
        edit(d, "code")->setText(QStringLiteral("1000"));
        edit(d, "name")->setText(QStringLiteral("Second till"));
        d->save();
        QCOMPARE(d->error_line()->text(), QStringLiteral("UNIQUE constraint failed: accounts.code"));
        QVERIFY(d->isVisible());
        QCOMPARE(edit(d, "name")->text(), QStringLiteral("Second till"));

        // Corrected and saved again, it closes.
        edit(d, "code")->setText(QStringLiteral("1090"));
        d->save();
        // Two calls prove the failed save did not end the dialog, and that the same rule ran again
        // on the second save.
        QCOMPARE(calls, 2);
        QVERIFY(!d->isVisible());
        QVERIFY(core::account_by_code("1090"));
    }

    // A rule that returns text refuses the save. That text goes to the error line, and the dialog
    // stays open as the modal widget, so its modal run has not ended.
    void error_text_of_the_rule_stays_until_it_succeeds() {
        Shell t;
        auto* d = t.app._form(QStringLiteral("Money in"), {Field::num(QStringLiteral("amount"), QStringLiteral("Amount"))},
                              [](const FormValues& v) -> std::optional<QString> {
                                  // An empty amount reads as 0, which this rule refuses.
                                  if (v.num(QStringLiteral("amount")) <= 0) return QStringLiteral("Enter an amount.");
                                  return std::nullopt;
                              });
        d->save();
        QCOMPARE(d->error_line()->text(), QStringLiteral("Enter an amount."));
        QVERIFY(d->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), d);
    }

    // Return in any field saves once and closes the dialog. Escape closes it without calling the
    // rule. Tab moves from one field to the next.
    void keys_enter_saves_escape_cancels_tab_moves() {
        Shell t;
        int saves = 0;
        auto rule = [&](const FormValues&) -> std::optional<QString> {
            ++saves;
            return std::nullopt;
        };
        auto* d = t.app._form(QStringLiteral("K"),
                              {Field::text(QStringLiteral("a"), QStringLiteral("A")),
                               Field::num(QStringLiteral("b"), QStringLiteral("B"))},
                              rule);
        // Key presses only reach an active window, so the test waits until the window system has
        // activated the dialog.
        QVERIFY(QTest::qWaitForWindowActive(d));
        // The first field gets focus when the dialog opens. QTRY_VERIFY waits for it, since that
        // can happen after the window becomes active.
        QTRY_VERIFY(edit(d, "a")->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(edit(d, "b")->hasFocus());
        QTest::keyClick(edit(d, "b"), Qt::Key_Return);
        QCOMPARE(saves, 1);
        QVERIFY(!d->isVisible());

        auto* e = t.app._form(QStringLiteral("K"), {Field::text(QStringLiteral("a"), QStringLiteral("A"))}, rule);
        QVERIFY(QTest::qWaitForWindowActive(e));
        QTest::keyClicks(edit(e, "a"), QStringLiteral("typed"));
        // Escape after typing still closes the dialog without saving, so the count stays at one.
        QTest::keyClick(edit(e, "a"), Qt::Key_Escape);
        QCOMPARE(saves, 1);
        QVERIFY(!e->isVisible());
    }

    // A save made while the dashboard is shown draws the dashboard again from the book, so the new
    // income appears on its tile.
    void saving_on_the_dashboard_shows_it_again() {
        Shell t;
        // After sign-in the window is on the dashboard, which is the screen whose figures must be
        // redrawn.
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("dashboard"));
        auto cash = t.app._acc_choices({}, true);
        auto income = t.app._acc_choices({"Income"});
        auto* d = t.app._form(QStringLiteral("Money in"),
                              {Field::num(QStringLiteral("amount"), QStringLiteral("Amount")),
                               Field::account(QStringLiteral("income"), QStringLiteral("Income"), income),
                               Field::account(QStringLiteral("into"), QStringLiteral("Into"), cash)},
                              [&](const FormValues& v) -> std::optional<QString> {
                                  // Both ids are dereferenced, so this rule relies on each account
                                  // field starting on its first row, which an account field over a
                                  // non-empty list does.
                                  core::record_income("2026-03-10", v.num(QStringLiteral("amount")),
                                                      *v.id(QStringLiteral("income")), *v.id(QStringLiteral("into")),
                                                      "Maize");
                                  return std::nullopt;
                              });
        // The commas are dropped, so 1,500 is recorded as 1500. The income tile then shows it in
        // UGX with digit grouping.
        edit(d, "amount")->setText(QStringLiteral("1,500"));
        d->save();
        QVERIFY(t.figures_drawn());
        auto* income_tile = t.app.content->findChild<QWidget*>(QStringLiteral("tile_income"));
        QVERIFY(income_tile);
        QCOMPARE(income_tile->findChild<QLabel*>(QStringLiteral("value"))->text(), QStringLiteral("UGX 1,500"));
    }
};

QTEST_MAIN(FormTest)
#include "form_test.moc"
