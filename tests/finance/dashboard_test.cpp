// The dashboard: its six tiles and the recent transactions, on a new book and on the demo company.
#include <QLabel>
#include <QTest>

#include "core/core.h"
#include "finance/finance.h"
#include "tests/finance/support.h"

using namespace qtsupport;

namespace {

// Drives the finance App through TestApp on a temporary book and reads the dashboard back as plain
// text, so each test compares whole lists of strings. tile_values collects the six tile labels in
// TILES order, recent_rows flattens the recent list into pipe-joined rows, and title reads the
// page heading. Each test first builds its book with core calls, then signs in. It then waits on
// figures_drawn, because the frame appears at once and a worker fills in the figures afterwards.
// ADMIN_PW is the build's default administrator password.
const QString ADMIN_PW = QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT);
// The order here fixes each tile's position in the compared lists; index 3 is the profit tile.
const char* const TILES[] = {"cash", "income", "expense", "profit", "receivable", "payable"};

// A missing tile yields "(absent)" in its slot, so a failed comparison shows which tile is gone. A
// tile that is present must hold a child label named "value", or the lookup dereferences null.
QStringList tile_values(finance::App& app) {
    QStringList out;
    for (const char* key : TILES) {
        auto* tile = app.content->findChild<QWidget*>(QStringLiteral("tile_%1").arg(QLatin1String(key)));
        out << (tile ? tile->findChild<QLabel*>(QStringLiteral("value"))->text() : QStringLiteral("(absent)"));
    }
    return out;
}

// With no DashboardScreen the result is a single marker row, so it cannot pass for an empty recent
// list. Columns 0 to 3 join as date|description|type|amount, as the expectations below show.
QStringList recent_rows(finance::App& app) {
    QStringList out;
    auto* s = app.content->findChild<finance::DashboardScreen*>();
    if (!s) return {QStringLiteral("(no dashboard)")};
    for (int i = 0; i < s->recent->topLevelItemCount(); ++i) {
        auto* item = s->recent->topLevelItem(i);
        out << QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}.join(QLatin1Char('|'));
    }
    return out;
}

// Assumes the page_title label exists; it is dereferenced without a check.
QString title(finance::App& app) {
    return app.content->findChild<QLabel*>(QStringLiteral("page_title"))->text();
}

}  // namespace

class DashboardTest : public QObject {
    Q_OBJECT

  private slots:
    // On a book with no postings, every tile reads "UGX 0" rather than staying blank, and the
    // subtitle states the year-to-date span.
    void new_book_shows_zero_everywhere() {
        TempBook book;
        TestApp t;
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        t.app.show_dashboard();  // as the navigation would, behind the first-run setup
        QVERIFY(t.figures_drawn());
        QCOMPARE(tile_values(t.app), QStringList(6, QStringLiteral("UGX 0")));
        QCOMPARE(recent_rows(t.app), QStringList());
        QVERIFY(!t.app.content->findChild<QWidget*>(QStringLiteral("margins")));  // no enterprises
        QCOMPARE(title(t.app), QStringLiteral("📊  Your business"));
        QCOMPARE(t.app.content->findChild<QLabel*>(QStringLiteral("page_subtitle"))->text(),
                 QStringLiteral("Financial position · year to date (from 2026-01-01)"));
        // _cur holds the key of the page now shown, and the matching navigation entry must report
        // itself current.
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("dashboard"));
        QVERIFY(t.app._nav.at(QStringLiteral("dashboard"))->is_current());
    }

    void demo_company_shows_its_figures() {
        // The book is given a fixed moment late in the quarter, so every demo posting falls inside
        // the year-to-date span the tiles cover.
        TempBook book("2026-03-31T12:00:00");
        TestApp t;
        t.app._open_demo();
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        QVERIFY(t.figures_drawn());
        QCOMPARE(title(t.app), QStringLiteral("📊  Demo — Green Valley Agribusiness Ltd"));
        // Cash: bank 8,000,000 - 1,200,000 - 400,000 + 2,000,000; cash 2,600,000 - 250,000; mobile 1,900,000.
        // Income: 2,600,000 + 1,900,000 + 3,000,000. Expenses: 1,200,000 + 400,000 + 250,000 + 800,000.
        QCOMPARE(tile_values(t.app),
                 (QStringList{"UGX 12,650,000", "UGX 7,500,000", "UGX 2,650,000", "UGX 4,850,000", "UGX 1,540,000",
                              "UGX 800,000"}));
        // Above, profit is income less expenses: 7,500,000 − 2,650,000 = 4,850,000. The recent
        // list holds nine rows, newest first, with the payment at the top and the starting capital
        // at the bottom.
        QStringList rows = recent_rows(t.app);
        QCOMPARE(rows.size(), 9);
        QCOMPARE(rows.front(), QStringLiteral("2026-03-25|Payment for INV-0001|Payment|2,000,000"));
        QCOMPARE(rows.back(), QStringLiteral("2026-01-05|Owner starting capital|Capital|8,000,000"));
    }

    // Before the void, both expenses are listed newest first; after it, the voided one leaves both
    // the list and the totals. With no income, profit is 0 − 250,000.50. Amounts show decimals
    // only when fractional (1,000 against 250,000.50), and the loss is styled DARK.
    void voided_entries_leave_and_a_loss_stays_dark() {
        TempBook book;
        core::set_setting("company_name", "Kato Farm");
        auto rent = core::account_by_code("5200")->id;
        auto cash = core::account_by_code("1000")->id;
        auto kept = core::record_expense("2026-03-01", 250000.5, rent, cash, "Rent");
        auto voided = core::record_expense("2026-03-02", 1000, rent, cash, "Mistake");
        TestApp t;
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        QVERIFY(t.figures_drawn());
        QCOMPARE(recent_rows(t.app), (QStringList{"2026-03-02|Mistake|Expense|1,000", "2026-03-01|Rent|Expense|250,000.50"}));
        core::void_journal(voided);
        // Navigating to the dashboard again starts a fresh read, and the next figures_drawn waits
        // for that read.
        t.app._go(QStringLiteral("dashboard"));
        QVERIFY(t.figures_drawn());
        QCOMPARE(recent_rows(t.app), QStringList{"2026-03-01|Rent|Expense|250,000.50"});
        auto* profit = t.app.content->findChild<QWidget*>(QStringLiteral("tile_profit"))->findChild<QLabel*>(
            QStringLiteral("value"));
        QCOMPARE(profit->text(), QStringLiteral("UGX -250,000.50"));
        QVERIFY(profit->styleSheet().contains(QLatin1String(finance::DARK)));
        // record_expense gave the kept entry an id above zero.
        QVERIFY(kept > 0);
    }

    // Checks the recent list's row height and that its amount column, index 3, is right-aligned.
    void list_rows_are_26_pixels_high() {
        TempBook book;
        core::set_setting("company_name", "Kato Farm");
        core::record_capital("2026-01-02", 5000, core::account_by_code("1010")->id);
        TestApp t;
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        // visualItemRect only gives real geometry once the window has been exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&t.app));
        QVERIFY(t.figures_drawn());
        auto* s = t.app.content->findChild<finance::DashboardScreen*>();
        QCOMPARE(s->recent->visualItemRect(s->recent->topLevelItem(0)).height(), finance::ROW_HEIGHT);
        QCOMPARE(s->recent->topLevelItem(0)->textAlignment(3) & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
    }

    // Sign-in lands on the dashboard at once: its tiles and headings stand, empty, under the busy band while
    // a worker reads the figures, which then fill them in.
    void the_frame_stands_at_once_and_the_figures_follow() {
        TempBook book;
        core::set_setting("company_name", "Kato Farm");
        core::record_capital("2026-01-02", 5000, core::account_by_code("1010")->id);
        TestApp t;
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        auto* screen = t.app.content->findChild<finance::DashboardScreen*>();
        QVERIFY(screen);
        // Immediately after sign-in, with no waiting yet, the worker read is still pending.
        QVERIFY(screen->loader->pending());
        QCOMPARE(title(t.app), QStringLiteral("📊  Kato Farm"));
        // Blank tiles, not "UGX 0", mark figures that are not yet known.
        QCOMPARE(tile_values(t.app), QStringList(6, QString()));
        QCOMPARE(recent_rows(t.app), QStringList());
        auto* figures = screen->findChild<QWidget*>(QStringLiteral("dashboard_figures"));
        auto* band = figures->findChild<finance::BusyOverlay*>();
        QVERIFY(band);
        QCOMPARE(band->text()->text(), QStringLiteral("⏳  Working out the figures…"));
        // Only the figures wait: the rest of the window takes commands.
        QVERIFY(!finance::busy());

        // figures_drawn waits for the worker's result. After it, the band is gone and no message
        // was shown.
        QVERIFY(t.figures_drawn());
        QCOMPARE(tile_values(t.app),
                 (QStringList{"UGX 5,000", "UGX 0", "UGX 0", "UGX 0", "UGX 0", "UGX 0"}));
        QCOMPARE(recent_rows(t.app), QStringList{"2026-01-02|Owner investment|Capital|5,000"});
        QVERIFY(!figures->findChild<finance::BusyOverlay*>());
        QVERIFY(t.said().isEmpty());
    }

    // The figures are read on a worker: its refusal comes back to the window in the engine's words, over
    // the screen's frame with its figures left empty.
    void a_failure_while_reading_leaves_the_frame_and_says_why() {
        TempBook book;
        core::set_setting("company_name", "Kato Farm");
        TestApp t;
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        QVERIFY(t.figures_drawn());
        // Messages from the first read are dropped, so only the failing read's message is
        // compared.
        t.shown.clear();
        // The figures need the receivables account; without it the engine refuses.
        core::ex("UPDATE accounts SET code = '1199' WHERE code = '1100'");
        // Redrawing starts a new worker read, and that read now meets the renamed account.
        t.app.show_dashboard();
        // figures_drawn also returns once a read has failed.
        QVERIFY(t.figures_drawn());
        QCOMPARE(title(t.app), QStringLiteral("📊  Kato Farm"));
        QVERIFY(t.app.content->findChild<finance::DashboardScreen*>());
        // The frame stays with its tiles blank; nothing is filled in on failure.
        QCOMPARE(tile_values(t.app), QStringList(6, QString()));
        QCOMPARE(t.said(), QStringList{"error: The chart of accounts has no account with code 1100."});
        QVERIFY(!t.app.content->findChild<finance::BusyOverlay*>());
    }
    // With enterprises: each one's margin of the year so far, per unit where it has a unit and a quantity.
    void enterprise_margins_of_the_year() {
        TempBook book;
        core::set_setting("company_name", "Kato Farm");
        const core::SignedInUser admin{"admin", "Administrator", "Admin"};
        const auto maize = core::add_enterprise("Maize", "Crop", "acre", admin);
        const auto pigs = core::add_enterprise("Pigs", "Livestock", "", admin);
        // Looks up an account id by its code; the account must exist.
        auto id = [](const char* code) { return core::account_by_code(std::string_view(code))->id; };
        const auto cash = id("1000");
        // Only lines tagged with an enterprise count toward that enterprise's margin.
        core::post_journal("2026-02-01", "Maize",
                           {{cash, 800000, {}, ""}, {id("4010"), {}, 800000, "", maize}});
        core::post_journal("2026-02-02", "Seed",
                           {{id("5010"), 200000, {}, "", maize}, {cash, {}, 200000, ""}});
        core::post_journal("2026-02-03", "Feed",
                           {{id("5010"), 75000.5, {}, "", pigs}, {cash, {}, 75000.5, ""}});
        // Dated before the year began, so it counts in neither the maize margin nor the tiles.
        core::post_journal("2025-12-20", "Last year",
                           {{cash, 999000, {}, ""}, {id("4010"), {}, 999000, "", maize}});
        // Untagged, so it reaches the tiles but no margin card.
        core::post_journal("2026-02-04", "Rent", {{id("5200"), 50000, {}, ""}, {cash, {}, 50000, ""}});
        // Quantity 4 for maize gives the per-unit figure 600,000 / 4 = 150,000 per acre. Pigs has
        // an empty unit, so its card has no per_unit label.
        core::set_enterprise_year(maize, "2026", std::nullopt, 4, admin);
        TestApp t;
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        QVERIFY(t.figures_drawn());
        QStringList cards;
        // Cards are read in child order, and only the labels present are joined, so the pigs card
        // yields two parts.
        for (auto* card : t.app.content->findChildren<QWidget*>(QStringLiteral("margin"))) {
            QStringList parts;
            for (const char* part : {"name", "value", "per_unit"})
                if (auto* l = card->findChild<QLabel*>(QLatin1String(part))) parts << l->text();
            cards << parts.join(QLatin1Char('|'));
        }
        // Maize: 800,000 income − 200,000 seed = 600,000. Pigs: no income − 75,000.50 feed.
        QCOMPARE(cards, (QStringList{"Maize|UGX 600,000|150,000 per acre", "Pigs|UGX -75,000.50"}));
        auto* pigs_value = t.app.content->findChildren<QWidget*>(QStringLiteral("margin"))
                               .at(1)
                               ->findChild<QLabel*>(QStringLiteral("value"));
        // A negative margin is styled RED. The profit tile takes in the whole books: 800,000 −
        // (200,000 + 75,000.50 + 50,000) = 474,999.50, with the prior-year entry left out.
        QVERIFY(pigs_value->styleSheet().contains(QLatin1String(finance::RED)));
        // The tiles are those of the whole books, as before.
        QCOMPARE(tile_values(t.app).at(3), QStringLiteral("UGX 474,999.50"));
    }
};

// Creates the application and runs each private slot as a test function.
QTEST_MAIN(DashboardTest)
#include "dashboard_test.moc"
