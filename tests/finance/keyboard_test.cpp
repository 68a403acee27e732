// The keyboard and the pointer on the shell, the sign-in screen and the entry dialogs: Tab order,
// Ctrl+number and Alt+letter, Enter and Space, a press cancelled by moving away, the names a screen reader
// reads, and a bookkeeper's keys in a dialog (Enter between fields, the calendar, the focus coming back).
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "core/core.h"
#include "finance/finance.h"
#include "tests/finance/support.h"

using namespace qtsupport;

namespace {

// Built from a compile-time macro holding the default Admin password; every sign-in as admin in
// this file passes it to sign_in.
const QString ADMIN_PW = QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT);

// The navigation entries in the order Tab visits them. Ctrl+n for n from 1 to 10 opens entry n-1,
// so Ctrl+1 gives dashboard and Ctrl+0 (n = 10) gives contacts; users and settings have no
// Ctrl+number and are reached with Alt+U and Alt+S instead.
const QStringList NAV_ORDER = {"dashboard", "transactions", "invoices", "accounts", "reports",  "taxes",
                               "efris",     "stock",        "payroll",  "contacts", "users",    "settings"};

// Signed in as the Admin into books with a name, the window active so that focus and shortcuts work.
struct Signed : TestApp {
    // The company name is set before sign_in, and activateWindow is only a request. The wait that
    // follows makes sure keys sent to the focus widget have a receiver. A failing QVERIFY here
    // only leaves the constructor: the test is already recorded as failed, and the body goes on.
    Signed() {
        core::set_setting("company_name", "Kato Farm");
        sign_in(QStringLiteral("admin"), ADMIN_PW);
        app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app));
    }
    // Searches the side panel's descendants for the object name "nav_" plus the key, giving null
    // for an unknown key, so callers pass keys from NAV_ORDER.
    QWidget* nav(const QString& key) const { return app.side->findChild<QWidget*>(QStringLiteral("nav_") + key); }
};

// Gives "(none)" when nothing has focus, so a comparison fails with a readable value instead of
// dereferencing null.
QString focused() {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("(none)");
}

// The focus widget is looked up afresh on every call, so a run of calls follows the focus as each
// key moves it. Slots with a QFETCH variable named key hide this function and call it as ::key.
void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), k, mods);
}

// On the transactions screen with the "Money in" dialog opened from its button by the keyboard.
struct MoneyIn : Signed {
    // Null until the constructor finds the dialog; tests use it afterwards to check that the
    // dialog is still shown.
    finance::FormDialog* d = nullptr;
    MoneyIn() {
        // The contact drop-down needs a customer in it for a later Down key to choose.
        core::add_contact("Mukwano Traders", "Customer");
        // Ctrl+2 opens transactions, the second entry of NAV_ORDER.
        key(Qt::Key_2, Qt::ControlModifier);
        // The screen's buttons may appear only after pending events, hence the polling QTRY rather
        // than a single check.
        QTRY_VERIFY(app.content->findChild<QWidget*>(QStringLiteral("income"))->isVisible());
        app.content->findChild<QWidget*>(QStringLiteral("income"))->setFocus();
        key(Qt::Key_Return);
        d = window<finance::FormDialog>();
        QVERIFY(d);
        QVERIFY(QTest::qWaitForWindowActive(d));
        // The dialog gives the date field focus first; every typing test built on this fixture
        // starts from there.
        QTRY_COMPARE(focused(), QStringLiteral("date"));
    }
};

// A count(*) without GROUP BY always yields exactly one row, so the result of q1 is dereferenced
// without a check.
std::int64_t entries() {
    return (*core::q1("SELECT count(*) FROM journal"))[0].i64();
}

// The last entry as stored: "date|memo|contact|currency|rate", then its lines "code|debit|credit".
QStringList last_entry() {
    // The highest id is taken as the newest entry. The LEFT JOIN with COALESCE keeps an entry that
    // has no contact and turns its contact into an empty string.
    auto j = core::q1("SELECT j.*, COALESCE(c.name, '') AS contact FROM journal j LEFT JOIN contacts c "
                      "ON c.id = j.contact_id ORDER BY j.id DESC LIMIT 1");
    // With an empty journal the list is empty, so comparing it against an expected entry fails
    // rather than crashing.
    if (!j) return {};
    QStringList out{QStringList{QString::fromStdString((*j)["entry_date"].str()),
                                QString::fromStdString((*j)["memo"].str()),
                                QString::fromStdString((*j)["contact"].str()),
                                QString::fromStdString((*j)["currency"].str()),
                                QString::fromStdString((*j)["fx_rate"].str())}
                        .join(QLatin1Char('|'))};
    // Lines come in the order they were stored (by l.id), so the expected lists depend on the
    // dialog writing the debit line before the credit line.
    for (const auto& r : core::q("SELECT a.code, l.debit, l.credit FROM journal_lines l JOIN accounts a "
                                 "ON a.id = l.account_id WHERE l.journal_id = ? ORDER BY l.id",
                                 {(*j)["id"].i64()}))
        out << QStringLiteral("%1|%2|%3")
                   .arg(QString::fromStdString(r["code"].str()))
                   .arg(r["debit"].num(), 0, 'f', 0)
                   .arg(r["credit"].num(), 0, 'f', 0);
    return out;
}

}  // namespace

// The Q_OBJECT test class whose private slots Qt Test runs one by one. init and cleanup wrap each
// run in fresh books, so users, contacts and settings added by one slot never reach the next.
class KeyboardTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;

  private slots:
    // Qt Test calls init before each test function and before each row of a data-driven one, so
    // every row gets new books too.
    void init() { book_ = std::make_unique<TempBook>(); }
    // The TestApp locals of a test are destroyed when its function returns, which is before this
    // runs, so the window is gone before the books are dropped.
    void cleanup() { book_.reset(); }

    void tab_walks_the_shell_in_reading_order() {
        Signed t;
        // The keyboard starts at the top of the navigation.
        QTRY_COMPARE(focused(), QStringLiteral("nav_dashboard"));
        QStringList walked{focused()};
        // Starting on the first entry, 11 Tabs reach the last entry and the 12th lands on
        // sign_out, so walked ends with 13 names.
        for (int i = 0; i < NAV_ORDER.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << focused();
        }
        QStringList expected;
        for (const auto& k : NAV_ORDER) expected << QStringLiteral("nav_") + k;
        expected << QStringLiteral("sign_out");
        QCOMPARE(walked, expected);

        // Then into the screen: on the users screen its button, then its list.
        QTest::keyClick(t.nav(QStringLiteral("users")), Qt::Key_Return);
        // The screen switch is checked at once, without waiting, so the Return on the entry must
        // change _cur synchronously.
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("users"));
        QTRY_VERIFY(t.app.content->findChild<QWidget*>(QStringLiteral("add_user"))->isVisible());
        // Focus is put on the last sidebar widget, so the next Tab has to leave the sidebar and
        // enter the content.
        t.app.side->findChild<QWidget*>(QStringLiteral("sign_out"))->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("add_user"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The widget after add_user may have no object name, so it is checked only as a descendant
        // of the content area that is not the button.
        QVERIFY(t.app.content->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE_NE(focused(), QStringLiteral("add_user"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(focused(), QStringLiteral("add_user"));
    }

    void focus_is_shown() {
        Signed t;
        QWidget* taxes = t.nav(QStringLiteral("taxes"));
        QWidget* sign_out = t.app.side->findChild<QWidget*>(QStringLiteral("sign_out"));
        // Both pictures are grabbed while the focus is still on the dashboard entry, so neither
        // widget is focused in them.
        QImage before_entry = taxes->grab().toImage();
        QImage before_out = sign_out->grab().toImage();
        taxes->setFocus();
        QTRY_VERIFY(taxes->hasFocus());
        // Each widget must look different with focus than without it; any hover or other change
        // between grabs would also pass this check.
        QVERIFY(taxes->grab().toImage() != before_entry);
        sign_out->setFocus();
        QTRY_VERIFY(sign_out->hasFocus());
        QVERIFY(sign_out->grab().toImage() != before_out);
        QCOMPARE(taxes->grab().toImage(), before_entry);  // the ring left with the focus
    }

    void ctrl_number_opens_the_entry_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("screen");
        // The key is Key_0 plus n % 10, which relies on Qt's digit keys being consecutive. For n =
        // 10 this gives Key_0, shown as "Ctrl+0", with the screen NAV_ORDER[9].
        for (int n = 1; n <= 10; ++n)
            QTest::addRow("Ctrl+%d", n % 10) << int(Qt::Key_0 + n % 10) << NAV_ORDER[n - 1];
    }
    void ctrl_number_opens_the_entry() {
        QFETCH(int, key);
        QFETCH(QString, screen);
        Signed t;
        // Signed opens on the dashboard, so without moving away first the Ctrl+1 row could not
        // show any change.
        if (screen == QLatin1String("dashboard")) t.app.show_settings();  // so that the key changes something
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(t.app._cur.value_or(QString()), screen);
        QCOMPARE(focused(), QStringLiteral("nav_") + screen);
        QVERIFY(t.app._nav.at(screen)->is_current());
    }

    void ctrl_number_does_nothing_under_a_dialog() {
        Signed t;
        press(t.nav(QStringLiteral("users")));
        press(t.app.content->findChild<QWidget*>(QStringLiteral("add_user")));
        auto* d = t.window<finance::FormDialog>();
        QVERIFY(d);
        QVERIFY(QTest::qWaitForWindowActive(d));
        // Ctrl+3 would open invoices from the shell. With the dialog active, the screen must stay
        // on users.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("users"));
    }

    void enter_and_space_activate_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void enter_and_space_activate() {
        QFETCH(int, key);
        {
            // The sign-in screen's buttons: the demo switch, PIN unlock and sign in.
            core::add_user("ann", "pw-12345", "Ann", "Viewer", "4321");
            // This TestApp lives only inside the braces, so its window is destroyed before Signed
            // opens another one below.
            TestApp t;
            // The PIN is queued in texts before the button is pressed; the check right after the
            // key expects the user signed in already.
            t.texts.push_back(QStringLiteral("4321"));
            for (const char* name : {"open_demo", "pin_unlock", "sign_in"})
                QCOMPARE(t.find<QWidget>(QString::fromLatin1(name))->focusPolicy(), Qt::StrongFocus);
            QTest::keyClick(t.find<QWidget>(QStringLiteral("pin_unlock")), Qt::Key(key));
            QCOMPARE(t.app.user.value_or(QString()), QStringLiteral("ann"));
            // Signing out brings back the sign-in screen, whose demo button is used next.
            t.app._sign_out();
            QTest::keyClick(t.find<QWidget>(QStringLiteral("open_demo")), Qt::Key(key));
            QVERIFY(core::in_demo());
            // The demo is left before signing in, so the credentials typed next are checked
            // outside the sandbox.
            QTest::keyClick(t.find<QWidget>(QStringLiteral("leave_demo")), Qt::Key(key));
            QVERIFY(!core::in_demo());
            t.find<QLineEdit>(QStringLiteral("password"))->setText(QStringLiteral("pw-12345"));
            t.find<QLineEdit>(QStringLiteral("username"))->setText(QStringLiteral("ann"));
            QTest::keyClick(t.find<QWidget>(QStringLiteral("sign_in")), Qt::Key(key));
            QCOMPARE(t.app.user.value_or(QString()), QStringLiteral("ann"));
        }
        // The shell's entries and a screen's flat button.
        Signed t;
        QTest::keyClick(t.nav(QStringLiteral("users")), Qt::Key(key));
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("users"));
        QTest::keyClick(t.app.content->findChild<QWidget*>(QStringLiteral("add_user")), Qt::Key(key));
        QVERIFY(t.window<finance::FormDialog>());
        // The dialog is cancelled first, otherwise it would take the key meant for sign_out.
        t.window<finance::FormDialog>()->cancel();
        QTest::keyClick(t.app.side->findChild<QWidget*>(QStringLiteral("sign_out")), Qt::Key(key));
        // After signing out, the user optional is empty.
        QVERIFY(!t.app.user);
    }

    void a_press_is_cancelled_by_moving_away_data() {
        QTest::addColumn<QString>("where");  // where the button is released
        QTest::addColumn<bool>("acts");
        QTest::newRow("released over it") << "inside" << true;
        QTest::newRow("released beside it") << "outside" << false;
    }
    // A click acts only when the release falls inside the widget. For a 200x40 widget the press
    // lands at (99,19), the inside release at (99,19) and the outside one at (205,20), five pixels
    // past the right edge.
    void a_press_is_cancelled_by_moving_away() {
        QFETCH(QString, where);
        QFETCH(bool, acts);
        auto release_at = [&](QWidget* w) {
            return where == QLatin1String("inside") ? w->rect().center() : QPoint(w->width() + 5, w->height() / 2);
        };
        {
            TestApp t;
            QWidget* demo = t.find<QWidget>(QStringLiteral("open_demo"));
            QTest::mousePress(demo, Qt::LeftButton, {}, demo->rect().center());
            QVERIFY(!core::in_demo());  // nothing on the press itself
            QTest::mouseRelease(demo, Qt::LeftButton, {}, release_at(demo));
            QCOMPARE(core::in_demo(), acts);
            // The demo is left again so the shell part below runs on the ordinary books.
            if (acts) t.app._leave_demo();
        }
        Signed t;
        QWidget* taxes = t.nav(QStringLiteral("taxes"));
        QTest::mousePress(taxes, Qt::LeftButton, {}, taxes->rect().center());
        // The press alone must not switch screens; the screen is still the dashboard.
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("dashboard"));
        QTest::mouseRelease(taxes, Qt::LeftButton, {}, release_at(taxes));
        QCOMPARE(t.app._cur.value_or(QString()), acts ? QStringLiteral("taxes") : QStringLiteral("dashboard"));
        // A release without its press does nothing either.
        QTest::mouseRelease(t.nav(QStringLiteral("stock")), Qt::LeftButton);
        // _cur is compared as an optional, so an empty _cur also passes as "not stock".
        QVERIFY(t.app._cur != QStringLiteral("stock"));
    }

    void the_invoices_screen_by_keyboard() {
        finance::load_pdf_output();  // the print buttons, as the program offers them
        core::set_setting("company_name", "Kato Farm");
        auto who = core::add_contact("Mukasa Traders", "Customer");
        // Two invoices give the list two rows for the arrow keys to move between.
        core::create_invoice("2026-03-01", who, 300000, core::account_by_code("4000")->id, 0, "", "INV-0001");
        core::create_invoice("2026-03-02", who, 100000, core::account_by_code("4000")->id, 0, "", "INV-0002");
        Signed t;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("invoices"));
        QTRY_VERIFY(t.app.content->findChild<QWidget*>(QStringLiteral("new_invoice"))->isVisible());
        // From the navigation into the screen: its buttons, then the tabs.
        t.app.side->findChild<QWidget*>(QStringLiteral("sign_out"))->setFocus();
        QStringList walked;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // The tab bar has no stable object name, so it is recorded as "(tabs)".
            walked << (qobject_cast<QTabBar*>(QApplication::focusWidget()) ? QStringLiteral("(tabs)") : focused());
        }
        QCOMPARE(walked, (QStringList{"new_invoice", "new_bill", "new_quote", "(tabs)"}));
        // The arrow keys change the tab; Tab goes on into its list, where the arrows pick a row.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        auto* screen = t.app.content->findChild<finance::InvoicesScreen*>();
        // Right on the focused tab bar changes the current tab to index 1.
        QCOMPARE(screen->_tabs->currentIndex(), 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("invoices"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        // Down then Up must leave exactly one row selected. The dialog's title below shows which
        // invoice that row is.
        QCOMPARE(screen->_invoices_tv->selected_ids().size(), 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("pay_invoices"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        auto* d = t.window<finance::FormDialog>();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Payment for INV-0002 from Mukasa Traders"));
        // Escape closes the payment dialog synchronously, so its absence is checked without
        // polling.
        QTest::keyClick(d, Qt::Key_Escape);
        QVERIFY(!t.window<finance::FormDialog>());
        // Back where it was: the next key goes on from the button.
        QTRY_COMPARE(focused(), QStringLiteral("pay_invoices"));
        QStringList buttons;
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            buttons << focused();
        }
        QCOMPARE(buttons, (QStringList{"note_invoices", "use_credit_invoices", "print_invoices"}));
    }

    void the_reports_screen_works_from_the_keyboard() {
        Signed t;
        // Return on the reports entry switches the screen at once.
        QTest::keyClick(t.nav(QStringLiteral("reports")), Qt::Key_Return);
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("reports"));
        // From the navigation into the period, its calendars and the views, in reading order.
        QTRY_VERIFY(t.app.content->findChild<QWidget*>(QStringLiteral("balance_sheet"))->isVisible());
        t.app.side->findChild<QWidget*>(QStringLiteral("sign_out"))->setFocus();
        QStringList walked;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << focused();
        }
        // The calendar buttons beside from and to are not in the walk: Tab goes from one date
        // field straight to the next, then to the view buttons.
        QCOMPARE(walked, (QStringList{"from", "to", "income_statement", "balance_sheet"}));
        // The focus is on balance_sheet, so Return draws that view; its title is polled because it
        // may update after events.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(t.app.content->findChild<QLabel*>(QStringLiteral("report_title"))->text(),
                     QStringLiteral("Balance Sheet · as at 2026-03-15"));
        // The export bar takes the keyboard too.
        QCOMPARE(t.app.content->findChild<QWidget*>(QStringLiteral("export"))->focusPolicy(), Qt::StrongFocus);
    }

    void a_whole_money_in_typed_with_enter_between_fields() {
        MoneyIn t;
        // Each field as a bookkeeper types it, Enter after each; Enter on a closed drop-down moves on too.
        key(Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2026-03-10"));
        key(Qt::Key_Return);
        QCOMPARE(focused(), QStringLiteral("amount"));
        // The amount is typed with a thousands separator; the stored debit and credit below come
        // out as 250000.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("250,000"));
        key(Qt::Key_Return);
        QCOMPARE(focused(), QStringLiteral("category"));
        // Down from the default account picks the next one; the credit line's code 4010 below
        // shows which one.
        key(Qt::Key_Down);  // the second income account
        key(Qt::Key_Return);
        QCOMPARE(focused(), QStringLiteral("cash"));
        key(Qt::Key_Down);  // the second cash account
        // The keypad's Enter is used here where the other fields use Return, so both keys move on.
        key(Qt::Key_Enter);
        QCOMPARE(focused(), QStringLiteral("contact"));
        key(Qt::Key_Down);  // the customer
        key(Qt::Key_Return);
        QCOMPARE(focused(), QStringLiteral("currency"));
        // Currency and rate are passed with their defaults, stored as UGX and 1.0.
        key(Qt::Key_Return);
        QCOMPARE(focused(), QStringLiteral("rate"));
        key(Qt::Key_Return);
        QCOMPARE(focused(), QStringLiteral("memo"));
        QCOMPARE(entries(), 0);  // nothing saved on the way
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Maize bran"));
        key(Qt::Key_Return);  // the last field saves
        QTRY_VERIFY(!t.window<finance::FormDialog>());
        // The debit line goes to the chosen cash account 1010 and the credit to the chosen income
        // account 4010, both 250000.
        QCOMPARE(last_entry(), (QStringList{"2026-03-10|Maize bran|Mukwano Traders|UGX|1.0", "1010|250000|0",
                                            "4010|0|250000"}));
    }

    void enter_moves_on_ctrl_enter_saves_escape_cancels_data() {
        QTest::addColumn<int>("mods");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("focus");  // where the focus is after the key, while the dialog stays
        QTest::addColumn<int>("saved");
        QTest::newRow("Enter on the amount moves on") << int(Qt::NoModifier) << int(Qt::Key_Return)
                                                      << "category" << 0;
        QTest::newRow("Enter of the keypad too") << int(Qt::KeypadModifier) << int(Qt::Key_Enter) << "category"
                                                 << 0;
        // An empty focus means the dialog is expected to close; saved is the number of journal
        // entries expected afterwards.
        QTest::newRow("Ctrl+Enter saves") << int(Qt::ControlModifier) << int(Qt::Key_Return) << "" << 1;
        QTest::newRow("Escape cancels") << int(Qt::NoModifier) << int(Qt::Key_Escape) << "" << 0;
    }
    void enter_moves_on_ctrl_enter_saves_escape_cancels() {
        QFETCH(int, mods);
        QFETCH(int, key);
        QFETCH(QString, focus);
        QFETCH(int, saved);
        MoneyIn t;
        ::key(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("amount"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("75,000"));
        ::key(Qt::Key(key), Qt::KeyboardModifiers(mods));
        QCOMPARE(entries(), saved);
        if (focus.isEmpty()) {
            QTRY_VERIFY(!t.window<finance::FormDialog>());
        } else {
            QVERIFY(t.d->isVisible());
            QCOMPARE(focused(), focus);
        }
        // mid(1) skips the header line, whose date this test does not set. With default accounts
        // the lines are 1000 debit and 4000 credit of 75000.
        if (saved) QCOMPARE(last_entry().mid(1), (QStringList{"1000|75000|0", "4000|0|75000"}));
    }

    void the_calendar_is_opened_from_the_keyboard_not_tabbed_to_data() {
        QTest::addColumn<int>("mods");
        QTest::addColumn<int>("key");
        QTest::newRow("F4") << int(Qt::NoModifier) << int(Qt::Key_F4);
        QTest::newRow("Alt+Down") << int(Qt::AltModifier) << int(Qt::Key_Down);
    }
    void the_calendar_is_opened_from_the_keyboard_not_tabbed_to() {
        QFETCH(int, mods);
        QFETCH(int, key);
        MoneyIn t;
        // The date field still holds focus from the fixture; it is kept to check its text and to
        // see the focus return to it.
        auto* date = QApplication::focusWidget();
        // Tab goes from the date straight to the amount.
        ::key(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("amount"));
        ::key(Qt::Key_Backtab);
        QCOMPARE(focused(), QStringLiteral("date"));
        ::key(Qt::Key(key), Qt::KeyboardModifiers(mods));
        auto* picker = t.window<finance::DatePicker>();
        QVERIFY(picker);
        QVERIFY(QTest::qWaitForWindowActive(picker));
        // The keyboard starts on the entry's day; the arrows walk the days, across the month's start.
        QTRY_COMPARE(focused(), QStringLiteral("day_15"));
        ::key(Qt::Key_Up);
        ::key(Qt::Key_Up);
        ::key(Qt::Key_Left);
        QCOMPARE(focused(), QStringLiteral("day_28"));
        QCOMPARE(picker->month(), 2);
        ::key(Qt::Key_Right);
        ::key(Qt::Key_Down);
        QCOMPARE(focused(), QStringLiteral("day_8"));
        QCOMPARE(picker->month(), 3);
        ::key(Qt::Key_Return);
        QTRY_VERIFY(!t.window<finance::DatePicker>());
        QCOMPARE(qobject_cast<QLineEdit*>(date)->text(), QStringLiteral("2026-03-08"));
        QTRY_COMPARE(QApplication::focusWidget(), date);
        // Escape closes the calendar and leaves the date as it was.
        ::key(Qt::Key_F4);
        QVERIFY(t.window<finance::DatePicker>());
        QTRY_COMPARE(focused(), QStringLiteral("day_8"));
        ::key(Qt::Key_Left);
        ::key(Qt::Key_Escape);
        QTRY_VERIFY(!t.window<finance::DatePicker>());
        QCOMPARE(qobject_cast<QLineEdit*>(date)->text(), QStringLiteral("2026-03-08"));
        QVERIFY(t.d->isVisible());
    }

    void a_screens_calendar_buttons_are_not_tabbed_to_and_f4_opens_them() {
        Signed t;
        // Ctrl+5 opens reports, the fifth entry of NAV_ORDER.
        key(Qt::Key_5, Qt::ControlModifier);
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("reports"));
        auto* from = t.app.content->findChild<QLineEdit*>(QStringLiteral("from"));
        QTRY_VERIFY(from->isVisible());
        from->setFocus();
        // Tab skips the calendar button beside from and goes to the next date field.
        key(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("to"));
        key(Qt::Key_F4);
        QVERIFY(t.window<finance::DatePicker>());
        // Only a day button is required to hold focus; which day depends on the field's date.
        QTRY_VERIFY(QApplication::focusWidget()->objectName().startsWith(QLatin1String("day_")));
        key(Qt::Key_Escape);
        QTRY_VERIFY(!t.window<finance::DatePicker>());
    }

    void the_focus_returns_to_the_button_that_opened_the_dialog() {
        Signed t;
        auto name = [](QWidget* w) { return w ? w->objectName() : QStringLiteral("(none)"); };
        // The users screen is drawn again by the save: the focus goes to its new "Add user" button.
        press(t.nav(QStringLiteral("users")));
        t.app.content->findChild<QWidget*>(QStringLiteral("add_user"))->setFocus();
        key(Qt::Key_Return);
        auto* d = t.window<finance::FormDialog>();
        QVERIFY(d);
        QVERIFY(QTest::qWaitForWindowActive(d));
        QTRY_COMPARE(focused(), QStringLiteral("username"));
        type(d, "username", QStringLiteral("ann"));
        type(d, "password", QStringLiteral("harvest2026"));
        // Ctrl+Return saves from any field. An empty error line shows that the form accepted the
        // name and password.
        key(Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(d->error_line()->text(), QString());
        QTRY_VERIFY(!t.window<finance::FormDialog>());
        QVERIFY(core::q1("SELECT 1 FROM users WHERE username = 'ann'"));
        // The window's own focus child is checked before the application focus, so a window that
        // is not yet active still passes the first check.
        QTRY_COMPARE(name(t.app.focusWidget()), QStringLiteral("add_user"));
        QVERIFY(t.app.content->isAncestorOf(t.app.focusWidget()));
        QTRY_COMPARE(focused(), QStringLiteral("add_user"));

        // A cancel on a screen that stays: the same button.
        key(Qt::Key_2, Qt::ControlModifier);
        t.app.content->findChild<QWidget*>(QStringLiteral("income"))->setFocus();
        key(Qt::Key_Space);
        QVERIFY(t.window<finance::FormDialog>());
        QVERIFY(QTest::qWaitForWindowActive(t.window<finance::FormDialog>()));
        QTRY_COMPARE(focused(), QStringLiteral("date"));
        key(Qt::Key_Escape);
        QTRY_VERIFY(!t.window<finance::FormDialog>());
        // The transactions screen is not rebuilt by a cancel, so the same income button gets the
        // focus back.
        QTRY_COMPARE(name(t.app.focusWidget()), QStringLiteral("income"));
    }

    // QComboBox opens its list on Space by default, so these checks show that the dialog's
    // drop-downs handle that key differently.
    void a_space_does_not_open_a_drop_down() {
        MoneyIn t;
        auto* category = qobject_cast<QComboBox*>(t.d->input(QStringLiteral("category")));
        category->setFocus();
        const int before = category->currentIndex();
        key(Qt::Key_Space);
        QVERIFY(!category->view()->isVisible());
        QCOMPARE(category->currentIndex(), before);
        // Its own key still opens it.
        key(Qt::Key_F4);
        QTRY_VERIFY(category->view()->isVisible());
    }

    void users_and_settings_have_keys_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("screen");
        QTest::newRow("Admin Alt+U") << "Admin" << int(Qt::Key_U) << "users";
        QTest::newRow("Admin Alt+S") << "Admin" << int(Qt::Key_S) << "settings";
        QTest::newRow("Accountant Alt+S") << "Accountant" << int(Qt::Key_S) << "settings";
        // An Accountant has no Users entry, so Alt+U must leave the screen on the dashboard.
        QTest::newRow("Accountant Alt+U: no Users") << "Accountant" << int(Qt::Key_U) << "dashboard";
    }
    void users_and_settings_have_keys() {
        QFETCH(QString, role);
        QFETCH(int, key);
        QFETCH(QString, screen);
        core::set_setting("company_name", "Kato Farm");
        // The company name is set before TestApp is built, just as Signed does before signing in.
        TestApp t;
        if (role == QLatin1String("Admin")) {
            t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        } else {
            core::add_user("ann", "pw-12345", "Ann", role.toStdString(), "");
            t.sign_in(QStringLiteral("ann"), QStringLiteral("pw-12345"));
        }
        t.app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&t.app));
        ::key(Qt::Key(key), Qt::AltModifier);
        QCOMPARE(t.app._cur.value_or(QString()), screen);
        // The focus is checked only when the screen changed, because on the dashboard row no entry
        // was opened by the key.
        if (screen != QLatin1String("dashboard")) QCOMPARE(focused(), QStringLiteral("nav_") + screen);
    }

    void every_button_has_a_spoken_name() {
        // A user with a PIN is added as in the Enter and Space test, before the PIN button's name
        // is read.
        core::add_user("ann", "pw-12345", "Ann", "Viewer", "4321");
        Signed t;
        QCOMPARE(t.nav(QStringLiteral("payroll"))->accessibleName(), QStringLiteral("Staff & Payroll"));
        QCOMPARE(t.app.side->findChild<QWidget*>(QStringLiteral("sign_out"))->accessibleName(),
                 QStringLiteral("Sign out"));
        QVERIFY(t.figures_drawn());
        // The books hold no entries, so the cash tile reads a zero figure. figures_drawn is waited
        // on first, so the tile carries its final name.
        QCOMPARE(t.app.content->findChild<QWidget*>(QStringLiteral("tile_cash"))->accessibleName(),
                 QStringLiteral("Cash & bank: UGX 0"));
        t.app._sign_out();
        QCOMPARE(t.find<QWidget>(QStringLiteral("pin_unlock"))->accessibleName(), QStringLiteral("Unlock with PIN"));
        QCOMPARE(t.find<QWidget>(QStringLiteral("open_demo"))->accessibleName(),
                 QStringLiteral("Open demo company (sandbox — real data untouched)"));
        // Every flat button and entry anywhere in the window reads as words, never as a bare symbol.
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        // Every screen is opened in turn, and the buttons of the whole window are gathered again
        // after each switch.
        for (const QString& key : NAV_ORDER) {
            press(t.nav(key));
            QWidgetList buttons;
            for (auto* b : t.app.findChildren<finance::FlatButton*>()) buttons << b;
            for (auto* e : t.app.findChildren<finance::NavEntry*>()) buttons << e;
            for (QWidget* b : buttons) {
                // isLetterOrNumber is tested on the first UTF-16 unit. A name that starts with an
                // emoji starts with a surrogate, which is neither, so it fails.
                QVERIFY2(!b->accessibleName().isEmpty() && b->accessibleName().at(0).isLetterOrNumber(),
                         qPrintable(key + QStringLiteral(": ") + b->objectName()));
            }
        }
    }
};

// Builds main with a QApplication and runs every private slot of KeyboardTest. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
