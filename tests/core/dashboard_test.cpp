/*
 * Tests the dashboard totals and the financial ratio rows that core computes from posted journals.
 * Each test posts two-line entries through the fixture's `post` helper. It then reads
 * `core::dashboard()` or `core::financial_ratios()` and checks the figures against hand-worked
 * sums. The fixture pins today to 2026-03-15 and the financial year start to 2026-01-01, so each
 * expected figure depends on where an entry's date falls against those two days.
 */
#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;

class Dashboard : public BookTest {
  protected:
    // Posts one balanced entry: the debit line carries `amount` on the debit side, and the credit
    // line carries the same amount on the credit side, with the other side left empty.
    static void post(const char* date, const char* debit_code, const char* credit_code, double amount) {
        core::post_journal(date, "entry",
                           {{id_of(debit_code), amount, {}, ""}, {id_of(credit_code), {}, amount, ""}});
    }
    // Keeps only each row's displayed value string, in row order, so a whole set of ratios can be
    // compared in one expectation.
    static std::vector<std::string> values(const std::vector<core::RatioRow>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r.value);
        return out;
    }
};

TEST_F(Dashboard, NewBooksShowZeros) {
    auto d = core::dashboard();
    // Summing the six figures checks them all at once; with nothing posted the sum is zero.
    EXPECT_EQ(d.cash + d.income + d.expense + d.profit + d.receivable + d.payable, 0);
    auto ratios = core::financial_ratios("2026-01-01", "2026-03-15");
    ASSERT_EQ(ratios.size(), 7u);
    // With nothing posted, a ratio that has no figure shows "n/a", and the two money rows show
    // "UGX 0".
    EXPECT_EQ(values(ratios),
              (std::vector<std::string>{"n/a", "UGX 0", "n/a", "n/a", "n/a", "UGX 0", "n/a"}));
}

TEST_F(Dashboard, FiguresRunFromTheYearStartToToday) {
    // Today is pinned to 2026-03-15; the financial year starts on 2026-01-01.
    post("2025-12-31", "1000", "4010", 999);  // last year: cash only
    post("2026-01-02", "1010", "4010", 5000);
    post("2026-02-02", "5200", "1020", 1200);
    post("2026-03-15", "1100", "4000", 590);
    post("2026-03-16", "1000", "4010", 777);  // tomorrow: not yet
    post("2026-03-01", "5300", "2000", 300);
    post("2026-03-02", "2000", "1010", 100);
    auto petty = core::add_account("1030", "Old till", core::ASSET, "Current Asset", true);
    post("2026-01-03", "1030", "4200", 40);
    core::update_account(petty, "Old till", "1030", "Current Asset", true, false);  // inactive: left out

    auto d = core::dashboard();
    // Cash is a balance up to today, so the 2025-12-31 receipt counts and the entry dated tomorrow
    // does not: 999 + 5000 - 1200 - 100 = 4699.
    EXPECT_EQ(d.cash, 999 + 5000 - 1200 - 100);
    EXPECT_EQ(d.income, 5000 + 590 + 40);
    // 1200 on 5200 plus 300 on 5300; profit is then 5630 - 1500 = 4130.
    EXPECT_EQ(d.expense, 1500);
    EXPECT_EQ(d.profit, 4130);
    EXPECT_EQ(d.receivable, 590);
    // Account 2000 was credited 300 and debited 100, leaving 200 owed.
    EXPECT_EQ(d.payable, 200);

    core::set_setting("fy_start", "2025-07-01");
    // Moving the year start to 2025-07-01 brings the 999 of 2025-12-31 into income, giving 6629.
    EXPECT_EQ(core::dashboard().income, 999 + 5630);

    // Once no account carries code 1100, `dashboard()` throws `core::Error` rather than showing a
    // receivable figure.
    core::update_account(id_of("1100"), "Debtors", "1101");
    EXPECT_THROW(core::dashboard(), core::Error);
}

TEST_F(Dashboard, RatiosAndTheirTexts) {
    post("2026-01-02", "1010", "3000", 3000000);
    post("2026-01-03", "1010", "2000", 2000000);  // a current liability
    post("2026-01-04", "1000", "2500", 1000000);  // long-term: not current
    auto rows = core::financial_ratios("2026-01-01", "2026-01-31");
    EXPECT_EQ(rows[0].name, "Current ratio");
    EXPECT_EQ(rows[0].note, "Current assets \u00f7 current liabilities (\u22651.5 is healthy)");
    // Current ratio 6,000,000 / 2,000,000 = 3.00, and the difference is 4,000,000. The two "n/a"
    // rows have no income to divide by. Liabilities of 3,000,000 against equity of 3,000,000 give
    // 1.00.
    EXPECT_EQ(values(rows), (std::vector<std::string>{"3.00", "UGX 4,000,000", "n/a", "n/a", "1.00",
                                                      "UGX 6,000,000", "0.0%"}));

    post("2026-01-10", "1000", "4010", 1000000);
    post("2026-01-11", "5200", "1000", 1050000);
    auto land = core::add_account("1710", "Farm land", core::ASSET, "Non-Current Asset");
    // The lower-case "current asset" is not counted as current, while "Non-Current Asset" is. The
    // match is therefore case-sensitive.
    auto shed = core::add_account("1720", "Shed", core::ASSET, "current asset");
    core::post_journal(
        "2026-01-12", "buy",
        {{land, 500000.0, {}, ""}, {shed, 500000.0, {}, ""}, {id_of("2000"), {}, 1000000.0, ""}});
    // Working: 6,450,000 / 3,000,000 = 2.15; the loss of 50,000 on income of 1,000,000 gives -5.0%
    // and 105.0%; 4,000,000 / 2,950,000 = 1.36; -50,000 over total assets of 6,950,000 gives
    // -0.7%.
    rows = core::financial_ratios("2026-01-01", "2026-01-31");
    // Current assets: cash 5,950,000 + "Non-Current Asset" 500,000 (a substring match); current liabilities
    // 3,000,000; liabilities 4,000,000 against equity of 2,950,000.
    EXPECT_EQ(values(rows), (std::vector<std::string>{"2.15", "UGX 3,450,000", "-5.0%", "105.0%", "1.36",
                                                      "UGX 5,950,000", "-0.7%"}));
    EXPECT_EQ(rows[3].name, "Expense ratio");
    EXPECT_EQ(rows[6].note, "Net profit as % of total assets");
}

}  // namespace
