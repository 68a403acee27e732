// The settings screen on real book files: the business settings and their save rules, the online group
// against a local HTTPS peer (saved settings, the services, the update check, the busy band, a restore),
// the roles, and the erase of recorded data from the danger zone.
#include <sqlite3.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <thread>

#include "core/core.h"
#include "finance/finance.h"
#include "finance/widgets/busy.h"
#include "finance/widgets/date_picker.h"
#include "tests/finance/support.h"
#include "tests/support/https_peer.h"

using namespace qtsupport;
using finance::SettingsScreen;

namespace {

// Drives the settings screen of the finance app on a fresh temporary book for each test. The
// OnSettings fixture signs in with a role and opens the screen, and tests change its fields or
// press its widgets by object name. They then check what was stored through core::get_setting, the
// messages recorded in shown, and row counts in the book. The online tests point online_server at
// the peer's url, queue a reply per method and path, and afterwards read back the requests it
// received. init makes a new TempBook and cleanup destroys it, so no stored setting or user
// outlives its test.
const QString ADMIN_PW = QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT);

// The table name is pasted into the SQL as it stands, so it must be a plain table name. count(*)
// always yields one row, which is why the result of q1 is dereferenced unchecked.
std::int64_t count(const std::string& table) {
    return (*core::q1("SELECT count(*) FROM " + table))[0].i64();
}

// Returns "<absent>" when no value is stored, so a key never written can be told apart from one
// saved as an empty string, e.g. payment_terms cleared to "" versus stock_in_books untouched after
// a refused save.
std::string setting(const char* key) {
    return core::get_setting(key).value_or("<absent>");
}

// Signed in with a role (the administrator for "Admin") and on the settings screen.
struct OnSettings : TestApp {
    // The name is seeded only when absent, so a name a test stored beforehand survives. Any role
    // other than Admin gets a new user named u_ plus the lowercased role ("Viewer" becomes
    // u_viewer), sharing one password, created in the current book just before signing in.
    explicit OnSettings(const QString& role = QStringLiteral("Admin")) {
        if (!core::get_setting("company_name")) core::set_setting("company_name", "Kato Farm");
        if (role == QLatin1String("Admin")) {
            sign_in(QStringLiteral("admin"), ADMIN_PW);
        } else {
            core::add_user("u_" + role.toLower().toStdString(), "pw-12345", "Someone", role.toStdString(),
                           "");
            sign_in(QStringLiteral("u_") + role.toLower(), QStringLiteral("pw-12345"));
        }
        // Opens the screen the way a user would, through the side bar's nav_settings button;
        // screen() then finds it.
        press(app.side->findChild<QWidget*>(QStringLiteral("nav_settings")));
    }
    // settings_screen takes a non-const App, hence the const_cast. It can return null when another
    // screen is showing, which the tests use to check that the settings screen stayed.
    SettingsScreen* screen() const { return finance::settings_screen(const_cast<finance::App&>(app)); }
    // Both field and online look up with at(), so a key the screen does not have throws
    // std::out_of_range instead of giving a null pointer.
    QLineEdit* field(const char* key) const { return screen()->_fields.at(QLatin1String(key)); }
    QLineEdit* online(const char* key) const { return screen()->_online.at(QLatin1String(key)); }
    // If the widget is missing, QVERIFY2 records a failure carrying the name and returns from
    // click, so press never receives null.
    void click(const char* name) const {
        auto* w = find<QWidget>(QLatin1String(name));
        QVERIFY2(w, name);
        press(w);
    }
    QString last(const char* kind) const {
        for (auto it = shown.rbegin(); it != shown.rend(); ++it)
            if (it->kind == QLatin1String(kind)) return it->text;
        return QStringLiteral("<none>");
    }
};

// Some recorded activity and lists: a capital entry, a customer, an item.
void some_activity() {
    // Uses the asset account with the lowest code as the cash account. The capital entry leaves
    // the journal non-empty, and the customer makes one contact, which the erase tests count.
    auto cash = (*core::q1("SELECT id FROM accounts WHERE type = 'Asset' ORDER BY code LIMIT 1"))[0].i64();
    core::record_capital("2026-03-01", 500000, cash);
    core::add_contact("Mukwano Traders", "Customer");
    core::add_item("Maize flour");
}

}  // namespace

// Each private slot is one test on its own book; book_ owns the temporary book file for the test
// now running.
class SettingsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;

  private slots:
    // Runs before every test: a new book first, then the credentials isolated for it.
    void init() {
        book_ = std::make_unique<TempBook>();
        testsupport::isolate_credentials();
    }
    // Runs after every test, isolating the credentials again before the book is destroyed.
    void cleanup() {
        testsupport::isolate_credentials();
        book_.reset();
    }

    void the_screen_shows_the_settings_with_their_defaults_and_the_book_file() {
        // Stored before OnSettings is built, because the screen reads the settings when it is
        // shown.
        core::set_setting("payment_terms", "30 days");
        OnSettings t;
        QVERIFY(t.screen());
        QCOMPARE(t.find<QLabel>(QStringLiteral("page_title"))->text(), QStringLiteral("⚙  Settings"));
        QCOMPARE(t.field("company_name")->text(), QStringLiteral("Kato Farm"));
        QCOMPARE(t.field("currency")->text(), QStringLiteral("UGX"));
        QCOMPARE(t.field("fy_start")->text(), QString::fromStdString(core::fy_start()));
        QCOMPARE(t.field("invoice_prefix")->text(), QStringLiteral("INV-"));
        QCOMPARE(t.field("invoice_footer")->text(), QStringLiteral("Thank you for your business."));
        QCOMPARE(t.field("payment_terms")->text(), QStringLiteral("30 days"));
        QCOMPARE(t.field("credit_note_prefix")->text(), QStringLiteral("CN-"));
        QCOMPARE(t.field("debit_note_prefix")->text(), QStringLiteral("DN-"));
        // Thirteen business fields in all; only some are checked by value here.
        QCOMPARE(t.screen()->_fields.size(), std::size_t(13));
        // The online token field echoes as a password, not in the clear.
        QCOMPARE(t.online("online_token")->echoMode(), QLineEdit::Password);
        QCOMPARE(t.find<QLabel>(QStringLiteral("data_path"))->text(),
                 QStringLiteral("Data is stored locally at:  ") + book_->book());
        // The financial-year start has the calendar button of every date field.
        t.click("fy_start_cal");
        QTRY_VERIFY(t.window<finance::DatePicker>());
    }

    void saving_applies_the_rules_of_each_field() {
        // These stored values are what the emptied fields below must keep after the save.
        core::set_setting("currency", "KES");
        core::set_setting("payment_terms", "30 days");
        core::set_setting("invoice_prefix", "KF-");
        core::set_setting("debit_note_prefix", "KD-");
        core::set_setting("fy_start", "2026-07-01");
        OnSettings t;
        // Surrounding spaces are trimmed on save, so "  Kato Farm Ltd  " is stored as "Kato Farm
        // Ltd".
        t.field("company_name")->setText(QStringLiteral("  Kato Farm Ltd  "));
        t.field("currency")->setText(QStringLiteral("   "));  // emptied: the stored one stays
        t.field("invoice_prefix")->setText(QString());        // the same
        t.field("fy_start")->setText(QString());              // the same
        t.field("payment_terms")->setText(QString());         // emptied: cleared
        t.field("tin")->setText(QStringLiteral(" 1000123456 "));
        t.field("invoice_footer")->setText(QString());
        t.field("credit_note_prefix")->setText(QStringLiteral(" CR/ "));
        t.field("debit_note_prefix")->setText(QString());  // emptied: the stored one stays
        t.click("save_settings");
        QCOMPARE(t.last("info"), QStringLiteral("Settings saved."));
        // A successful save leaves the settings screen for the dashboard.
        QVERIFY(t.app.content->findChild<finance::DashboardScreen*>());
        const struct {
            const char* key;
            std::string stored;
        } cases[] = {
            {"company_name", "Kato Farm Ltd"},
            {"currency", "KES"},
            {"invoice_prefix", "KF-"},
            {"fy_start", "2026-07-01"},
            {"payment_terms", ""},
            {"tin", "1000123456"},
            {"invoice_footer", ""},
            {"bank_name", ""},
            {"credit_note_prefix", "CR/"},
            {"debit_note_prefix", "KD-"},
        };
        // Every listed field is written by the save: bank_name, never typed into, is stored as "".
        // Currency, invoice prefix, fy_start and debit note prefix keep their stored value when
        // emptied, while payment terms and footer are cleared.
        for (const auto& c : cases) QVERIFY2(setting(c.key) == c.stored, c.key);
    }

    void an_emptied_business_name_brings_the_first_run_setup_back() {
        {
            OnSettings t;
            // Unlike currency, an emptied business name is saved as an empty string.
            t.field("company_name")->setText(QString());
            t.click("save_settings");
            QCOMPARE(setting("company_name"), std::string());
            // After signing out and back in, the empty name brings up FirstRunSetup; rejecting it
            // keeps the window from lingering into later tests.
            press(t.app.side->findChild<QWidget*>(QStringLiteral("sign_out")));
            t.sign_in(QStringLiteral("admin"), ADMIN_PW);
            QTRY_VERIFY(t.window<finance::FirstRunSetup>());
            t.window<finance::FirstRunSetup>()->reject();
        }
    }

    void a_financial_year_start_that_is_not_a_date_is_refused() {
        core::set_setting("fy_start", "2026-07-01");
        // Each is refused: a day February lacks, 31 June in day-first form, a word, month 13, and
        // digits without separators.
        const char* bad[] = {"2026-02-30", "31/06/2026", "July", "2026-13-01", "20260701"};
        for (const char* value : bad) {
            // A fresh screen for each value, so one refusal cannot leave state for the next.
            OnSettings t;
            // Changing the name too shows that the whole save is refused, not just the date.
            t.field("company_name")->setText(QStringLiteral("Other Name"));
            t.field("fy_start")->setText(QString::fromLatin1(value));
            t.click("save_settings");
            QVERIFY2(
                t.last("warning").startsWith(QStringLiteral("The financial year start must be a real date")),
                value);
            QCOMPARE(t.last("info"), QStringLiteral("<none>"));
            // Nothing at all was stored, and the screen stays with what was typed.
            QCOMPARE(setting("fy_start"), std::string("2026-07-01"));
            QCOMPARE(setting("company_name"), std::string("Kato Farm"));
            QVERIFY(t.screen());
            QCOMPARE(t.field("fy_start")->text(), QString::fromLatin1(value));
            // Refused beside the field too, naming it.
            auto* entry = static_cast<finance::DateEntry*>(t.field("fy_start"));
            QCOMPARE(entry->note()->text(), QStringLiteral("Financial year start: enter a date such as 05/07/2026."));
            QVERIFY(!entry->note()->isHidden());
        }
        {
            OnSettings t;
            // Spaces around an ISO date are trimmed, and core::fy_start reads the new value at
            // once.
            t.field("fy_start")->setText(QStringLiteral(" 2026-04-01 "));
            t.click("save_settings");
            QCOMPARE(setting("fy_start"), std::string("2026-04-01"));
            QCOMPARE(QString::fromStdString(core::fy_start()), QStringLiteral("2026-04-01"));
        }
        // Typed day first, it is stored as YYYY-MM-DD.
        OnSettings again;
        // Read day first with a two-digit year, so "1/7/26" is 1 July 2026.
        again.field("fy_start")->setText(QStringLiteral("1/7/26"));
        again.click("save_settings");
        QCOMPARE(setting("fy_start"), std::string("2026-07-01"));
    }

    void online_settings_are_stored_trimmed_and_the_server_without_trailing_slashes() {
        {
            OnSettings t;
            t.online("online_server")->setText(QStringLiteral("  https://books.example.net///  "));
            t.online("online_shop")->setText(QStringLiteral(" SME-7 "));
            // The enabled check box is stored as "1".
            t.screen()->_enabled->setChecked(true);
            t.click("save_online");
            QCOMPARE(t.last("info"), QStringLiteral("Online settings saved."));
            QCOMPARE(setting("online_server"), std::string("https://books.example.net"));
            QCOMPARE(setting("online_shop"), std::string("SME-7"));
            QCOMPARE(setting("online_enabled"), std::string("1"));
            // The screen stays, showing what was stored.
            QVERIFY(t.screen());
            QCOMPARE(t.online("online_server")->text(), QStringLiteral("https://books.example.net"));
        }
        // A new screen reads the enabled flag back from the stored settings.
        OnSettings again;
        QVERIFY(again.screen()->_enabled->isChecked());
    }

    void a_push_uses_the_saved_token_not_the_one_typed() {
        testsupport::HttpsPeer peer;
        // The peer answers POST /api/push with ok, and it records each request for inspection
        // below.
        peer.reply_json("POST", "/api/push", "{\"ok\": true}");
        core::set_setting("online_server", peer.url());
        core::set_setting("online_shop", "SME-7");
        core::set_setting("online_token", "tok-saved");
        core::online_config();  // settles where the token lives
        OnSettings t;
        // Typed but never saved, so the push must ignore both values and send the stored token and
        // shop.
        t.online("online_token")->setText(QStringLiteral("tok-typed"));
        t.online("online_shop")->setText(QStringLiteral("SME-typed"));
        t.click("push_online");
        QCOMPARE(t.last("info"), QStringLiteral("Dashboard updated."));
        auto got = peer.requests_to("/api/push");
        QCOMPARE(got.size(), std::size_t(1));
        // The push body is JSON carrying the token and shop; both must be the stored ones.
        auto body = core::json_parse(got[0].body);
        QCOMPARE(QString::fromStdString(body["token"].get<std::string>()), QStringLiteral("tok-saved"));
        QCOMPARE(QString::fromStdString(body["shop"].get<std::string>()), QStringLiteral("SME-7"));
        // The token is never shown in the clear in any message.
        for (const auto& s : t.shown) QVERIFY(!s.text.contains(QStringLiteral("tok-")));
    }

    void online_failures_come_as_warnings() {
        // With no shop and no token stored, every online action warns and none of them leaves the
        // screen.
        OnSettings t;  // no shop, no token
        const struct {
            const char* button;
            const char* message;
        } cases[] = {{"push_online", "Online not set up (shop/token missing)."},
                     {"cloud_backup", "Online not set up."},
                     {"cloud_restore", "Online not set up."}};
        for (const auto& c : cases) {
            t.click(c.button);
            QCOMPARE(t.last("warning"), QString::fromUtf8(c.message));
        }
        QVERIFY(t.screen());
    }

    void the_update_check_says_what_it_found() {
        testsupport::HttpsPeer peer;
        core::set_setting("online_server", peer.url());
        // The expected texts embed the running version, so the first case matches whatever version
        // is built.
        const QString current = QString::fromLatin1(core::APP_VERSION);
        const struct {
            std::string reply;
            const char* kind;
            QString text;
        } cases[] = {
            {"{\"version\": \"" + std::string(core::APP_VERSION) + "\"}", "info",
             QStringLiteral("You're on the latest version (v%1).").arg(current)},
            {"{\"version\": \"9.9\", \"notes\": \"Faster reports\"}", "info",
             QStringLiteral("Update available: v9.9 (you have v%1).\nFaster reports").arg(current)},
        };
        // A Viewer may check as well.
        OnSettings t(QStringLiteral("Viewer"));
        for (const auto& c : cases) {
            // The queued reply is replaced before each click, so each case sees only its own
            // reply.
            peer.reply_json("GET", "/api/version", c.reply);
            t.click("check_update");
            QCOMPARE(t.shown.back().kind, QString::fromLatin1(c.kind));
            QCOMPARE(t.shown.back().text, c.text);
        }
    }

    void an_unreachable_service_shows_the_transports_text() {
        int port;
        {
            // The peer is started and destroyed inside this block, so its port is known but
            // nothing listens on it any more and connections are refused.
            testsupport::HttpsPeer gone;
            port = gone.port();
        }
        core::set_setting("online_server", "https://127.0.0.1:" + std::to_string(port));
        // The transport's own error text, fetched straight from core, is the text the screen must
        // show after "Could not check: ".
        const std::string transport = core::check_update(2).error.value_or("");
        QVERIFY(!transport.empty());
        OnSettings t;
        t.click("check_update");
        QCOMPARE(t.shown.back().kind, QStringLiteral("warning"));
        // curl says how long the refused connection took ("after 0 ms"), which differs between the calls.
        const QRegularExpression took(QStringLiteral(" after \\d+ ms"));
        QCOMPARE(QString(t.shown.back().text).remove(took),
                 QStringLiteral("Could not check: ") + QString::fromStdString(transport).remove(took));
    }

    void a_slow_backup_shows_the_busy_band_and_then_its_result() {
        testsupport::HttpsPeer peer;
        // The handler holds the reply for 900 ms, long enough for the 300 ms timer to fire while
        // the backup is still running.
        peer.on("POST", "/api/backup", [](const testsupport::Request&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(900));
            return testsupport::Reply::json("{\"ok\": true}");
        });
        core::set_setting("online_server", peer.url());
        core::set_setting("online_shop", "SME-7");
        core::set_setting("online_token", "tok-saved");
        core::online_config();
        OnSettings t;
        QString band;
        int shown_during = -1;
        // The timer can fire only if events are processed during the backup. It captures the busy
        // band's text, if visible, and how many messages had been shown by then.
        QTimer::singleShot(300, [&] {
            if (auto* overlay = t.app.findChild<finance::BusyOverlay*>(); overlay && overlay->isVisible())
                band = overlay->text()->text();
            shown_during = static_cast<int>(t.shown.size());
        });
        const int before = static_cast<int>(t.shown.size());
        t.click("cloud_backup");
        // band stays empty unless the overlay was visible at 300 ms, so this also proves the band
        // was shown.
        QCOMPARE(band, QStringLiteral("⏳  Backing up to the cloud…"));
        // No message while the backup ran; its result after it.
        QCOMPARE(shown_during, before);
        QCOMPARE(t.last("info"), QStringLiteral("Backed up to cloud."));
        // The busy state is over once the result is shown.
        QVERIFY(!finance::busy());
        QCOMPARE(peer.requests_to("/api/backup").size(), std::size_t(1));
    }

    void a_restore_leaves_only_the_restart_message() {
        testsupport::HttpsPeer peer;
        // The backup: these books as they stand, under another name.
        core::set_setting("company_name", "Restored Farm");
        core::close_db();
        QFile file(book_->book());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The whole book file, base64-encoded, becomes db_b64 in the peer's reply to GET
        // /api/backup/latest.
        const QByteArray backup = file.readAll().toBase64();
        file.close();
        core::set_setting("company_name", "Kato Farm");
        peer.reply_json("GET", "/api/backup/latest",
                        "{\"ok\": true, \"db_b64\": \"" + backup.toStdString() + "\"}");
        core::set_setting("online_server", peer.url());
        core::set_setting("online_shop", "SME-7");
        core::set_setting("online_token", "tok-saved");
        core::online_config();
        OnSettings t;
        // Asked first: "No" leaves the books as they are and asks the service for nothing.
        auto* prompts = static_cast<FakePrompts*>(&t.app.prompts());
        prompts->answer = false;
        t.click("cloud_restore");
        QVERIFY(t.last("ask").startsWith(QStringLiteral("Replace all the books with the latest backup kept online?")));
        QVERIFY(peer.requests_to("/api/backup/latest").empty());
        QCOMPARE(setting("company_name"), std::string("Kato Farm"));
        QVERIFY(t.screen());
        // Declining makes no .before-restore copy of the book.
        QVERIFY(!QFile::exists(book_->book() + QStringLiteral(".before-restore")));
        prompts->answer = true;
        t.click("cloud_restore");
        QCOMPARE(t.last("info"), QStringLiteral("Restored from cloud. Please restart."));
        // The window offers no screen and no navigation, only the message and a way to close.
        QVERIFY(!t.app.side);
        QVERIFY(!t.app.content);
        QVERIFY(!t.app.user);
        QCOMPARE(t.app.centralWidget()->objectName(), QStringLiteral("restart_page"));
        QCOMPARE(t.find<QLabel>(QStringLiteral("restart_message"))->text(),
                 QStringLiteral("Restored from cloud. Please restart."));
        QVERIFY(!t.find<QWidget>(QStringLiteral("nav_settings")));
        // Accepting keeps the previous book beside the restored one, under the .before-restore
        // suffix.
        QVERIFY(QFile::exists(book_->book() + QStringLiteral(".before-restore")));
        // The file in place is the restored one.
        QCOMPARE(setting("company_name"), std::string("Restored Farm"));
        // The restart page's close button hides the main window.
        t.click("close_program");
        QVERIFY(!t.app.isVisible());
    }

    void the_roles_see_what_they_may_use() {
        // Buttons that change stored data: present for Admin and Accountant, absent for a Viewer.
        const QStringList changing = {QStringLiteral("save_settings"), QStringLiteral("save_online"),
                                      QStringLiteral("push_online"), QStringLiteral("cloud_backup")};
        // The cloud restore replaces all the books: an Admin's only.
        const struct {
            const char* role;
            bool changes, danger;
        } cases[] = {{"Admin", true, true}, {"Accountant", true, false}, {"Viewer", false, false}};
        for (const auto& c : cases) {
            // All roles share one book here, so each role's user is added once; signing out at the
            // end of each case lets the next sign in.
            OnSettings t(QString::fromLatin1(c.role));
            QVERIFY2(t.screen(), c.role);
            for (const QString& name : changing)
                QVERIFY2(bool(t.find<QWidget>(name)) == c.changes,
                         qPrintable(name + QLatin1Char(' ') + c.role));
            QVERIFY2(t.find<QWidget>(QStringLiteral("check_update")), c.role);
            QVERIFY2(bool(t.find<QWidget>(QStringLiteral("cloud_restore"))) == c.danger, c.role);
            QVERIFY2(bool(t.find<QWidget>(QStringLiteral("danger_zone"))) == c.danger, c.role);
            QVERIFY2(bool(t.find<QWidget>(QStringLiteral("erase_data"))) == c.danger, c.role);
            // Closing the books is offered to an Admin only.
            QVERIFY2(bool(t.find<QWidget>(QStringLiteral("books_closed_up_to"))) == c.danger, c.role);
            // _closed is null on the screen of anyone but an Admin.
            QVERIFY2(bool(t.screen()->_closed) == c.danger, c.role);
            // For a Viewer the business fields are shown but read-only.
            QVERIFY2(t.field("company_name")->isReadOnly() == !c.changes, c.role);
            // The erase is shut to anyone but an Admin however it is reached.
            if (!c.danger) QVERIFY(!t.app._erase_data());
            press(t.app.side->findChild<QWidget*>(QStringLiteral("sign_out")));
        }
    }

    void an_admin_closes_the_books_and_money_in_dated_before_is_refused_in_the_dialog() {
        OnSettings t;
        auto* closed = t.find<QLineEdit>(QStringLiteral("books_closed_up_to"));
        QVERIFY(closed);
        QCOMPARE(closed->text(), QString());
        // Typed day first; stored as 2026-02-28.
        closed->setText(QStringLiteral("28/02/2026"));
        t.click("save_settings");
        QCOMPARE(t.last("info"), QStringLiteral("Settings saved."));
        QCOMPARE(setting("books_closed_up_to"), std::string("2026-02-28"));
        // The change is audited with the user and the before and after values, "open" standing for
        // no closing date.
        auto audit =
            core::q1("SELECT username, details FROM audit_log WHERE action = 'Set books closed up to'");
        QVERIFY(audit);
        QCOMPARE((*audit)[0].str(), std::string("admin"));
        QCOMPARE((*audit)[1].str(), std::string("from open to 2026-02-28"));

        // Money in dated 20 February falls before the closing date, so the income dialog refuses
        // the save.
        press(t.app.side->findChild<QWidget*>(QStringLiteral("nav_transactions")));
        press(t.find<QWidget>(QStringLiteral("income")));
        auto* d = t.window<finance::FormDialog>();
        QVERIFY(d);
        type(d, "date", QStringLiteral("20/02/2026"));
        type(d, "amount", QStringLiteral("5000"));
        save(d);
        QCOMPARE(d->error_line()->text(),
                 QStringLiteral("The books are closed up to 2026-02-28. Choose a later date."));
        // The dialog stays open with its error line shown, and nothing reaches the journal.
        QVERIFY(d->isVisible());
        QCOMPARE(count("journal"), 0);
    }

    void keeping_stock_value_in_the_books_is_saved_with_the_settings() {
        // Worked value: Maize 1000.25 × 40 = 40,010 and Beans 90,000 × 3 = 270,000, together
        // 310,010.
        core::add_item("Maize", "kg", 1000.25, 0, 40, 0);
        core::add_item("Beans", "bag", 90000, 0, 3, 0);
        const double total = core::stock_valuation().total;  // 40,010 + 270,000
        QCOMPARE(total, 310010.0);
        // The stock value is expected in the balance of the account with code 1200.
        auto inventory = [] { return core::account_balance(core::account_by_code("1200")->id); };
        {
            // In closed books the opening entry cannot be dated today: nothing is saved.
            core::set_books_closed_up_to("2026-03-31", core::SignedInUser{"admin", "Administrator", "Admin"});
            OnSettings t;
            auto* kept = t.find<QCheckBox>(QStringLiteral("stock_in_books"));
            QVERIFY(kept);
            QCOMPARE(kept->text(), QStringLiteral("Keep stock value in the books"));
            QVERIFY(!kept->isChecked());
            press(kept);
            QVERIFY(kept->isChecked());
            t.field("phone")->setText(QStringLiteral("0772 000000"));
            // The refusal covers the whole save: neither stock_in_books nor the phone number is
            // stored, and no journal entry is posted.
            t.click("save_settings");
            QCOMPARE(t.last("warning"),
                     QStringLiteral("The books are closed up to 2026-03-31. Choose a later date. Nothing was saved."));
            QCOMPARE(setting("stock_in_books"), std::string("<absent>"));
            QCOMPARE(setting("phone"), std::string("<absent>"));
            QCOMPARE(count("journal"), 0);
            // Clearing the closing date on the screen lets the same save go through and post the
            // single opening entry.
            t.screen()->_closed->setText(QString());
            t.click("save_settings");
            QCOMPARE(t.last("info"), QStringLiteral("Settings saved."));
        }
        QCOMPARE(setting("stock_in_books"), std::string("1"));
        QCOMPARE(count("journal"), 1);
        QCOMPARE(inventory(), total);
        // The newest audit row is the one for keeping stock value.
        QCOMPARE(core::audit_log(1).at(0).action, std::string("Kept stock value in the books"));
        {
            // Shown as stored; switched off, nothing posts.
            OnSettings t(QStringLiteral("Accountant"));
            auto* kept = t.find<QCheckBox>(QStringLiteral("stock_in_books"));
            QVERIFY(kept->isChecked());
            QVERIFY(kept->isEnabled());
            press(kept);
            t.click("save_settings");
            QCOMPARE(t.last("info"), QStringLiteral("Settings saved."));
        }
        QCOMPARE(setting("stock_in_books"), std::string("0"));
        QCOMPARE(count("journal"), 1);
        OnSettings viewer(QStringLiteral("Viewer"));
        // A Viewer sees the check box but cannot change it.
        QVERIFY(!viewer.find<QCheckBox>(QStringLiteral("stock_in_books"))->isEnabled());
    }

    void the_long_screen_scrolls() {
        OnSettings t;
        // 600 pixels is shorter than the screen's content, so the vertical scroll bar gets a range
        // above zero.
        t.app.resize(1024, 600);
        t.app.show();
        QApplication::processEvents();
        auto* scroll = t.screen()->_scroll;
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        // The content is no wider than the viewport, so nothing scrolls sideways.
        QVERIFY(scroll->widget()->width() <= scroll->viewport()->width());
    }

    // ---- the erase of recorded data ----

    void a_wrong_word_erases_nothing() {
        some_activity();
        OnSettings t;
        t.click("erase_data");
        auto* w = t.window<finance::EraseWindow>();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Erase recorded data"));
        // Keeping the lists is the default choice in the erase window.
        QVERIFY(w->_keep->isChecked());
        const auto journal = count("journal");
        // Empty, blank, a longer word, a phrase and another word are all refused with the same
        // text, and the window stays open.
        for (const char* word : {"", "   ", "ERASED", "please erase", "delete"}) {
            w->_confirm->setText(QString::fromLatin1(word));
            press(w->findChild<QWidget*>(QStringLiteral("erase_now")));
            QCOMPARE(w->_error->text(), QStringLiteral("Please type ERASE to confirm."));
            QVERIFY(w->isVisible());
        }
        QCOMPARE(count("journal"), journal);
        QVERIFY(journal > 0);
        // No refused attempt made a before-erase safety copy.
        QVERIFY(!QDir(book_->dir()).entryList({QStringLiteral("before-erase-*")}).size());
        // Cancel closes the window and leaves the journal as it was.
        press(w->findChild<QWidget*>(QStringLiteral("cancel")));
        QVERIFY(!t.window<finance::EraseWindow>());
        QCOMPARE(count("journal"), journal);
    }

    void erase_in_lower_case_names_the_safety_copy_and_shows_the_dashboard() {
        const struct {
            bool blank;
            std::int64_t contacts_after;
            const char* details;
        } cases[] = {{false, 1, "keep_masters=True"}, {true, 0, "keep_masters=False"}};
        for (const auto& c : cases) {
            // The old book is destroyed before the new one is made, so each case starts on an
            // empty book directory.
            book_.reset();
            book_ = std::make_unique<TempBook>();
            testsupport::isolate_credentials();
            const TempBook& fresh = *book_;
            some_activity();
            OnSettings t;
            t.click("erase_data");
            auto* w = t.window<finance::EraseWindow>();
            QVERIFY(w);
            if (c.blank) w->_blank->setChecked(true);
            // Spaces around the word and lower case are accepted.
            w->_confirm->setText(QStringLiteral("  erase "));
            press(w->findChild<QWidget*>(QStringLiteral("erase_now")));
            QTRY_VERIFY(!t.window<finance::EraseWindow>());
            // Exactly one .db safety copy lies in the book's directory, and the message names its
            // full path.
            const QStringList copies = QDir(fresh.dir()).entryList({QStringLiteral("before-erase-*.db")});
            QCOMPARE(copies.size(), 1);
            const QString copy = QDir(fresh.dir()).filePath(copies.front());
            QCOMPARE(
                t.last("info"),
                QStringLiteral("Recorded data erased — you can now go live.\n\nSafety backup saved at:\n") +
                    copy);
            QVERIFY(t.app.content->findChild<finance::DashboardScreen*>());
            QCOMPARE(count("journal"), 0);
            QCOMPARE(count("contacts"), c.contacts_after);
            // The oldest remaining audit row is the erase itself, made by admin.
            auto audit = core::q1("SELECT action, details, username FROM audit_log ORDER BY id LIMIT 1");
            QCOMPARE(QString::fromStdString((*audit)[0].str()), QStringLiteral("Erased data"));
            QCOMPARE(QString::fromStdString((*audit)[1].str()), QString::fromLatin1(c.details));
            QCOMPARE(QString::fromStdString((*audit)[2].str()), QStringLiteral("admin"));
        }
    }

    void a_failed_erase_shows_the_engines_message_and_keeps_the_books() {
        some_activity();
        OnSettings t;
        // The books refuse to open with a trigger they did not make: it is added while they are open.
        core::ex(
            "CREATE TRIGGER keep_journal BEFORE DELETE ON journal BEGIN SELECT RAISE(ABORT, 'journal is "
            "held'); END");
        // Counted before the attempt, so the unchanged counts prove that the failed erase kept
        // every row.
        const auto journal = count("journal"), contacts = count("contacts");
        t.click("erase_data");
        auto* w = t.window<finance::EraseWindow>();
        w->_blank->setChecked(true);
        w->_confirm->setText(QStringLiteral("ERASE"));
        press(w->findChild<QWidget*>(QStringLiteral("erase_now")));
        QVERIFY(t.window<finance::EraseWindow>());
        // The engine's message is shown as it stands in the window, which stays open; no success
        // message appears.
        QCOMPARE(w->_error->text(), QStringLiteral("journal is held"));
        QCOMPARE(t.last("info"), QStringLiteral("<none>"));
        QCOMPARE(count("journal"), journal);
        QCOMPARE(count("contacts"), contacts);
        QVERIFY(t.screen());
        // Dropped before the book closes, since the books refuse to open with a trigger they did
        // not make.
        core::ex("DROP TRIGGER keep_journal");
    }
};

// QTEST_MAIN builds the application and runs every private slot, each between init and cleanup.
// The moc include is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
