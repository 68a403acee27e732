/*
 * Checks the budget report and the ageing report against figures worked out by hand. Each test
 * posts through the core functions and then turns the report rows into tuples, so one comparison
 * checks row order, amounts and bucket labels together. The budget test covers a budget being
 * replaced, spending with no budget, a budget with no spending, and keeping years apart. The
 * ageing tests cover due dates, missing due dates, part payment, the edge between 30 and 31 days,
 * an empty book and a date that cannot be read.
 */
#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;

class Budgets : public BookTest {
  protected:
    // Posts a balanced two-line entry. The debit line carries the amount in its debit slot and an
    // empty, value-initialised credit; the credit line does the reverse.
    static void post(const char* date, const char* debit_code, const char* credit_code, double amount) {
        core::post_journal(date, "entry",
                           {{id_of(debit_code), amount, {}, ""}, {id_of(credit_code), {}, amount, ""}});
    }
};

TEST_F(Budgets, BudgetAgainstActual) {
    core::set_budget(id_of("5300"), "2025", 1000000);
    core::set_budget(id_of("4010"), "2025", 500000);
    core::set_budget(id_of("4010"), "2025", 1000000);  // replaces the first
    core::set_budget(id_of("5600"), "2025", 250000);   // budgeted, nothing spent
    core::set_budget(id_of("5200"), "2026", 90000);    // another year
    post("2025-03-01", "5300", "1000", 1200000);
    post("2025-04-01", "1010", "4010", 1200000);
    post("2025-05-01", "5200", "1000", 300000);
    post("2026-01-01", "5200", "1000", 5);  // next year
    // Account 5950 gets spending but no budget and is updated after that posting. It must be
    // missing from the 2025 rows below, while 5200, which is also unbudgeted, is still listed.
    auto inactive = core::add_account("5950", "Old costs", core::EXPENSE);
    post("2025-06-01", "5950", "1000", 10);
    core::update_account(inactive, "Old costs", "5950", "", false, false);
    // Setting a budget twice for the same account and year leaves one row, which holds the later
    // amount.
    EXPECT_EQ(count("budgets WHERE account_id = " + std::to_string(id_of("4010"))), 1);

    std::vector<std::tuple<std::string, double, double, double>> rows;
    for (const auto& r : core::budget_vs_actual("2025"))
        rows.emplace_back(r.code, r.budget, r.actual, r.variance);
    // Variance is signed so that a favourable result is positive. Income 4010 earns 1,200,000
    // against 1,000,000, giving +200,000. Expense 5300 spends 1,200,000 against the same budget,
    // giving −200,000. Rows come in code order.
    EXPECT_EQ(rows, (std::vector<std::tuple<std::string, double, double, double>>{
                        {"4010", 1000000, 1200000, 200000},
                        {"5200", 0, 300000, -300000},
                        {"5300", 1000000, 1200000, -200000},
                        {"5600", 250000, 0, 250000}}));
    // The 2026 budget and the 5 posted in 2026 show up only here, so both budgets and actuals are
    // kept apart by year.
    auto next = core::budget_vs_actual("2026");
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].budget, 90000);
    EXPECT_EQ(next[0].type, "Expense");
    EXPECT_EQ(next[0].name, "Rent");
}

TEST_F(Budgets, AgeingBuckets) {
    auto akello = core::add_contact("Akello Traders");
    auto sales = id_of("4010");
    core::create_invoice("2024-01-01", akello, 100000, sales, 0, "2024-01-31", "INV-A");
    // With no contact, this row's name comes back empty, as checked further down.
    core::create_invoice("2024-01-15", std::nullopt, 40000, sales, 0, "", "INV-B");  // ages from its date
    // INV-C owes 100,000 less the 40,000 paid, which is 60,000. Counted from its due date it is
    // 138 days old on the first report date, so it falls beyond 90 days.
    auto part = core::create_invoice("2023-10-01", akello, 100000, sales, 0, "2023-10-15", "INV-C");
    core::pay_document(part, 40000, id_of("1000"), "2023-11-01");
    // This invoice is fully paid, so it is absent from every report below.
    auto paid = core::create_invoice("2023-01-01", akello, 500, sales);
    core::pay_document(paid, 500, id_of("1000"), "2023-02-01");
    core::create_invoice("2024-05-01", akello, 7000, sales, 0, "2024-06-30", "INV-E");  // not yet due
    core::create_bill("2023-01-01", std::nullopt, 123, id_of("5200"));  // a bill: not in the invoice report
    core::convert_quote(core::create_quote("2023-01-01", akello, 900),
                        sales);  // the invoice made is dated today

    struct Case {
        const char* as_of;
        std::vector<std::tuple<std::string, long, double, std::string>> rows;
        core::AgeingBuckets buckets;
    } cases[] = {
        {"2024-03-01",
         {{"INV-C", 138, 60000, "d90p"},
          {"INV-B", 46, 40000, "d31_60"},
          {"INV-A", 30, 100000, "current"},
          {"INV-0001", 0, 900, "current"},
          {"INV-E", 0, 7000, "current"}},  // equal days: newest first
         {107900, 40000, 0, 60000}},
        {"2024-03-02",
         {{"INV-C", 139, 60000, "d90p"},
          {"INV-B", 47, 40000, "d31_60"},
          {"INV-A", 31, 100000, "d31_60"},
          {"INV-0001", 0, 900, "current"},
          {"INV-E", 0, 7000, "current"}},
         {7900, 140000, 0, 60000}},
    };
    // On the first date INV-A is 30 days past due and still current. One day later it is 31 days
    // past due and moves to 31–60, which shifts 100,000 between the bucket totals while the total
    // stays 207,900. INV-0001 is dated after both report dates and shows 0 days, not a negative
    // count.
    for (const Case& c : cases) {
        auto report = core::aged_documents("Invoice", c.as_of);
        std::vector<std::tuple<std::string, long, double, std::string>> rows;
        for (const auto& r : report.rows) rows.emplace_back(r.number, r.days, r.owed, r.bucket);
        EXPECT_EQ(rows, c.rows) << c.as_of;
        EXPECT_EQ(report.buckets.current, c.buckets.current);
        EXPECT_EQ(report.buckets.d31_60, c.buckets.d31_60);
        EXPECT_EQ(report.buckets.d61_90, c.buckets.d61_90);
        EXPECT_EQ(report.buckets.d90p, c.buckets.d90p);
        EXPECT_EQ(report.total, 207900);
    }
    auto rows = core::aged_documents("Invoice", "2024-03-01").rows;
    EXPECT_EQ(rows[0].name, "Akello Traders");
    EXPECT_EQ(rows[0].date, "2023-10-01");
    EXPECT_EQ(rows[1].name, "");

    auto bills = core::aged_documents("Bill");  // today: 2026-03-15
    ASSERT_EQ(bills.rows.size(), 1u);
    EXPECT_EQ(bills.buckets.d90p, 123);
    EXPECT_EQ(core::aged_documents("Quote", "2024-01-01").total, 0);
}

TEST_F(Budgets, NoUnpaidDocumentsAndUnreadableDates) {
    auto report = core::aged_documents("Invoice", "2024-01-01");
    EXPECT_TRUE(report.rows.empty());
    EXPECT_EQ(report.total + report.buckets.current + report.buckets.d90p, 0);

    // A date that is not one, as a book written before dates were checked may hold.
    auto id = core::create_invoice("2024-01-01", std::nullopt, 10, id_of("4010"), 0, "", "X-1");
    // Writes the bad date straight into the table, bypassing the checks that create_invoice makes.
    core::ex("UPDATE documents SET doc_date = 'someday' WHERE id = ?", {id});
    report = core::aged_documents("Invoice", "2024-01-01");
    ASSERT_EQ(report.rows.size(), 1u);
    // An unreadable date gives 0 days and the current bucket rather than an error.
    EXPECT_EQ(report.rows[0].days, 0);
    EXPECT_EQ(report.buckets.current, 10);
}

}  // namespace
