// The monthly balances kept beside the posting lines: reports from them agree with reports from the lines
// whatever the period, every change to the lines keeps them, and the book's check finds and mends them
// when something else changed the lines.
#include <fstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/monthly.h"
#include "tests/support/book_fixture.h"
#include "tests/support/both_ways.h"

namespace {

using testsupport::BookTest;
using testsupport::expect_both_ways;
using testsupport::period_figures;

class Monthly : public BookTest {
  protected:
    void SetUp() override {
        BookTest::SetUp();
        if (HasFatalFailure()) return;
        sales = id_of("4010");
        cash = id_of("1000");
        bank = id_of("1010");
    }
    std::int64_t sales = 0, cash = 0, bank = 0;
};

// A month busy enough that a part of it is read as the whole month less its other days.
TEST_F(Monthly, APartOfABusyMonthIsTheWholeMonthLessTheRest) {
    core::tx([&] {
        for (int i = 0; i < 2600; ++i) {
            // Most of February's entries on its first days, a few later ones, some voided, VAT and notes.
            std::string day = core::strf("2026-02-%02d", i < 2400 ? 1 + i % 20 : 21 + i % 8);
            std::int64_t id = core::record_income(day, 10 + i % 7 + 0.25 * (i % 3), sales, i % 2 ? cash : bank);
            if (i % 97 == 0) core::void_journal(id);
            if (i % 50 == 0)
                core::post_journal(day, "VAT", {{id_of("2100"), 0.0, 1.8, ""}, {cash, 1.8, 0.0, ""}}, "", "Sale");
            if (i % 150 == 0)
                core::post_journal(day, "Credit", {{id_of("2100"), 0.36, 0.0, ""}, {cash, 0.0, 0.36, ""}}, "",
                                   "CreditNote");
        }
        core::record_expense("2026-01-20", 400, id_of("5100"), cash);
        core::record_expense("2026-03-03", 70, id_of("5100"), bank);
    });
    for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{{"2026-02-01", "2026-02-22"},
                                                                           {"2026-02-02", "2026-02-28"},
                                                                           {"2026-02-03", "2026-02-26"},
                                                                           {"", "2026-02-22"},
                                                                           {"2026-02-02", ""},
                                                                           {"2026-01-15", "2026-02-25"},
                                                                           {"2026-02-21", "2026-02-21"}})
        expect_both_ways(from + " .. " + to, [&, from = from, to = to] { return period_figures(from, to, cash); });
    EXPECT_EQ(core::_check_monthly_balances(true), std::nullopt);
}

// Each way the lines change behind the engine's back, and each way the table itself is changed by hand.
TEST_F(Monthly, TheCheckFindsWhatChangedBehindTheEngineAndRebuilds) {
    std::int64_t old_entry = core::record_income("2025-11-05", 100, sales, cash);
    core::record_income("2026-03-02", 50, sales, bank);
    struct Case {
        const char* what;
        std::string sql;
        bool newest_month;  // within the month of the newest entry, which every start checks
    } cases[] = {
        {"an amount changed", core::strf("UPDATE journal_lines SET credit = 101 WHERE journal_id = %lld AND credit > 0",
                                         static_cast<long long>(old_entry)),
         false},
        {"an entry voided without its balances", core::strf("UPDATE journal SET voided = 1 WHERE id = %lld",
                                                            static_cast<long long>(old_entry)),
         false},
        {"a month's row changed", "UPDATE monthly_balances SET debit_cents = debit_cents + 1 WHERE month = '2026-03'",
         true},
        {"a cash flow row removed", "DELETE FROM monthly_cash_flow WHERE month = '2026-03'", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core::ex(c.sql);
        EXPECT_EQ(core::_check_monthly_balances(false).has_value(), c.newest_month);
        auto found = core::_check_monthly_balances(true);
        if (c.newest_month) {
            EXPECT_EQ(found, std::nullopt) << "the quick check should have rebuilt them already";
        } else {
            ASSERT_TRUE(found.has_value());
            EXPECT_NE(found->find("were rebuilt from them"), std::string::npos) << *found;
        }
        EXPECT_EQ(core::_check_monthly_balances(true), std::nullopt);
        expect_both_ways("after", [&] { return period_figures("", "", cash); });
    }

    // An entry written by another program into the newest month is found at the next start, and said in
    // the audit log.
    auto jid = core::ex("INSERT INTO journal(entry_date, memo, source) VALUES('2026-03-10', 'elsewhere', 'Manual')");
    core::ex("INSERT INTO journal_lines(journal_id, account_id, debit, credit) VALUES(?, ?, 7, 0), (?, ?, 0, 7)",
             {jid, cash, jid, sales});
    restart();
    EXPECT_EQ(count("audit_log WHERE action = 'Monthly balances rebuilt'"), 1);
    EXPECT_EQ(core::account_balance(cash), 7);  // the first entry was voided above
    restart();
    EXPECT_EQ(count("audit_log WHERE action = 'Monthly balances rebuilt'"), 1) << "a sound book is not rebuilt";
}

// An older book has lines and no monthly balances: its next start makes them from the lines.
TEST_F(Monthly, AnOlderBookGainsThemAtItsNextStart) {
    core::record_income("2025-06-30", 300, sales, cash);
    std::int64_t voided = core::record_expense("2025-07-01", 40, id_of("5100"), cash);
    core::void_journal(voided);
    core::record_expense("2026-01-31", 25.5, id_of("5100"), bank);
    core::ex("DROP TABLE monthly_balances");
    core::ex("DROP TABLE monthly_cash_flow");
    restart();
    EXPECT_GT(count("monthly_balances"), 0);
    EXPECT_EQ(core::_check_monthly_balances(true), std::nullopt);
    EXPECT_EQ(count("audit_log WHERE action = 'Monthly balances rebuilt'"), 0);
    expect_both_ways("upgraded", [&] { return period_figures("2025-06-15", "2026-01-30", cash); });
}

// An import adds its entries' months together at its end: into months that already have rows and new
// ones, with amounts below a cent, an enterprise, a row refused and one that the closed books refuse.
TEST_F(Monthly, AnImportAddsItsEntriesMonths) {
    const core::SignedInUser admin{"admin", "Administrator", "Admin"};
    core::add_enterprise("Maize", "Crop", "kg", admin);
    core::record_income("2026-01-10", 120, sales, cash);
    core::post_journal("2026-02-01", "Deposit", {{id_of("1200"), 80.0, 0.0, ""}, {sales, 0.0, 80.0, ""}});
    core::set_books_closed_up_to("2025-12-31", admin);
    std::ofstream(dir() / "h.csv") << "date,kind,amount,account_code,cash_code,memo,enterprise\r\n"
                                      "2026-01-11,income,100.333,4010,1000,a,\r\n"
                                      "2026-01-12,expense,30.005,5100,1010,b,maize\r\n"
                                      "2026-02-03,income,7.5,4010,1200,c,\r\n"
                                      "2026-02-04,income,9,4010,1000,d,Cassava\r\n"
                                      "2025-12-30,income,9,4010,1000,closed,\r\n"
                                      "2026-03-05,expense,12.25,5100,1000,e,Maize\r\n";
    auto [posted, skipped] = core::import_transactions_csv((dir() / "h.csv").string());
    EXPECT_EQ(posted, 4);
    EXPECT_EQ(skipped, (std::vector<int>{5, 6}));
    EXPECT_EQ(core::_check_monthly_balances(true), std::nullopt);
    expect_both_ways("imported", [&] { return period_figures("2026-01-01", "2026-03-31", cash); });
    expect_both_ways("imported, all of it", [&] { return period_figures("", "", bank); });
}

// Changes that move figures between months' rows: voiding (once, however often asked), tagging an
// enterprise, and an account that starts or stops holding cash.
TEST_F(Monthly, VoidsTagsAndCashFlagsKeepThem) {
    const core::SignedInUser admin{"admin", "Administrator", "Admin"};
    std::int64_t a = core::record_income("2026-01-10", 120, sales, cash);
    std::int64_t b = core::record_expense("2026-01-12", 30, id_of("5100"), cash);
    core::post_journal("2026-02-01", "Deposit", {{id_of("1200"), 80.0, 0.0, ""}, {sales, 0.0, 80.0, ""}});
    core::void_journal(a);
    core::void_journal(a);
    EXPECT_EQ(core::account_balance(cash), -30);
    std::int64_t maize = core::add_enterprise("Maize", "Crop", "kg", admin);
    core::tag_entries({b}, maize, admin);
    auto with_cash = [&] { return period_figures("2026-01-01", "2026-02-28", cash); };
    expect_both_ways("tagged", with_cash);
    core::tag_entries({b}, std::nullopt, admin);
    expect_both_ways("untagged", with_cash);
    auto deposit = *core::account(id_of("1200"));
    core::update_account(deposit.id, deposit.name, deposit.code, deposit.subtype.value_or(""), true, true);
    expect_both_ways("flagged as cash", with_cash);
    EXPECT_EQ(core::cash_flow("2026-02-01", "2026-02-28").inflows.size(), 1u);
    core::update_account(deposit.id, deposit.name, deposit.code, deposit.subtype.value_or(""), false, true);
    expect_both_ways("no longer cash", with_cash);
    EXPECT_EQ(core::_check_monthly_balances(true), std::nullopt);
}

}  // namespace
