// The EFRIS screen: the queue with statuses and fiscal numbers, the batch export, submission to a real
// local HTTPS endpoint while the window shows it is busy, fiscal numbers entered by hand and the settings,
// on a real book file.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/core.h"
#include "finance/finance.h"
#include "tests/finance/support.h"
#include "tests/support/https_peer.h"

using namespace qtsupport;
using finance::FormDialog;

namespace {

// Exercises the EFRIS screen on a TempBook. Invoices are made with core calls, OnEfris signs in
// and opens the screen, and assertions read both the screen's queue (rows) and the efris_queue
// table directly (book_rows, queue_dump). Submission goes to an HttpsPeer started within the test,
// whose URL and token configure stores in settings before the screen opens. The peer's handlers
// run off the test thread, so any state they share is atomic. Messages the app shows are captured
// through FakePrompts and read back with said. ADMIN_PW is the build's default administrator
// password.
const QString ADMIN_PW = QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT);
// The exact warning expected whenever the URL or the token is missing.
const QString NOT_CONFIGURED = QStringLiteral(
    "EFRIS API not configured. Enter your URA integration URL and token in Settings, or use 'Export for "
    "EFRIS' "
    "with a licensed integrator.");
// Tests follow this value into the request body and check it never appears in messages, in
// displayed text or in the book file.
constexpr const char* TOKEN = "tok-9f3a-secret";

// A user signed in on the EFRIS screen.
struct OnEfris : TestApp {
    // FakePrompts is installed before sign-in, so every message afterwards is captured; pressing
    // the navigation entry then opens the screen.
    explicit OnEfris(const QString& username = QStringLiteral("admin"), const QString& password = ADMIN_PW) {
        app.set_prompts(std::make_unique<FakePrompts>(&shown, &texts));
        sign_in(username, password);
        press(app.side->findChild<QWidget*>(QStringLiteral("nav_efris")));
    }
    finance::EfrisScreen* screen() const { return app.content->findChild<finance::EfrisScreen*>(); }
    QWidget* button(const char* name) const { return app.content->findChild<QWidget*>(QLatin1String(name)); }
    // Looks up the screen's settings edit by its setting key.
    QLineEdit* field(const char* key) const { return screen()->_settings.at(QLatin1String(key)); }
    QStringList rows() const {
        // Each row reads number|date|buyer|gross|status|fiscal number, newest invoice first.
        return qtsupport::rows(screen()->_queue);
    }
    // mark acts on the current item set here.
    void select(int row) const { screen()->_queue->setCurrentItem(screen()->_queue->topLevelItem(row)); }
};

// An empty buyer creates no contact, and such an invoice shows as Walk-in. The gross shown is net
// plus VAT, so 1000 + 180 appears as 1,180. Invoice numbers follow creation order.
std::int64_t invoice(double net, double vat, const char* buyer, const char* date) {
    std::optional<std::int64_t> contact;
    if (*buyer) contact = core::add_contact(buyer);
    return core::create_invoice(date, contact, net, core::account_by_code("4010")->id, vat, "",
                                core::next_invoice_number());
}

// Two invoices, the newer first on the screen.
void two_invoices() {
    invoice(1000, 180, "Mukwano Traders", "2026-03-10");
    invoice(250000, 0, "", "2026-03-12");
}

// The whole queue as text, for "nothing changed" comparisons.
std::string queue_dump() {
    // Every column of every row, with NULL kept distinct from an empty string, so any change to
    // the queue shows.
    std::string out;
    for (const auto& r : core::q("SELECT * FROM efris_queue ORDER BY id")) {
        for (std::size_t i = 0; i < r.size(); ++i)
            out += (r[i].is_null() ? std::string("NULL") : r[i].str()) + "|";
        out += "\n";
    }
    return out;
}

// Rows in id order, oldest first: the reverse of the screen's order.
QStringList book_rows() {
    QStringList out;
    for (const auto& r :
         core::q("SELECT invoice_no, status, fiscal_no, verification_code FROM efris_queue ORDER BY id"))
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(QString::fromStdString(r[0].str()), QString::fromStdString(r[1].str()),
                        r[2].is_null() ? QStringLiteral("NULL") : QString::fromStdString(r[2].str()),
                        r[3].is_null() ? QStringLiteral("NULL") : QString::fromStdString(r[3].str()));
    return out;
}

// The endpoint and token as older books hold them; the engine reads them there with or without a keyring.
void configure(const std::string& url, const std::string& token = TOKEN) {
    // Empty strings are stored as given; the data rows rely on this to leave out the URL or the
    // token.
    core::set_setting("efris_api_url", url);
    core::set_setting("efris_api_token", token);
}

std::string invoice_no_of(const testsupport::Request& r) {
    // Reads the invoice number from the request JSON, so each reply can be tagged with the invoice
    // it answers.
    return core::json_parse(r.body)["invoice"]["basicInformation"]["invoiceNo"].get<std::string>();
}

}  // namespace

class EfrisTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;

  private slots:
    // Every test gets a fresh book and isolated credentials.
    void init() {
        book_ = std::make_unique<TempBook>();
        testsupport::isolate_credentials();
    }
    void cleanup() { book_.reset(); }

    // Fresh invoices are Pending with a dash for the fiscal number, and an administrator sees all
    // four action buttons.
    void the_queue_shows_every_invoice_newest_first() {
        two_invoices();
        OnEfris t;
        QCOMPARE(t.rows(), (QStringList{"INV-0002|2026-03-12|Walk-in|250,000|Pending|—",
                                        "INV-0001|2026-03-10|Mukwano Traders|1,180|Pending|—"}));
        for (const char* name : {"export", "submit", "mark", "save_settings"}) QVERIFY2(t.button(name), name);
    }

    void export_writes_the_batch_then_has_nothing_pending() {
        two_invoices();
        OnEfris t;
        press(t.button("export"));
        // The batch file goes into the book's folder and is named after the current day.
        const QString file = QDir(book_->dir()).filePath(QStringLiteral("EFRIS_batch_2026-03-15.json"));
        QCOMPARE(t.said(),
                 QStringList{QStringLiteral("info: Exported 2 invoice(s) for EFRIS.\n\nFile:\n") + file});
        QVERIFY(QFile::exists(file));
        QCOMPARE(t.rows(), (QStringList{"INV-0002|2026-03-12|Walk-in|250,000|Exported|—",
                                        "INV-0001|2026-03-10|Mukwano Traders|1,180|Exported|—"}));
        QCOMPARE(book_rows(), (QStringList{"INV-0001|Exported|NULL|NULL", "INV-0002|Exported|NULL|NULL"}));

        // Again: nothing pending, no file line, the list as it was.
        const QStringList before = t.rows();
        press(t.button("export"));
        QCOMPARE(t.said(),
                 QStringList{"info: Nothing pending — every invoice is already exported/submitted."});
        QCOMPARE(t.rows(), before);
    }

    // An empty queue gives the same message and writes no file.
    void export_with_an_empty_queue_names_no_file() {
        OnEfris t;
        press(t.button("export"));
        QCOMPARE(t.said(),
                 QStringList{"info: Nothing pending — every invoice is already exported/submitted."});
        QVERIFY(t.rows().isEmpty());
        QVERIFY(!QFile::exists(QDir(book_->dir()).filePath(QStringLiteral("EFRIS_batch_2026-03-15.json"))));
    }

    // Each row leaves the URL, the token or both empty.
    void submission_without_url_or_token_warns_and_sends_nothing_data() {
        QTest::addColumn<bool>("url");
        QTest::addColumn<QString>("token");
        QTest::newRow("no URL") << false << QString::fromLatin1(TOKEN);
        QTest::newRow("no token") << true << QString();
        QTest::newRow("neither") << false << QString();
    }
    // The peer would answer successfully, so any request sent would appear in requests(); the
    // queue and the screen must stay as they were.
    void submission_without_url_or_token_warns_and_sends_nothing() {
        QFETCH(bool, url);
        QFETCH(QString, token);
        testsupport::HttpsPeer peer;
        peer.reply_json("POST", "/invoice", R"({"ok": true, "fiscal_no": "FN-1"})");
        two_invoices();
        configure(url ? peer.url() : std::string(), token.toStdString());
        const std::string before = queue_dump();
        OnEfris t;
        const QStringList rows = t.rows();
        press(t.button("submit"));
        QCOMPARE(t.said(), QStringList{QStringLiteral("warning: ") + NOT_CONFIGURED});
        QCOMPARE(queue_dump(), before);
        QCOMPARE(t.rows(), rows);
        QVERIFY(peer.requests().empty());
    }

    // Each reply takes 400 ms, so the timer at 200 ms lands inside the first request. It can only
    // fire if the window keeps handling events while it submits.
    void a_submission_shows_it_is_busy_then_the_fiscal_numbers() {
        testsupport::HttpsPeer peer;
        // Each reply takes a while, as a real endpoint's would.
        peer.on("POST", "/invoice", [](const testsupport::Request& r) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            return testsupport::Reply::json(R"({"ok": true, "fiscal_no": "FN-)" + invoice_no_of(r) +
                                            R"(", "verification_code": "VC-)" + invoice_no_of(r) + R"("})");
        });
        two_invoices();
        configure(peer.url());
        OnEfris t;

        // These are filled in by the timer and checked once press returns.
        QString band, cur_after_press;
        bool covers = false;
        QTimer::singleShot(200, [&] {
            if (auto* overlay = t.app.findChild<finance::BusyOverlay*>()) {
                band = overlay->text()->text();
                covers = overlay->isVisible() && overlay->geometry() == t.app.rect();
                // A command given meanwhile comes to nothing.
                press(t.app.side->findChild<QWidget*>(QStringLiteral("nav_stock")));
                QApplication::processEvents();
                // The page key recorded after the ignored navigation press.
                cur_after_press = t.app._cur.value_or(QString());
            }
        });
        press(t.button("submit"));

        QCOMPARE(band, QStringLiteral("⏳  Submitting invoices to EFRIS…"));
        QVERIFY(covers);
        // Once submission ends, the overlay is removed.
        QVERIFY(!t.app.findChild<finance::BusyOverlay*>());
        QCOMPARE(t.said(), QStringList{"info: Submitted 2 invoice(s) to EFRIS."});
        QCOMPARE(cur_after_press, QStringLiteral("efris"));
        QVERIFY(!t.app.content->findChild<finance::StockScreen*>());
        // Fiscal and verification codes echo each invoice number, which proves each reply was
        // stored against the invoice it answered.
        QCOMPARE(book_rows(), (QStringList{"INV-0001|Submitted|FN-INV-0001|VC-INV-0001",
                                           "INV-0002|Submitted|FN-INV-0002|VC-INV-0002"}));
        QCOMPARE(t.rows(), (QStringList{"INV-0002|2026-03-12|Walk-in|250,000|Submitted|FN-INV-0002",
                                        "INV-0001|2026-03-10|Mukwano Traders|1,180|Submitted|FN-INV-0001"}));
        // The token went to the endpoint and nowhere the user sees.
        QCOMPARE(core::json_parse(peer.requests()[0].body)["token"].get<std::string>(), std::string(TOKEN));
    }

    // fails_from is the 1-based number of the first request that fails.
    void a_failed_submission_warns_and_keeps_what_was_accepted_data() {
        QTest::addColumn<int>("fails_from");  // the first request that fails
        QTest::addColumn<QStringList>("book");
        QTest::newRow("first") << 1
                               << QStringList{"INV-0001|Pending|NULL|NULL", "INV-0002|Pending|NULL|NULL"};
        QTest::newRow("second") << 2 << QStringList{"INV-0001|Pending|NULL|NULL", "INV-0002|Submitted|FN-9|"};
    }
    void a_failed_submission_warns_and_keeps_what_was_accepted() {
        QFETCH(int, fails_from);
        QFETCH(QStringList, book);
        testsupport::HttpsPeer peer;
        // The handler runs on the peer's thread, hence atomic.
        std::atomic<int> calls{0};
        peer.on("POST", "/invoice", [&](const testsupport::Request&) {
            return ++calls >= fails_from ? testsupport::Reply::status_only(500)
                                         : testsupport::Reply::json(R"({"ok": true, "fiscal_no": "FN-9"})");
        });
        two_invoices();
        configure(peer.url());
        OnEfris t;
        press(t.button("submit"));
        const QStringList said = t.said();
        // One warning, counting fails_from − 1 accepted invoices and never quoting the token.
        QCOMPARE(said.size(), 1);
        QVERIFY2(
            said[0].startsWith(QStringLiteral("warning: Submitted %1, then failed: ").arg(fails_from - 1)),
            qPrintable(said[0]));
        QVERIFY(!said[0].contains(QLatin1String(TOKEN)));
        // With fails_from 2, INV-0002, the newest, was sent first and kept; a reply without
        // verification_code stores an empty string, not NULL.
        QCOMPARE(book_rows(), book);
        // The screen was drawn anew: the accepted row shows so.
        QCOMPARE(t.rows()[0].section(QLatin1Char('|'), 4),
                 fails_from == 2 ? QStringLiteral("Submitted|FN-9") : QStringLiteral("Pending|—"));
    }

    // Marking needs a selected row, then a non-empty fiscal number.
    void marking_needs_a_selected_row_and_a_fiscal_number() {
        two_invoices();
        OnEfris t;
        press(t.button("mark"));
        QCOMPARE(t.said(), QStringList{"info: Select an invoice in the queue first."});
        QVERIFY(!t.window<FormDialog>());

        // Row 1 is the older invoice, since the screen lists newest first.
        t.select(1);  // INV-0001
        press(t.button("mark"));
        auto* d = t.window<FormDialog>();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Mark fiscalised (from EFRIS/EFD)"));
        const std::string before = queue_dump();
        // Saving with no fiscal number shows an error line, keeps the dialog open and writes
        // nothing.
        save(d);
        QCOMPARE(d->error_line()->text(), QStringLiteral("Enter the fiscal number."));
        QCOMPARE(queue_dump(), before);
        QVERIFY(d->isVisible());

        // Surrounding spaces are trimmed before storing.
        qobject_cast<QLineEdit*>(d->input(QStringLiteral("fiscal")))->setText(QStringLiteral("  3210045 "));
        qobject_cast<QLineEdit*>(d->input(QStringLiteral("code")))->setText(QStringLiteral("AB12"));
        save(d);
        QTRY_VERIFY(!t.window<FormDialog>());
        QCOMPARE(book_rows(),
                 (QStringList{"INV-0001|Fiscalised|3210045|AB12", "INV-0002|Pending|NULL|NULL"}));
        QCOMPARE(t.rows(), (QStringList{"INV-0002|2026-03-12|Walk-in|250,000|Pending|—",
                                        "INV-0001|2026-03-10|Mukwano Traders|1,180|Fiscalised|3210045"}));
        QVERIFY(t.said().isEmpty());
    }

    // Values are trimmed when stored. A cleared TIN is stored as an empty string rather than
    // removed, so the business TIN no longer fills in for it.
    void settings_are_stored_trimmed_and_an_emptied_tin_stays_empty() {
        core::set_setting("tin", "1000111222");
        OnEfris t;
        // The business TIN stands in while no seller TIN was saved.
        QCOMPARE(t.field("efris_tin")->text(), QStringLiteral("1000111222"));
        t.field("efris_tin")->clear();
        t.field("efris_device_no")->setText(QStringLiteral("  TCS-7781 "));
        t.field("efris_api_url")->setText(QStringLiteral(" https://efris.example.ug/api "));
        press(t.button("save_settings"));
        QCOMPARE(t.said(), QStringList{"info: EFRIS settings saved."});
        QCOMPARE(core::get_setting("efris_tin"), std::optional<std::string>(""));
        QCOMPARE(core::get_setting("efris_device_no"), std::optional<std::string>("TCS-7781"));
        QCOMPARE(core::get_setting("efris_api_url"),
                 std::optional<std::string>("https://efris.example.ug/api"));
        // The config reads the stored empty TIN, and no token was ever saved.
        const core::EfrisConfig cfg = core::efris_config();
        QCOMPARE(cfg.tin, std::string());
        QCOMPARE(cfg.api_token, std::string());
        // Saving leaves the screen as it is; drawn anew it shows what was stored.
        QCOMPARE(t.field("efris_device_no")->text(), QStringLiteral("  TCS-7781 "));
        press(t.app.side->findChild<QWidget*>(QStringLiteral("nav_efris")));
        QCOMPARE(t.field("efris_tin")->text(), QString());
        // The redrawn screen shows the trimmed stored value.
        QCOMPARE(t.field("efris_device_no")->text(), QStringLiteral("TCS-7781"));
    }

    // The token field is masked, and the token is kept out of the book's settings and file.
    void the_token_is_kept_as_a_secret_and_never_shown() {
        OnEfris t;
        QLineEdit* token = t.field("efris_api_token");
        QCOMPARE(token->echoMode(), QLineEdit::Password);
        token->setText(QStringLiteral(" %1 ").arg(QLatin1String(TOKEN)));
        QVERIFY(!token->displayText().contains(QLatin1String(TOKEN)));
        t.field("efris_device_no")->setText(QStringLiteral("TCS-1"));
        press(t.button("save_settings"));
        const QStringList said = t.said();
        QCOMPARE(said.size(), 1);
        QVERIFY(!said[0].contains(QLatin1String(TOKEN)));
        // Never in the book file, whether or not a secret service takes it.
        QCOMPARE(core::get_setting("efris_api_token"), std::nullopt);
        QCOMPARE(core::get_setting("efris_device_no"), std::optional<std::string>("TCS-1"));
        QFile file(book_->book());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(TOKEN));
        // With a keyring the token is stored there and read back, masked; without one, a warning
        // says the token was not saved and the config has none.
        if (testsupport::test_keyring_available()) {
            QCOMPARE(said[0], QStringLiteral("info: EFRIS settings saved."));
            QCOMPARE(core::load_secret("efris_api_token"), std::optional<std::string>(TOKEN));
            QCOMPARE(core::efris_config().api_token, std::string(TOKEN));
            // Drawn anew, the field holds the token masked.
            press(t.app.side->findChild<QWidget*>(QStringLiteral("nav_efris")));
            QCOMPARE(t.field("efris_api_token")->text(), QLatin1String(TOKEN));
            QCOMPARE(t.field("efris_api_token")->echoMode(), QLineEdit::Password);
        } else {
            QVERIFY2(
                said[0].startsWith(QStringLiteral("warning: The Seller TIN, device number and API URL are "
                                                  "saved, but the API token is not.")),
                qPrintable(said[0]));
            QCOMPARE(core::efris_config().api_token, std::string());
        }
    }

    // A user with role Viewer sees the queue and the stored settings, but gets no action buttons
    // and only read-only fields.
    void a_viewer_reads_the_queue_only() {
        core::add_user("vera", "pw-12345", "Vera", "Viewer", "");
        two_invoices();
        core::set_setting("efris_device_no", "TCS-7781");
        OnEfris t(QStringLiteral("vera"), QStringLiteral("pw-12345"));
        QCOMPARE(t.app.user_role, QStringLiteral("Viewer"));
        for (const char* name : {"export", "submit", "mark", "save_settings"})
            QVERIFY2(!t.button(name), name);
        QCOMPARE(t.rows().size(), 2);
        QCOMPARE(t.field("efris_device_no")->text(), QStringLiteral("TCS-7781"));
        for (const char* key : {"efris_tin", "efris_device_no", "efris_api_url", "efris_api_token"})
            QVERIFY2(t.field(key)->isReadOnly(), key);
    }
};

// Creates the application and runs each private slot as a test function.
QTEST_MAIN(EfrisTest)
#include "efris_test.moc"
