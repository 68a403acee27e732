/*
 * Checks the income statement, the balance sheet and the cash flow report against journal entries
 * posted through the core engine. The helper `post` turns account codes into posting lines and
 * returns the journal id, which `void_journal` needs. `named` and `coded` reduce report lines to
 * comparable pairs. Each test posts onto the fixture's book, then reads the reports over a date
 * range, where an empty bound is left open.
 */
#include "core/core.h"
#include "core/monthly.h"
#include "tests/support/book_fixture.h"

namespace {

using core::PostingLine;
using testsupport::BookTest;

class Statements : public BookTest {
  protected:
    // Looks each code up with `id_of` and leaves the last field of every line empty, so a test can
    // write an entry as a list of (code, debit, credit).
    static std::int64_t post(const char* date, std::vector<std::tuple<const char*, double, double>> lines) {
        std::vector<PostingLine> request;
        for (auto [code, debit, credit] : lines) request.push_back({id_of(code), debit, credit, ""});
        return core::post_journal(date, "entry", request);
    }
    // Cash flow lines are compared by account name and with unrounded amounts.
    static std::vector<std::pair<std::string, double>> named(const std::vector<core::CashFlowLine>& lines) {
        std::vector<std::pair<std::string, double>> out;
        for (const auto& l : lines) out.emplace_back(l.name, l.amount);
        return out;
    }
    // Rounds to six decimals so that float residue from adding up lines such as 300.5 cannot break
    // the exact `EXPECT_EQ` comparisons.
    static std::vector<std::pair<std::string, double>> coded(const std::vector<core::StatementLine>& lines) {
        std::vector<std::pair<std::string, double>> out;
        for (const auto& l : lines) out.emplace_back(l.code, core::round_to(l.amount, 6));
        return out;
    }
    using Named = std::vector<std::pair<std::string, double>>;
};

// Worked: income is 4010's 1000 less 4020's 200 debit, which gives 800. Expense is 300.5, so net
// profit is 499.5. The voided entry and the entry after the range are left out.
TEST_F(Statements, IncomeStatementListsNetAmountsWithTheirSigns) {
    post("2026-01-05", {{"1000", 1000, 0}, {"4010", 0, 1000}});
    post("2026-01-06", {{"4020", 200, 0}, {"1000", 0, 200}});  // an income account in debit
    post("2026-01-07", {{"5200", 300.5, 0}, {"1000", 0, 300.5}});
    post("2026-01-08", {{"5900", 100.004, 0}, {"1000", 0, 100}});
    post("2026-01-09", {{"1000", 100, 0}, {"5900", 0, 100}});  // 5900 nets to 0.004: left out
    core::void_journal(post("2026-01-10", {{"1000", 999, 0}, {"4000", 0, 999}}));
    post("2026-02-01", {{"1000", 50, 0}, {"4010", 0, 50}});

    auto is = core::income_statement("2026-01-01", "2026-01-31");
    EXPECT_EQ(coded(is.income), (Named{{"4010", 1000}, {"4020", -200}}));
    EXPECT_EQ(coded(is.expense), (Named{{"5200", 300.5}}));
    EXPECT_EQ(is.income[0].name, "Produce Sales");
    EXPECT_EQ(is.income[0].subtype, "Operating Income");
    EXPECT_EQ(is.total_income, 800);
    EXPECT_EQ(is.total_expense, 300.5);
    EXPECT_EQ(is.net_profit, 499.5);
    // An open start covers the whole book up to the end date. The later bound alone catches only
    // the 50 posted after the range.
    EXPECT_EQ(core::net_income("", "2026-01-31"), 499.5);
    EXPECT_EQ(core::net_income("2026-01-15", ""), 50);
    // With no bounds every entry counts: 499.5 + 50.
    EXPECT_EQ(core::net_income(), 549.5);
}

TEST_F(Statements, BalanceSheetBalancesWithCurrentEarnings) {
    // Even an empty book shows the current earnings line in equity, at 0.
    auto empty = core::balance_sheet("2026-01-31");
    ASSERT_EQ(empty.equity.size(), 1u);
    EXPECT_EQ(empty.equity[0].code, "\u2014");
    EXPECT_EQ(empty.equity[0].name, "Current earnings");
    EXPECT_EQ(empty.equity[0].amount, 0);
    EXPECT_TRUE(empty.balances);

    post("2025-06-01", {{"1010", 5000, 0}, {"3000", 0, 5000}});
    post("2025-07-01", {{"1000", 1200, 0}, {"4010", 0, 1200}});  // last year's profit still counts
    post("2026-01-05", {{"5300", 200, 0}, {"2000", 0, 200}});
    post("2026-01-06", {{"1590", 0, 100}, {"5800", 100, 0}});  // accumulated depreciation: a negative asset
    core::void_journal(post("2026-01-07", {{"1000", 999, 0}, {"2500", 0, 999}}));
    post("2026-02-01", {{"1000", 70, 0}, {"2500", 0, 70}});

    auto bs = core::balance_sheet("2026-01-31");
    // Assets are 1200 + 5000 - 100 = 6100. Current earnings are 1200 income less expenses of 200
    // and 100, which gives 900, so equity is 5000 + 900 = 5900 and 6100 = 200 + 5900.
    EXPECT_EQ(coded(bs.assets), (Named{{"1000", 1200}, {"1010", 5000}, {"1590", -100}}));
    EXPECT_EQ(coded(bs.liabilities), (Named{{"2000", 200}}));
    EXPECT_EQ(coded(bs.equity), (Named{{"3000", 5000}, {"\u2014", 900}}));
    EXPECT_EQ(bs.total_assets, 6100);
    EXPECT_EQ(bs.total_liabilities, 200);
    EXPECT_EQ(bs.total_equity, 5900);
    EXPECT_TRUE(bs.balances);
    // The later 70 credited to 2500 joins the 200 already owed.
    EXPECT_EQ(core::balance_sheet().total_liabilities, 270);  // today: February counts

    // A hand-made closing entry moves earnings into retained earnings; the sheet still balances.
    post("2026-01-31", {{"4010", 1200, 0}, {"3100", 0, 1200}});
    bs = core::balance_sheet("2026-01-31");
    // Debiting 4010 by 1200 takes income to zero, so current earnings become 0 - 300 = -300.
    // Equity stays 5000 + 1200 - 300 = 5900.
    EXPECT_EQ(coded(bs.equity), (Named{{"3000", 5000}, {"3100", 1200}, {"\u2014", -300}}));
    EXPECT_TRUE(bs.balances);

    // Lines written around the posting rules leave the sheet out of balance, and it says so.
    auto jid = core::ex("INSERT INTO journal(entry_date, memo) VALUES('2026-01-20', 'broken')");
    core::ex("INSERT INTO journal_lines(journal_id, account_id, debit) VALUES(?, ?, 1)",
             {jid, id_of("1000")});
    core::_check_monthly_balances(true);  // the book's check takes in what was written around the engine
    EXPECT_FALSE(core::balance_sheet("2026-01-31").balances);
}

// Receipts into 1000, 1010 and 1020 count as cash here, while 1100 does not. Each cash movement is
// reported under the names of the entry's other accounts.
TEST_F(Statements, CashFlowFollowsTheCounterAccounts) {
    post("2025-12-31", {{"1010", 10000, 0}, {"3000", 0, 10000}});
    post("2026-01-02", {{"1000", 118, 0}, {"4000", 0, 100}, {"2100", 0, 18}});  // cash sale with VAT
    post("2026-01-03", {{"1000", 500, 0}, {"1010", 0, 500}});                   // transfer: no trace
    post("2026-01-04", {{"5300", 100, 0}, {"1000", 0, 60}, {"2000", 0, 40}});   // part cash, part credit
    post("2026-01-05", {{"1020", 300, 0}, {"4010", 0, 300}});
    post("2026-01-06", {{"1100", 50, 0}, {"4010", 0, 50}});  // no cash: not in the cash flow
    post("2026-01-07", {{"2000", 40, 0}, {"1020", 0, 40}});
    core::void_journal(post("2026-01-08", {{"1000", 999, 0}, {"4200", 0, 999}}));
    post("2026-02-01", {{"1000", 5, 0}, {"4200", 0, 5}});

    auto cf = core::cash_flow("2026-01-01", "2026-01-31");
    EXPECT_EQ(named(cf.inflows),
              (Named{{"Produce Sales", 300}, {"Sales Revenue", 100}, {"VAT Payable", 18}}));
    EXPECT_EQ(named(cf.outflows), (Named{{"Transport & Fuel", 100}, {"Accounts Payable", 80}}));
    EXPECT_EQ(cf.opening, 10000);
    EXPECT_EQ(cf.net, 238);
    EXPECT_EQ(cf.closing, 10238);

    // An open start takes in the capital entry, so the opening balance is 0.
    auto from_start = core::cash_flow("", "2026-01-02");
    EXPECT_EQ(from_start.opening, 0);
    EXPECT_EQ(named(from_start.inflows),
              (Named{{"Owner's Capital", 10000}, {"Sales Revenue", 100}, {"VAT Payable", 18}}));
    auto to_end = core::cash_flow("2026-01-07", "");
    // The opening balance is the cash moved before the start: 10000 + 118 - 60 + 300.
    EXPECT_EQ(to_end.opening, 10000 + 118 - 60 + 300);
    EXPECT_EQ(named(to_end.inflows), (Named{{"Other Income", 5}}));
    EXPECT_EQ(named(to_end.outflows), (Named{{"Accounts Payable", 40}}));
    EXPECT_EQ(to_end.closing, 10323);
}

TEST_F(Statements, CashFlowEdgeCases) {
    // Two accounts with one name share a line; an entry whose cash nets to zero counts as money out.
    core::add_account("4300", "Produce Sales", core::INCOME);
    post("2026-01-02", {{"1000", 100, 0}, {"4010", 0, 100}});
    post("2026-01-03", {{"1000", 50, 0}, {"4300", 0, 50}});
    post("2026-01-04", {{"1000", 10, 0}, {"1010", 0, 10}, {"5700", 2, 0}, {"4200", 0, 2}});
    auto cf = core::cash_flow("2026-01-01", "2026-01-31");
    EXPECT_EQ(named(cf.inflows), (Named{{"Produce Sales", 150}}));
    EXPECT_EQ(named(cf.outflows), (Named{{"Bank Charges & Interest", 2}, {"Other Income", 2}}));
    EXPECT_EQ(cf.net, 146);

    // Saves every account unchanged except for the fifth argument, set to false. After that the
    // report finds no cash account movements at all.
    for (const auto& a : core::accounts(false))
        core::update_account(a.id, a.name, a.code, a.subtype.value_or(""), false, a.active);
    auto none = core::cash_flow("2026-01-01", "2026-01-31");
    EXPECT_TRUE(none.inflows.empty());
    EXPECT_TRUE(none.outflows.empty());
    EXPECT_EQ(none.net + none.opening + none.closing, 0);
}

}  // namespace
