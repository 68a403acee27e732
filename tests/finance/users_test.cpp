// The first-run setup and the users screen with its add and edit dialogs.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTest>
#include <QComboBox>

#include "core/core.h"
#include "finance/finance.h"
#include "tests/finance/support.h"

using namespace qtsupport;
using finance::FormDialog;

namespace {

// The administrator password every sign-in in this suite uses, taken from the build-time default
// so the tests match whatever the build sets.
const QString ADMIN_PW = QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT);

// The users list as text, one "username|full name|role|PIN|active" per row.
QStringList rows(finance::App& app) {
    QStringList out;
    auto* s = app.content->findChild<finance::UsersScreen*>();
    // A one-item sentinel list instead of a crash, so a comparison fails with a readable message
    // when the users screen was never opened.
    if (!s) return {QStringLiteral("(no users screen)")};
    for (int i = 0; i < s->_users_tv->topLevelItemCount(); ++i) {
        auto* item = s->_users_tv->topLevelItem(i);
        QStringList cells;
        for (int c = 0; c < 5; ++c) cells << item->text(c);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Looks the screen up afresh on each call because the content area is rebuilt on navigation, so a
// pointer kept from earlier could be stale.
finance::UsersScreen* users_screen(finance::App& app) {
    return app.content->findChild<finance::UsersScreen*>();
}

// Selects the row of a username on the users screen and opens the edit dialog.
FormDialog* edit(finance::App& app, const QString& username) {
    auto* s = users_screen(app);
    // Exact match on column 0, the username, so "ann" does not also match "anna".
    auto found = s->_users_tv->findItems(username, Qt::MatchExactly, 0);
    // Returns null when the username is not listed; callers that expect the row check the result
    // before using it.
    if (found.isEmpty()) return nullptr;
    s->_users_tv->setCurrentItem(found.front());
    // The edit dialog reads the current item, so selecting the row must come first; with no
    // selection it returns null (see edit_user_refusal_and_no_selection).
    return s->_dlg_edit_user();
}

// Signs in as admin and opens the users screen; the business name is stored first because without
// one, sign-in brings up the first-run setup (see
// closing_first_run_stores_nothing_and_it_comes_back).
struct AdminOnUsers : TestApp {
    AdminOnUsers() {
        core::set_setting("company_name", "Kato Farm");
        sign_in(QStringLiteral("admin"), ADMIN_PW);
        press(app.side->findChild<QWidget*>(QStringLiteral("nav_users")));
    }
};

}  // namespace

class UsersTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;

  private slots:
    // Qt calls init and cleanup around every test function and every data row, so each case starts
    // on a fresh, empty book.
    void init() { book_ = std::make_unique<TempBook>(); }
    void cleanup() { book_.reset(); }

    void first_run_needs_a_name_and_stores_all_six_trimmed() {
        TestApp t;
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        QTRY_VERIFY(t.window<finance::FirstRunSetup>());
        auto* s = t.window<finance::FirstRunSetup>();
        QCOMPARE(s->windowTitle(), QStringLiteral("Welcome — set up your business"));
        // The currency and year start are prefilled, so a name alone is enough to finish the
        // setup.
        QCOMPARE(s->entry(QStringLiteral("currency"))->text(), QStringLiteral("UGX"));
        QCOMPARE(s->entry(QStringLiteral("fy_start"))->text(), QStringLiteral("2026-01-01"));

        s->entry(QStringLiteral("company_name"))->setText(QStringLiteral("   "));
        press(s->findChild<QWidget*>(QStringLiteral("start")));
        QCOMPARE(s->error_line()->text(), QStringLiteral("Please enter a business name."));
        // A refused start stores nothing at all, not even the fields that were valid.
        QVERIFY(!core::get_setting("company_name"));
        QVERIFY(s->isVisible());

        s->entry(QStringLiteral("company_name"))->setText(QStringLiteral("  Kato Farm "));
        // Name is checked before currency: with both filled the name passes, so the currency
        // message is the one shown.
        s->entry(QStringLiteral("currency"))->setText(QStringLiteral("  "));
        press(s->findChild<QWidget*>(QStringLiteral("start")));
        QCOMPARE(s->error_line()->text(), QStringLiteral("Please enter a currency."));
        QVERIFY(!core::get_setting("company_name"));
        QVERIFY(s->isVisible());

        s->entry(QStringLiteral("currency"))->setText(QStringLiteral(" USD "));
        s->entry(QStringLiteral("tin"))->setText(QStringLiteral(" 1000999 "));
        press(s->findChild<QWidget*>(QStringLiteral("start")));
        QCOMPARE(core::get_setting("company_name").value_or("?"), std::string("Kato Farm"));
        QCOMPARE(core::get_setting("currency").value_or("?"), std::string("USD"));
        QCOMPARE(core::get_setting("tin").value_or("?"), std::string("1000999"));
        // Fields left blank are still stored, as empty strings; a missing setting would give "?"
        // here.
        QCOMPARE(core::get_setting("address").value_or("?"), std::string(""));
        QCOMPARE(core::get_setting("fy_start").value_or("?"), std::string("2026-01-01"));
        QTRY_VERIFY(!t.window<finance::FirstRunSetup>());
        // Finishing the setup lands on the dashboard, whose title now carries the stored business
        // name.
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("dashboard"));
        QCOMPARE(t.app.content->findChild<QLabel*>(QStringLiteral("page_title"))->text(),
                 QStringLiteral("📊  Kato Farm"));
    }

    void first_run_offers_to_keep_stock_value_in_the_books() {
        // Books that already hold stock (kept in quantities only) but no business name yet.
        core::add_item("Maize", "kg", 1000.5, 0, 300, 0);
        TestApp t;
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        QTRY_VERIFY(t.window<finance::FirstRunSetup>());
        auto* s = t.window<finance::FirstRunSetup>();
        auto* kept = s->findChild<QCheckBox*>(QStringLiteral("stock_in_books"));
        QVERIFY(kept);
        QCOMPARE(kept->text(), QStringLiteral("Keep stock value in the books"));
        QVERIFY(!kept->isChecked());  // off unless chosen
        press(kept);
        QVERIFY(kept->isChecked());
        s->entry(QStringLiteral("company_name"))->setText(QStringLiteral("Kato Farm"));
        press(s->findChild<QWidget*>(QStringLiteral("start")));
        QTRY_VERIFY(!t.window<finance::FirstRunSetup>());
        // Ticking the box stores the choice as "1" and also posts an opening journal entry.
        QCOMPARE(core::get_setting("stock_in_books").value_or("?"), std::string("1"));
        // The opening entry: Inventory starts at the stock's value, 300 kg at 1,000.50.
        auto lines = core::q("SELECT a.code, l.debit, l.credit, j.entry_date, j.memo FROM journal_lines l "
                             "JOIN accounts a ON a.id = l.account_id JOIN journal j ON j.id = l.journal_id "
                             "ORDER BY l.id");
        // One debit and one credit: 300 kg × 1,000.50 = 300,150 debited to 1200 and credited to
        // 3000, in that order by line id.
        QCOMPARE(lines.size(), std::size_t(2));
        QCOMPARE(lines[0][0].str(), std::string("1200"));
        QCOMPARE(lines[0][1].num(), 300150.0);
        QCOMPARE(lines[1][0].str(), std::string("3000"));
        QCOMPARE(lines[1][2].num(), 300150.0);
        // The entry is dated with the same date the date picker's Today button gives in this
        // suite.
        QCOMPARE(lines[0][3].str(), std::string("2026-03-15"));
        QCOMPARE(lines[0][4].str(), std::string("Opening stock value"));
    }

    void first_run_leaves_stock_out_of_the_books_unless_asked() {
        core::add_item("Maize", "kg", 1000.5, 0, 300, 0);
        TestApp t;
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        QTRY_VERIFY(t.window<finance::FirstRunSetup>());
        auto* s = t.window<finance::FirstRunSetup>();
        s->entry(QStringLiteral("company_name"))->setText(QStringLiteral("Kato Farm"));
        press(s->findChild<QWidget*>(QStringLiteral("start")));
        QTRY_VERIFY(!t.window<finance::FirstRunSetup>());
        QCOMPARE(core::get_setting("company_name").value_or("?"), std::string("Kato Farm"));
        // Left unticked, the stock stays in quantities only and no journal entry is made.
        QVERIFY(!core::stock_value_kept());
        QCOMPARE((*core::q1("SELECT count(*) FROM journal"))[0].i64(), std::int64_t(0));
    }

    void first_run_refuses_a_financial_year_start_that_is_not_a_date() {
        TestApp t;
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        QTRY_VERIFY(t.window<finance::FirstRunSetup>());
        auto* s = t.window<finance::FirstRunSetup>();
        s->entry(QStringLiteral("company_name"))->setText(QStringLiteral("Kato Farm"));
        // An extra digit, an empty string, 29 February in a year that has none, and a misspelt
        // month are each refused.
        for (const char* bad : {"31/01/20260", "", "2026-02-29", "5 Jly 2026"}) {
            s->entry(QStringLiteral("fy_start"))->setText(QString::fromLatin1(bad));
            press(s->findChild<QWidget*>(QStringLiteral("start")));
            QCOMPARE(s->error_line()->text(), QStringLiteral("Financial year starts: enter a date such as 05/07/2026."));
            QVERIFY(s->isVisible());
            QVERIFY(!core::get_setting("company_name"));
            // The default year start survives each refusal, since nothing is stored until every
            // check passes.
            QCOMPARE(core::get_setting("fy_start").value_or("?"), std::string("2026-01-01"));
        }
        // Typed day first, it is stored as YYYY-MM-DD.
        s->entry(QStringLiteral("fy_start"))->setText(QStringLiteral(" 1/7/25 "));
        press(s->findChild<QWidget*>(QStringLiteral("start")));
        QCOMPARE(core::get_setting("fy_start").value_or("?"), std::string("2025-07-01"));
        QCOMPARE(core::get_setting("company_name").value_or("?"), std::string("Kato Farm"));
    }

    void closing_first_run_stores_nothing_and_it_comes_back() {
        TestApp t;
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        QTRY_VERIFY(t.window<finance::FirstRunSetup>());
        auto* s = t.window<finance::FirstRunSetup>();
        s->entry(QStringLiteral("company_name"))->setText(QStringLiteral("Kato Farm"));
        // Escape in any field closes the setup without saving, even with a name already typed.
        QTest::keyClick(s->entry(QStringLiteral("phone")), Qt::Key_Escape);
        QTRY_VERIFY(!t.window<finance::FirstRunSetup>());
        QVERIFY(!core::get_setting("company_name"));
        // The dashboard stands behind it, not an empty area.
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("dashboard"));
        QCOMPARE(t.app.content->findChild<QLabel*>(QStringLiteral("page_title"))->text(),
                 QStringLiteral("📊  Your business"));

        // Because nothing was stored, signing in again brings the setup back.
        t.app._sign_out();
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        QTRY_VERIFY(t.window<finance::FirstRunSetup>());
        // Enter starts, like the button.
        s = t.window<finance::FirstRunSetup>();
        s->entry(QStringLiteral("company_name"))->setText(QStringLiteral("Kato Farm"));
        // Return in a field submits the form, the same as pressing Start.
        QTest::keyClick(s->entry(QStringLiteral("company_name")), Qt::Key_Return);
        QCOMPARE(core::get_setting("company_name").value_or("?"), std::string("Kato Farm"));
    }

    // Each row is a string that looks date-like or is empty but names no real day; a day-first
    // form is judged by the same calendar check.
    void first_run_year_start_is_a_real_date_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("no 30 February") << "2026-02-30";
        QTest::newRow("month 13") << "2026-13-01";
        QTest::newRow("no 31 April, day first") << "31/04/2026";
        QTest::newRow("a word") << "January";
        QTest::newRow("empty") << "";
    }
    void first_run_year_start_is_a_real_date() {
        QFETCH(QString, typed);
        TestApp t;
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        QTRY_VERIFY(t.window<finance::FirstRunSetup>());
        auto* s = t.window<finance::FirstRunSetup>();
        s->entry(QStringLiteral("company_name"))->setText(QStringLiteral("Kato Farm"));
        QLineEdit* fy = s->entry(QStringLiteral("fy_start"));
        fy->setText(typed);
        press(s->findChild<QWidget*>(QStringLiteral("start")));
        QCOMPARE(s->error_line()->text(), QStringLiteral("Financial year starts: enter a date such as 05/07/2026."));
        QVERIFY(!core::get_setting("company_name"));

        // The calendar button beside it writes a date the setup takes.
        press(s->findChild<QWidget*>(QStringLiteral("fy_start_cal")));
        auto* picker = t.window<finance::DatePicker>();
        QVERIFY(picker);
        press(picker->findChild<QWidget*>(QStringLiteral("today")));
        QCOMPARE(fy->text(), QStringLiteral("2026-03-15"));
        press(s->findChild<QWidget*>(QStringLiteral("start")));
        QCOMPARE(core::get_setting("fy_start").value_or("?"), std::string("2026-03-15"));
        QCOMPARE(core::get_setting("company_name").value_or("?"), std::string("Kato Farm"));
    }

    void users_screen_lists_every_user() {
        // add_user returns the new user's id, which update_user takes to switch the account off.
        auto gone = core::add_user("zoe", "pw-12345", "Zoe N", "Viewer", "1234");
        core::update_user(gone, {.active = false});
        AdminOnUsers t;
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("users"));
        QCOMPARE(t.app.content->findChild<QLabel*>(QStringLiteral("page_title"))->text(), QStringLiteral("🔑  Users"));
        // Inactive users are still listed; zoe shows ✓ because she was given a PIN, admin shows —
        // because he has none.
        QCOMPARE(rows(t.app), (QStringList{"admin|Administrator|Admin|—|Yes", "zoe|Zoe N|Viewer|✓|No"}));
    }

    void add_user_with_pin_offers_pin_unlock() {
        AdminOnUsers t;
        auto* d = users_screen(t.app)->_dlg_add_user();
        QCOMPARE(d->windowTitle(), QStringLiteral("Add user"));
        // A new user's role starts at Admin, and the password and PIN are both masked.
        QCOMPARE(qobject_cast<QComboBox*>(d->input(QStringLiteral("role")))->currentText(), QStringLiteral("Admin"));
        QCOMPARE(qobject_cast<QLineEdit*>(d->input(QStringLiteral("password")))->echoMode(), QLineEdit::Password);
        auto* pin = qobject_cast<QLineEdit*>(d->input(QStringLiteral("pin")));
        QCOMPARE(pin->echoMode(), QLineEdit::Password);
        QCOMPARE(pin->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, pin), 0x2022);  // "•"
        // Blanks around the username are trimmed, so the row lists "irene".
        type(d, "username", QStringLiteral(" irene "));
        type(d, "full_name", QStringLiteral("Irene Kato"));
        // Only the outer blanks are trimmed; the inner space stays part of the password, which is
        // why "pass word" logs in below.
        type(d, "password", QStringLiteral(" pass word "));
        qobject_cast<QComboBox*>(d->input(QStringLiteral("role")))->setCurrentText(QStringLiteral("Accountant"));
        type(d, "pin", QStringLiteral("2468"));
        press(d->findChild<QWidget*>(QStringLiteral("save")));
        QVERIFY(!d->isVisible());
        QCOMPARE(rows(t.app), (QStringList{"admin|Administrator|Admin|—|Yes", "irene|Irene Kato|Accountant|✓|Yes"}));
        // With a count of 1, index 0 is read as the latest entry, recording the action, the new
        // username and who did it.
        auto log = core::audit_log(1);
        QCOMPARE(log[0].action, std::string("Added user"));
        QCOMPARE(log[0].details, std::string("irene"));
        QCOMPARE(log[0].username, std::string("admin"));

        // The password is stored trimmed, like the username.
        QVERIFY(core::_check_pw("pass word", core::get_user("irene")->password_hash));
        QVERIFY(core::verify_login("irene", "pass word"));
        t.app._sign_out();
        // A user with a PIN makes the PIN unlock button show on the sign-in screen after sign-out.
        QVERIFY(t.find<QWidget>(QStringLiteral("pin_unlock")));
        // The PIN is queued in the test app's texts before the button is pressed, so it is there
        // when the unlock asks for it.
        t.texts.push_back(QStringLiteral("2468"));
        press(t.find<QWidget>(QStringLiteral("pin_unlock")));
        QCOMPARE(t.app.user.value_or(QString()), QStringLiteral("irene"));
        // An Accountant gets no users entry in the navigation.
        QVERIFY(!t.nav_keys().contains(QStringLiteral("users")));
    }

    void add_user_refusals_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("no username") << "  "
                                     << "pw-12345"
                                     << "Enter username and password.";
        QTest::newRow("no password") << "irene" << "" << "Enter username and password.";
        QTest::newRow("taken username") << "admin"
                                        << "pw-12345"
                                        << "That username already exists.";
        QTest::newRow("seven characters") << "irene"
                                          << "seven77"
                                          << "Use at least 8 characters.";
        // Trimmed, " seven77 " is the 7 characters of "seven77", so the length rule refuses it
        // just like the row above.
        QTest::newRow("eight with the blanks around") << "irene"
                                                      << " seven77 "
                                                      << "Use at least 8 characters.";
    }
    void add_user_refusals() {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, message);
        AdminOnUsers t;
        auto* d = users_screen(t.app)->_dlg_add_user();
        type(d, "username", username);
        type(d, "password", password);
        d->save();
        QCOMPARE(d->error_line()->text(), message);
        QVERIFY(d->isVisible());
        // Every refusal leaves admin as the only user.
        QCOMPARE(core::list_users().size(), size_t(1));
    }

    void edit_user_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("row");
        // In these rows "Y", "yes" and "yes please" keep the user active, while "No" and an empty
        // field make them inactive.
        QTest::newRow("made inactive") << "ann" << "No" << "ann|Ann A|Viewer|—|No";
        QTest::newRow("Y keeps active") << "ann" << "Y" << "ann|Ann A|Viewer|—|Yes";
        QTest::newRow("yes please keeps active") << "ann" << "yes please" << "ann|Ann A|Viewer|—|Yes";
        QTest::newRow("empty is inactive") << "ann" << "" << "ann|Ann A|Viewer|—|No";
        QTest::newRow("renamed") << "anna" << "yes" << "anna|Ann A|Viewer|—|Yes";
        // A blank username keeps the stored one, so the row still reads ann.
        QTest::newRow("empty username keeps the old one") << "" << "yes" << "ann|Ann A|Viewer|—|Yes";
    }
    void edit_user() {
        QFETCH(QString, username);
        QFETCH(QString, active);
        QFETCH(QString, row);
        // ann starts as an Accountant with full name "Ann", so the dialog's preset values can be
        // checked before editing.
        core::add_user("ann", "old password", "Ann", "Accountant");
        AdminOnUsers t;
        auto* d = edit(t.app, QStringLiteral("ann"));
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Edit user"));
        QCOMPARE(qobject_cast<QLineEdit*>(d->input(QStringLiteral("active")))->text(), QStringLiteral("yes"));
        QCOMPARE(qobject_cast<QComboBox*>(d->input(QStringLiteral("role")))->currentText(), QStringLiteral("Accountant"));
        // The password field is left blank throughout, which is what lets the old password still
        // work afterwards.
        type(d, "username", username);
        type(d, "full_name", QStringLiteral("Ann A"));
        qobject_cast<QComboBox*>(d->input(QStringLiteral("role")))->setCurrentText(QStringLiteral("Viewer"));
        type(d, "active", active);
        d->save();
        QVERIFY(!d->isVisible());
        QVERIFY(rows(t.app).contains(row));
        auto log = core::audit_log(1);
        QCOMPARE(log[0].action, std::string("Edited user"));
        // The audit detail is the username exactly as typed, so it is empty in the row that keeps
        // the old name.
        QCOMPARE(QString::fromStdString(log[0].details), username);
        // A blank password keeps the old one.
        QCOMPARE(bool(core::verify_login(row.section(QLatin1Char('|'), 0, 0).toStdString(), "old password")),
                 row.endsWith(QStringLiteral("Yes")));
    }

    void edit_user_refusal_and_no_selection() {
        core::add_user("ann", "pw-12345");
        AdminOnUsers t;
        // Without a selected row the edit dialog is not opened and null comes back.
        QVERIFY(!users_screen(t.app)->_dlg_edit_user());  // nothing selected: nothing happens
        auto* d = edit(t.app, QStringLiteral("ann"));
        type(d, "username", QStringLiteral("admin"));
        type(d, "password", QStringLiteral("new"));
        // Two faults at once: the taken username is reported, not the 3-character password.
        d->save();
        QCOMPARE(d->error_line()->text(), QStringLiteral("That username already exists."));
        QVERIFY(d->isVisible());
        type(d, "username", QStringLiteral("ann"));
        type(d, "full_name", QStringLiteral("Ann A"));
        d->save();
        // With the name fixed, the short password is the next refusal.
        QCOMPARE(d->error_line()->text(), QStringLiteral("Use at least 8 characters."));
        QVERIFY(d->isVisible());
        // Neither refused save changed anything; ann was added without a full name, so it is still
        // empty.
        QCOMPARE(core::get_user("ann")->full_name, std::string());
        QVERIFY(core::verify_login("ann", "pw-12345"));
    }

    // No one is locked out of the books: the last active Admin stays one, and a PIN names one user only.
    void refusals_that_keep_the_books_usable() {
        core::add_user("ann", "pw-12345", "Ann", "Accountant", "2468");
        AdminOnUsers t;
        auto* d = edit(t.app, QStringLiteral("admin"));
        // admin is the only Admin, so making him inactive is refused.
        type(d, "active", QStringLiteral("no"));
        d->save();
        QCOMPARE(d->error_line()->text(), QStringLiteral("At least one active Admin must remain."));
        QVERIFY(d->isVisible());
        // Demoting him to Viewer would also leave no active Admin, and is refused the same way.
        qobject_cast<QComboBox*>(d->input(QStringLiteral("role")))->setCurrentText(QStringLiteral("Viewer"));
        type(d, "active", QStringLiteral("yes"));
        d->save();
        QCOMPARE(d->error_line()->text(), QStringLiteral("At least one active Admin must remain."));
        type(d, "pin", QStringLiteral("2468"));
        // Setting the role back to Admin clears the admin check, so the duplicate PIN is the
        // refusal that shows.
        qobject_cast<QComboBox*>(d->input(QStringLiteral("role")))->setCurrentText(QStringLiteral("Admin"));
        d->save();
        QCOMPARE(d->error_line()->text(), QStringLiteral("That PIN is already in use."));
        QVERIFY(d->isVisible());
        QCOMPARE(core::get_user("admin")->role, std::string("Admin"));
        // The refused saves left the role as Admin and stored no PIN for admin.
        QVERIFY(!core::get_user("admin")->pin_hash);

        auto* add = users_screen(t.app)->_dlg_add_user();
        type(add, "username", QStringLiteral("irene"));
        type(add, "password", QStringLiteral("pw-12345"));
        // The add dialog refuses ann's PIN too, and no user is created.
        type(add, "pin", QStringLiteral("2468"));
        add->save();
        QCOMPARE(add->error_line()->text(), QStringLiteral("That PIN is already in use."));
        QVERIFY(!core::get_user("irene"));
    }

    void double_click_opens_the_edit_dialog() {
        core::add_user("ann", "pw-12345");
        AdminOnUsers t;
        auto* tv = users_screen(t.app)->_users_tv;
        auto* item = tv->findItems(QStringLiteral("ann"), Qt::MatchExactly, 0).front();
        // The window must be shown before the row has a valid on-screen rectangle to click on.
        QVERIFY(QTest::qWaitForWindowExposed(&t.app));
        QRect r = tv->visualItemRect(item);
        QVERIFY(r.isValid());
        // A double click as the window system delivers it: press, release, then press again as a double click.
        QTest::mouseClick(tv->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mousePress(tv->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(tv->viewport(), Qt::LeftButton, {}, r.center());
        // The edit dialog opens straight from the double click, preset with the clicked row's
        // username.
        auto* d = t.window<FormDialog>();
        QVERIFY(d);
        QCOMPARE(qobject_cast<QLineEdit*>(d->input(QStringLiteral("username")))->text(), QStringLiteral("ann"));
    }
};

// Builds a main function that creates the Qt application and runs every private slot of UsersTest.
QTEST_MAIN(UsersTest)
#include "users_test.moc"
