/*
 * Tests payroll end to end against a scratch book from the shared fixture: payslip arithmetic,
 * staff records, monthly payroll runs, payroll history, commissions, wage payments, PAYE/NSSF
 * remittance and year-to-date totals. PayrollBase adds helpers that read employee rows, list who a
 * month paid, add plain staff and snapshot every table a refused call must leave alone. Each
 * refusal case takes that snapshot, expects the exact error and compares the snapshot again. Most
 * money cases trace one figure set through the code: on a gross of 1,000,000 PAYE is 202,000,
 * employee NSSF 50,000 and employer NSSF 100,000, which leaves a net of 748,000.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <tuple>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;
using testsupport::Line;
using testsupport::PINNED_NOW;
using Names = std::vector<std::string>;

using testsupport::Inf;
using testsupport::NaN;

// Shared fixture for every payroll suite below; the aliases after it only group the tests under
// separate names.
class PayrollBase : public BookTest {
  protected:
    // Reads the stored employee row directly, so the test sees what was saved rather than what
    // employees() chooses to list; the row must exist.
    static core::Row employee(std::int64_t id) {
        return core::q1("SELECT * FROM employees WHERE id = ?", {id}).value();
    }
    // Everything that a refused operation must leave as it was.
    static std::string books() {
        return dump({"journal", "journal_lines", "payroll", "payroll_payments", "employees", "accounts"});
    }
    // Adds an active member with only a name and gross, leaving commission and contact fields at
    // their defaults, which is all a run needs.
    static std::int64_t staff(std::string_view name, double gross) {
        return core::add_employee(name, "Farm hand", gross);
    }
    // Rows come back in id order, which is the order the run posted them, so the result also shows
    // the run's posting order.
    static Names paid_names(std::string_view period) {
        Names out;
        for (const auto& r :
             core::q("SELECT employee_name FROM payroll WHERE period = ? ORDER BY id", {period}))
            out.push_back(r[0].str());
        return out;
    }
};

using PayrollPayslips = PayrollBase;
using PayrollStaff = PayrollBase;
using PayrollRun = PayrollBase;
using PayrollHistory = PayrollBase;
using PayrollCommissions = PayrollBase;

TEST_F(PayrollPayslips, Figures) {
    // Employee NSSF is 5% and employer NSSF 10% of the gross, each rounded to the cent: 123,456.78
    // gives 6,172.839 → 6,172.84 and 12,345.678 → 12,345.68. Net is gross less PAYE, employee NSSF
    // and LST, so 250,000.07 − 1,500.01 − 12,500 − 0 = 236,000.06.
    struct Case {
        double gross, lst;
        core::Payslip slip;  // gross, paye, nssf_employee, nssf_employer, lst, net
    } cases[] = {
        {1000000, 0, {1000000, 202000, 50000, 100000, 0, 748000}},
        {1000000, 10000, {1000000, 202000, 50000, 100000, 10000, 738000}},
        {235000, 0, {235000, 0, 11750, 23500, 0, 223250}},
        {300000, 0, {300000, 6500, 15000, 30000, 0, 278500}},
        {12000000, 0, {12000000, 3702000, 600000, 1200000, 0, 7698000}},
        {123456.78, 0, {123456.78, 0, 6172.84, 12345.68, 0, 117283.94}},
        {0, 0, {0, 0, 0, 0, 0, 0}},
        // a fraction of a cent is settled first, in the gross and in the LST alike
        {250000.065, 0.004, {250000.07, 1500.01, 12500, 25000.01, 0, 236000.06}},
    };
    for (const Case& c : cases) {
        core::Payslip p = core::compute_payslip(c.gross, c.lst);
        SCOPED_TRACE(testing::Message() << "gross " << c.gross << " lst " << c.lst);
        EXPECT_DOUBLE_EQ(p.gross, c.slip.gross);
        EXPECT_DOUBLE_EQ(p.paye, c.slip.paye);
        EXPECT_DOUBLE_EQ(p.nssf_employee, c.slip.nssf_employee);
        EXPECT_DOUBLE_EQ(p.nssf_employer, c.slip.nssf_employer);
        EXPECT_DOUBLE_EQ(p.lst, c.slip.lst);
        EXPECT_DOUBLE_EQ(p.net, c.slip.net);
    }
    // With only the gross given, LST is zero, so net matches the first table case.
    EXPECT_DOUBLE_EQ(core::compute_payslip(1000000).net, 748000);  // LST defaults to none
}

// Gross splits exactly into PAYE, employee NSSF, LST and net pay, with PAYE from the tax rules.
TEST_F(PayrollPayslips, PayeComesFromTheTaxRulesAndTheFiguresAddUp) {
    // Grosses sit just below, on and just above several round figures, and some carry fractions of
    // a cent so that rounding is exercised along with the tax rules.
    for (double gross : {1.0, 234999.99, 235000.0, 235000.01, 334999.995, 335000.0, 409999.99, 410000.0,
                         410000.01, 777777.777, 9999999.99, 10000000.0, 10000000.01, 25000000.0}) {
        for (double lst : {0.0, 5000.0, 0.006}) {
            core::Payslip p = core::compute_payslip(gross, lst);
            SCOPED_TRACE(testing::Message() << std::fixed << "gross " << gross << " lst " << lst);
            EXPECT_DOUBLE_EQ(p.paye, core::compute_paye(p.gross));
            // The gross is rounded to the cent before use, so it can move by at most half a cent;
            // the extra 1e-9 absorbs binary representation error such as in 334999.995.
            EXPECT_NEAR(p.gross, gross, 0.005 + 1e-9);
            // Employer NSSF is left out of this sum because the company pays it on top of the
            // gross, not out of it.
            EXPECT_NEAR(p.paye + p.nssf_employee + p.lst + p.net, p.gross, 1e-6);
            // Employer NSSF is taken from the rounded gross, not from the gross as passed in.
            EXPECT_DOUBLE_EQ(p.nssf_employer, core::round2(p.gross * 0.1));
        }
    }
}

TEST_F(PayrollStaff, AddStoresTheFieldsAndListsByName) {
    // Surrounding spaces and tabs in the name are trimmed before it is stored.
    auto id = core::add_employee("  Nakato Grace \t", "Mill operator", 850000, 2.5, "0772 123456",
                                 "1002003004", "NS-778", "MTN MoMo 0772123456");
    // With one employee in the book, the first listed entry is the one just added.
    core::Employee e = core::employees().at(0);
    EXPECT_EQ(e.id, id);
    EXPECT_EQ(e.name, "Nakato Grace");
    EXPECT_EQ(e.role, "Mill operator");
    EXPECT_EQ(e.gross_salary, 850000);
    EXPECT_EQ(e.commission_pct, 2.5);
    EXPECT_EQ(e.phone, "0772 123456");
    EXPECT_EQ(e.tin, "1002003004");
    EXPECT_EQ(e.nssf_no, "NS-778");
    EXPECT_EQ(e.bank, "MTN MoMo 0772123456");
    EXPECT_EQ(e.active, 1);

    // The names differ only in case and ties, to show how employees() orders its list.
    core::add_employee("okello");
    core::add_employee("Akello");
    auto gone = core::add_employee("Byaruhanga");
    // Same name as an existing member; ties on name are broken by id, so the later insert comes
    // second.
    auto twin = core::add_employee("Akello", "Driver");
    // The trailing false deactivates the member, which drops them from the default listing.
    core::update_employee(gone, "Byaruhanga", "", 0, 0, "", "", "", "", false);

    Names active, all;
    std::vector<std::int64_t> ids;
    for (const auto& s : core::employees()) {
        active.push_back(s.name);
        ids.push_back(s.id);
    }
    // Passing false lists inactive members too, in the same name order.
    for (const auto& s : core::employees(false)) all.push_back(s.name);
    // Upper-case letters sort before lower-case, so "okello" comes after "Nakato Grace".
    EXPECT_EQ(active, (Names{"Akello", "Akello", "Nakato Grace", "okello"}));  // byte order
    EXPECT_EQ(all, (Names{"Akello", "Akello", "Byaruhanga", "Nakato Grace", "okello"}));
    // The two "Akello" rows are ordered by id, so the second one is the duplicate added later.
    EXPECT_LT(ids[0], ids[1]);
    EXPECT_EQ(ids[1], twin);
}

TEST_F(PayrollStaff, NumbersAreReadAndBadOnesRefused) {
    struct Case {
        // Values may be numbers, strings or null, the forms a form field can hand in.
        core::Value gross, pct;
        std::string error;  // empty: accepted
        double stored_gross, stored_pct;
    } cases[] = {
        {850000, 10, "", 850000, 10},
        {"850000", " 2.5 ", "", 850000, 2.5},
        {"", "", "", 0, 0},
        {core::Value(), core::Value(), "", 0, 0},
        {-100, 0, "", -100, 0},
        {"abc", 0, "The gross salary is not a number.", 0, 0},
        {"850,000", 0, "The gross salary is not a number.", 0, 0},
        {"1e999", 0, "The gross salary is not a number.", 0, 0},
        {NaN, 0, "The gross salary is not a number.", 0, 0},
        {Inf, 0, "The gross salary is not a number.", 0, 0},
        {1000, "5%", "The commission % is not a number.", 0, 0},
        {1000, NaN, "The commission % is not a number.", 0, 0},
    };
    // A fully filled member that each accepted case overwrites through update_employee and then
    // has restored.
    auto keep = core::add_employee("Kept", "Driver", 400000, 1, "0700", "T", "N", "B");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gross.str() + " / " + c.pct.str());
        // The snapshot is taken before both calls, so a refused case must leave add and update
        // with no effect at all.
        std::string before = books();
        std::int64_t id = 0;
        // error_of returns "(accepted)" when the call throws nothing; the same inputs go through
        // add and update so both parse numbers the same way.
        EXPECT_EQ(error_of([&] { id = core::add_employee("New", "", c.gross, c.pct); }),
                  c.error.empty() ? "(accepted)" : c.error);
        EXPECT_EQ(
            error_of([&] { core::update_employee(keep, "Changed", "", c.gross, c.pct, "", "", "", ""); }),
            c.error.empty() ? "(accepted)" : c.error);
        if (c.error.empty()) {
            // Blank and null both store 0, a negative gross is kept as given, and text such as "
            // 2.5 " is trimmed and parsed.
            EXPECT_EQ(employee(id)["gross_salary"].num(), c.stored_gross);
            EXPECT_EQ(employee(id)["commission_pct"].num(), c.stored_pct);
            EXPECT_EQ(employee(keep)["gross_salary"].num(), c.stored_gross);
            // Restores the kept member so the next case begins from the same row.
            core::update_employee(keep, "Kept", "Driver", 400000, 1, "0700", "T", "N", "B");
        } else {
            EXPECT_EQ(books(), before);
        }
    }
}

TEST_F(PayrollStaff, UpdateOverwritesEveryField) {
    auto id = core::add_employee("Nakato", "Mill operator", 850000, 2.5, "0772", "TIN1", "NS1", "Stanbic");
    // Gross arrives as text and commission as an empty string, which update parses the same way as
    // add does.
    core::update_employee(id, "  Nakato Grace ", "Manager", "900000", "", "", "", "NS2", "", false);
    core::Employee e = core::employees(false).at(0);
    EXPECT_EQ(e.name, "Nakato Grace");
    EXPECT_EQ(e.role, "Manager");
    EXPECT_EQ(e.gross_salary, 900000);
    // Blank fields overwrite what was there: the empty commission becomes 0, and the emptied
    // phone, TIN and bank stay empty.
    EXPECT_EQ(e.commission_pct, 0);
    EXPECT_EQ(e.phone, "");
    EXPECT_EQ(e.tin, "");
    EXPECT_EQ(e.nssf_no, "NS2");
    EXPECT_EQ(e.bank, "");
    EXPECT_EQ(e.active, 0);
    // The member is now inactive, so the default listing is empty.
    EXPECT_TRUE(core::employees().empty());

    // The active flag is left out, so the member is reactivated; an empty name is accepted and
    // stored as given.
    core::update_employee(id, "", "Manager", 900000, 0, "", "", "NS2", "");  // active by default
    EXPECT_EQ(employee(id)["name"].str(), "");
    EXPECT_EQ(employee(id)["active"].i64(), 1);

    std::string before = books();
    // An id with no row is not an error; nothing is written.
    core::update_employee(id + 99, "Nobody", "", 1, 1, "", "", "", "");
    EXPECT_EQ(books(), before);
}

TEST_F(PayrollRun, PostsOneEntryAndOneRowPerStaffMember) {
    auto okello = staff("Okello Peter", 1000000);
    auto nakato = staff("Nakato Grace", 235000);
    // The third argument is an LST deducted from each member; the run returns how many members it
    // paid.
    EXPECT_EQ(core::run_payroll("2026-03", "amina", 10000), 2);

    struct Expect {
        std::int64_t employee;
        const char* name;
        core::Payslip slip;
        std::vector<Line> lines;
    } expected[] = {
        // by name: Nakato first
        {nakato,
         "Nakato Grace",
         {235000, 0, 11750, 23500, 10000, 213250},
         {{"5100", 258500, 0, "Salary + employer NSSF"},
          {"2200", 0, 45250, "PAYE + NSSF + LST"},
          {"2300", 0, 213250, "Net pay"}}},
        {okello,
         "Okello Peter",
         {1000000, 202000, 50000, 100000, 10000, 738000},
         {{"5100", 1100000, 0, "Salary + employer NSSF"},
          {"2200", 0, 362000, "PAYE + NSSF + LST"},
          {"2300", 0, 738000, "Net pay"}}},
    };
    // Rows are inserted in name order, so ordering by id gives Nakato first.
    auto rows = core::q("SELECT * FROM payroll ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const Expect& x = expected[i];
        const core::Row& r = rows[i];
        SCOPED_TRACE(x.name);
        EXPECT_EQ(r["employee_id"].i64(), x.employee);
        EXPECT_EQ(r["employee_name"].str(), x.name);
        EXPECT_EQ(r["period"].str(), "2026-03");
        EXPECT_EQ(r["gross"].num(), x.slip.gross);
        EXPECT_EQ(r["paye"].num(), x.slip.paye);
        EXPECT_EQ(r["nssf_employee"].num(), x.slip.nssf_employee);
        EXPECT_EQ(r["nssf_employer"].num(), x.slip.nssf_employer);
        EXPECT_EQ(r["lst"].num(), x.slip.lst);
        EXPECT_EQ(r["net"].num(), x.slip.net);
        // A run records no commission; commissions are posted separately and never written here.
        EXPECT_EQ(r["commission"].num(), 0);
        EXPECT_EQ(r["created_at"].str(), PINNED_NOW);

        std::int64_t j = r["journal_id"].i64();
        // Each member gets a journal entry of their own, which the payroll row links back to.
        EXPECT_EQ(lines(j), x.lines);
        core::Row e = entry(j);
        EXPECT_EQ(e["entry_date"].str(), "2026-03-15");  // the month is still running: today
        EXPECT_EQ(e["memo"].str(), std::string("Payroll 2026-03 \u2014 ") + x.name);
        EXPECT_EQ(e["source"].str(), "Payroll");
        EXPECT_EQ(e["created_by"].str(), "amina");
        EXPECT_EQ(e["reference"].str(), "");
        EXPECT_EQ(e["voided"].i64(), 0);
    }
    // Two members at three lines each gives six lines.
    EXPECT_EQ(count("journal"), 2);
    EXPECT_EQ(count("journal_lines"), 6);

    // The payroll rows are what the Payroll basis of the tax register counts.
    core::Tax levy{0, "Skills levy", 0.01, "Payroll", "URA", 1};
    // The levy is 1% of the month's gross payroll: 0.01 × (1,000,000 + 235,000) = 12,350.
    EXPECT_DOUBLE_EQ(core::compute_one_tax(levy, "2026-03-01", "2026-03-31"), 12350);
}

TEST_F(PayrollRun, WhoIsPaid) {
    staff("Zawadi", 400000);
    staff("Apio", 600000);
    // Zero and negative grosses are skipped by the run, as is the inactive member below.
    staff("Unpaid volunteer", 0);
    staff("Refund owed", -5000);
    auto left = staff("Left in January", 700000);
    core::update_employee(left, "Left in January", "", 700000, 0, "", "", "", "", false);
    staff("Half cent", 250000.065);  // the payroll rules would leave this entry a cent out

    // Of the six members only Apio, Half cent and Zawadi have a positive gross and are active.
    EXPECT_EQ(core::run_payroll("2026-02", "amina"), 3);
    EXPECT_EQ(paid_names("2026-02"), (Names{"Apio", "Half cent", "Zawadi"}));
    EXPECT_EQ(count("journal"), 3);
    // A past month's entry is dated on its last day; 2026 is not a leap year.
    for (const auto& r : core::q("SELECT entry_date FROM journal")) EXPECT_EQ(r[0].str(), "2026-02-28");
    // The books stay balanced to the cent.
    auto sums = *core::q1("SELECT round(sum(debit), 2), round(sum(credit), 2) FROM journal_lines");
    EXPECT_EQ(sums[0].num(), sums[1].num());
    // Each debit is gross plus 10% employer NSSF: Apio 600,000 → 660,000, Zawadi 400,000 →
    // 440,000, Half cent 250,000.07 + 25,000.01 = 275,000.08.
    EXPECT_EQ(sums[0].num(), 660000 + 275000.08 + 440000);
}

TEST_F(PayrollRun, RunThatPaysNobodyLeavesTheMonthOpen) {
    auto id = staff("Unpaid volunteer", 0);
    // A run that pays nobody writes nothing, so the month is not counted as run.
    EXPECT_EQ(core::run_payroll("2026-03", "amina"), 0);
    EXPECT_EQ(count("payroll"), 0);
    EXPECT_EQ(count("journal"), 0);
    core::update_employee(id, "Unpaid volunteer", "", 300000, 0, "", "", "", "");
    // The same month can therefore be run once someone is owed wages.
    EXPECT_EQ(core::run_payroll("2026-03", "amina"), 1);
}

TEST_F(PayrollRun, SecondRunOfAMonthIsRefused) {
    staff("Okello", 1000000);
    ASSERT_EQ(core::run_payroll("2026-03", "amina"), 1);
    // A new hire does not make a second run of the month acceptable.
    staff("Apio", 600000);  // hired since
    std::string before = books();
    EXPECT_EQ(error_of([] { core::run_payroll("2026-03", "amina"); }),
              "Payroll for 2026-03 is already saved.");
    EXPECT_EQ(books(), before);

    // Voiding the entry does not reopen the month.
    core::void_journal(last_entry());
    EXPECT_EQ(error_of([] { core::run_payroll("2026-03", "amina"); }),
              "Payroll for 2026-03 is already saved.");
    // February was never run, so it pays both members on the books now.
    EXPECT_EQ(core::run_payroll("2026-02", "amina"), 2);
}

// A missed month is caught up: its entry is dated on the month's last day, never after today, and a
// month that has not begun is refused.
TEST_F(PayrollRun, AnyMonthUpToThisOne) {
    staff("Okello", 1000000);
    const struct {
        const char* period;
        const char* entry_date;  // empty: refused
    } cases[] = {
        {"2025-07", "2025-07-31"}, {"2024-02", "2024-02-29"}, {"2025-12", "2025-12-31"},
        {"2026-02", "2026-02-28"}, {"2026-03", "2026-03-15"}, {"2026-04", ""}, {"2027-01", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.period);
        // An empty entry_date marks a month that must be refused.
        if (*c.entry_date) {
            ASSERT_EQ(core::run_payroll(c.period, "amina"), 1);
            EXPECT_EQ(entry(last_entry())["entry_date"].str(), c.entry_date);
            // payroll_entry_date gives the same date the run posts, so callers can show it before
            // running.
            EXPECT_EQ(core::payroll_entry_date(c.period), c.entry_date);
        } else {
            std::string before = books();
            EXPECT_EQ(error_of([&] { core::run_payroll(c.period, "amina"); }),
                      std::string("Payroll for ") + c.period + " cannot be run before the month begins.");
            EXPECT_EQ(books(), before);
        }
    }
    // Only months that were run are listed, newest first; the refused future months are absent.
    EXPECT_EQ(core::payroll_periods(), (Names{"2026-03", "2026-02", "2025-12", "2025-07", "2024-02"}));
}

TEST_F(PayrollRun, RefusalsLeaveTheBooksUnchanged) {
    struct Case {
        const char* name;
        std::function<void()> setup;  // applied to a fresh book with one paid staff member
        std::string period;
        double lst;
        std::string error;
    } cases[] = {
        {"no staff", [] { core::ex("DELETE FROM employees"); }, "2026-03", 0, "Add staff first."},
        {"only inactive staff", [] { core::ex("UPDATE employees SET active = 0"); }, "2026-03", 0,
         "Add staff first."},
        {"no 5100", [] { core::ex("UPDATE accounts SET code = 'x5100' WHERE code = '5100'"); }, "2026-03", 0,
         "Payroll accounts (5100/2200/2300) are missing from the chart."},
        {"no 2200", [] { core::ex("DELETE FROM accounts WHERE code = '2200'"); }, "2026-03", 0,
         "Payroll accounts (5100/2200/2300) are missing from the chart."},
        {"no 2300", [] { core::ex("DELETE FROM accounts WHERE code = '2300'"); }, "2026-03", 0,
         "Payroll accounts (5100/2200/2300) are missing from the chart."},
        {"month without zero", [] {}, "2026-3", 0, "The period must be a month written YYYY-MM."},
        {"month 13", [] {}, "2026-13", 0, "The period must be a month written YYYY-MM."},
        {"a date", [] {}, "2026-03-01", 0, "The period must be a month written YYYY-MM."},
        {"empty", [] {}, "", 0, "The period must be a month written YYYY-MM."},
        {"LST not a number", [] {}, "2026-03", NaN, "The LST amount is not a number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new book because several setups delete staff or accounts, which
        // would spoil the cases after them.
        core::close_db();
        std::filesystem::remove(book());
        core::init_db();
        // A paid member is added before setup, so each refusal is down to the setup or the
        // argument, not to an empty staff list.
        staff("Okello", 1000000);
        c.setup();
        std::string before = books();
        EXPECT_EQ(error_of([&] { core::run_payroll(c.period, "amina", c.lst); }), c.error);
        EXPECT_EQ(books(), before);
    }
}

TEST_F(PayrollRun, FailureOnTheThirdStaffMemberUndoesTheWholeRun) {
    staff("Apio", 600000);
    staff("Bukenya", 700000);
    auto third = staff("Char", 800000);
    staff("Dembe", 900000);
    // Installs a trigger that throws "disk said no" on the payroll insert for Char, the third
    // member in name order, after Apio and Bukenya have been written.
    testsupport::refuse("refuse_third", "BEFORE INSERT ON payroll", "NEW.employee_id = " + std::to_string(third),
                        "disk said no");
    std::string before = books();

    try {
        core::run_payroll("2026-03", "amina");
        ADD_FAILURE() << "the run went through";
    } catch (const core::DbError& e) {
        // The database error reaches the caller with its own message.
        EXPECT_STREQ(e.what(), "disk said no");
    }
    EXPECT_EQ(books(), before);
    // The run's transaction is closed after the failure, so later calls do not inherit it.
    EXPECT_FALSE(core::in_tx());

    // The month is still open once the cause is gone.
    testsupport::allow("refuse_third");
    // Once the trigger is removed all four members are paid, which shows the failed run left no
    // trace of the month.
    EXPECT_EQ(core::run_payroll("2026-03", "amina"), 4);
}

TEST_F(PayrollRun, EntryRefusedPartWayUndoesTheWholeRun) {
    staff("Apio", 600000);
    staff("Bukenya", 700000);
    // Apio and Bukenya sort before Char, so their entries come first in the run and must be rolled
    // back too.
    staff("Char", std::numeric_limits<double>::max());  // its entry overflows and is refused
    std::string before = books();
    EXPECT_EQ(error_of([] { core::run_payroll("2026-03", "amina"); }),
              "Entry has an amount that is not a number.");
    EXPECT_EQ(books(), before);
}

TEST_F(PayrollRun, LaterRenameLeavesEarlierRowsAlone) {
    auto id = staff("Nakato", 500000);
    core::run_payroll("2026-01", "amina");
    core::update_employee(id, "Nakato Grace", "", 500000, 0, "", "", "", "");
    core::run_payroll("2026-02", "amina");
    // Each payroll row keeps the name that was current when its month was run.
    EXPECT_EQ(paid_names("2026-01"), Names{"Nakato"});
    EXPECT_EQ(paid_names("2026-02"), Names{"Nakato Grace"});
}

TEST_F(PayrollHistory, NewestPeriodFirstThenNewestRow) {
    staff("Apio", 600000);
    staff("Bukenya", 700000);
    // Months are run out of order so that history ordering cannot come from insertion order alone.
    core::run_payroll("2026-02", "amina");
    core::run_payroll("2025-12", "amina");
    core::run_payroll("2026-03", "amina");

    std::vector<std::pair<std::string, std::string>> got;
    // History lists the newest period first and, within a period, the newest row first, so Bukenya
    // (inserted after Apio) leads.
    for (const auto& r : core::payroll_history()) got.emplace_back(r.period, r.employee_name);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"2026-03", "Bukenya"},
                                                                     {"2026-03", "Apio"},
                                                                     {"2026-02", "Bukenya"},
                                                                     {"2026-02", "Apio"},
                                                                     {"2025-12", "Bukenya"},
                                                                     {"2025-12", "Apio"}}));
    // The argument limits the result to that many of the newest rows.
    auto three = core::payroll_history(3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[2].period, "2026-02");
    EXPECT_EQ(three[2].employee_name, "Bukenya");

    // The newest row is Bukenya in 2026-03: 5% and 10% of 700,000 give 35,000 and 70,000.
    core::PayrollRow r = core::payroll_history(1).at(0);
    EXPECT_EQ(r.gross, 700000);
    EXPECT_EQ(r.paye, core::compute_paye(700000));
    EXPECT_EQ(r.nssf_employee, 35000);
    EXPECT_EQ(r.nssf_employer, 70000);
    EXPECT_EQ(r.net, core::compute_payslip(700000).net);
    EXPECT_EQ(r.journal_id, std::optional<std::int64_t>(last_entry()));
    EXPECT_EQ(r.created_at, PINNED_NOW);
}

TEST_F(PayrollCommissions, PostsAgainstCommissionsAndTheCashAccount) {
    auto nakato = staff("Nakato Grace", 500000);
    // The commissions account does not exist before the first commission.
    ASSERT_FALSE(core::account_by_code("5150"));

    struct Case {
        std::int64_t employee;
        const char* memo;
        const char* entry_memo;
        const char* line_text;
    } cases[] = {
        {nakato, "", "Commission \u2014 Nakato Grace", "Commission \u2014 Nakato Grace"},
        {nakato, "Maize sales bonus", "Maize sales bonus", "Maize sales bonus"},
        {nakato + 99, "", "Commission \u2014 ", "Commission \u2014 "},  // no such staff member
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry_memo);
        // Arguments are date, employee, amount, the cash account paid from, memo and user; the
        // call returns the journal id.
        auto j = core::record_commission("2026-03-10", c.employee, 45000, id_of("1010"), c.memo, "amina");
        EXPECT_EQ(lines(j),
                  (std::vector<Line>{{"5150", 45000, 0, c.line_text}, {"1010", 0, 45000, c.line_text}}));
        core::Row e = entry(j);
        EXPECT_EQ(e["memo"].str(), c.entry_memo);
        EXPECT_EQ(e["source"].str(), "Commission");
        EXPECT_EQ(e["entry_date"].str(), "2026-03-10");
        EXPECT_EQ(e["created_by"].str(), "amina");
    }
    // The first commission created 5150 as an expense account.
    auto acc = core::account_by_code("5150");
    ASSERT_TRUE(acc);
    EXPECT_EQ(acc->name, "Commissions");
    EXPECT_EQ(acc->type, "Expense");
    EXPECT_EQ(acc->subtype, std::optional<std::string>("Operating Expense"));
    EXPECT_EQ(count("payroll"), 0);  // commissions stay out of the payroll history
}

TEST_F(PayrollCommissions, UsesAnExistingAccountEvenWhenInactive) {
    // The account is made inactive below; record_commission still posts to it rather than adding
    // another 5150.
    auto id = core::add_account("5150", "Sales commissions", "Expense");
    core::update_account(id, "Sales commissions", "5150", "", false, false);
    auto accounts_before = count("accounts");
    // A gross of 1 is enough because a commission does not depend on salary.
    auto j = core::record_commission("2026-03-10", staff("Apio", 1), 1000, id_of("1000"));
    EXPECT_EQ(std::get<0>(lines(j)[0]), "5150");
    EXPECT_EQ(
        (*core::q1("SELECT account_id FROM journal_lines WHERE journal_id = ? ORDER BY id", {j}))[0].i64(),
        id);
    EXPECT_EQ(count("accounts"), accounts_before);
}

// The errors are the journal's own, so amounts are checked when the entry is posted.
TEST_F(PayrollCommissions, RefusedAmountsPostNothing) {
    auto apio = staff("Apio", 600000);
    struct Case {
        double amount;
        const char* error;
    } cases[] = {
        {0, "Entry has no amounts."},
        {NaN, "Entry has an amount that is not a number."},
        {Inf, "Entry has an amount that is not a number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(error_of([&] { core::record_commission("2026-03-10", apio, c.amount, id_of("1000")); }),
                  c.error);
        EXPECT_EQ(count("journal"), 0);
        EXPECT_EQ(count("journal_lines"), 0);
    }
    // A refused commission adds no account either.
    EXPECT_FALSE(core::account_by_code("5150"));
}

using PayrollPayments = PayrollBase;

// Net wages are paid out of a cash account, all at once or one member at a time, and nobody is paid twice.
TEST_F(PayrollPayments, WagesPaidClearWagesPayableAndNeverTwice) {
    auto okello = staff("Okello Peter", 1000000);  // net 748,000
    auto nakato = staff("Nakato Grace", 235000);   // net 223,250
    ASSERT_EQ(core::run_payroll("2026-02", "amina"), 2);
    const auto cash = id_of("1000"), momo = id_of("1010");
    // The run credited both nets to 2300: 748,000 + 223,250 = 971,250.
    EXPECT_DOUBLE_EQ(core::account_balance(id_of("2300")), 971250);

    // Part of one member's wages by mobile money, then more than the rest is refused.
    EXPECT_DOUBLE_EQ(core::pay_wages("2026-02", momo, "2026-03-01", nakato, 100000, "Mobile Money", "amina"),
                     100000);
    EXPECT_EQ(entry(last_entry())["memo"].str(), "Wages 2026-02 \u2014 Nakato Grace (Mobile Money)");
    // The payment clears wages payable by debiting 2300 and crediting the account paid from.
    EXPECT_EQ(lines(last_entry()), (std::vector<Line>{{"2300", 100000, 0, "Net pay"}, {"1010", 0, 100000, "Wages 2026-02 \u2014 Nakato Grace (Mobile Money)"}}));
    std::string before = books();
    // 223,250 net less 100,000 paid leaves 123,250, so one cent more is refused.
    EXPECT_EQ(error_of([&] { core::pay_wages("2026-02", momo, "2026-03-02", nakato, 123250.01); }),
              "That is more than is owed (UGX 123,250).");
    EXPECT_EQ(books(), before);

    // Everybody: what is still owed, to the cent.
    EXPECT_DOUBLE_EQ(core::pay_wages("2026-02", cash, "2026-03-05"), 748000 + 123250);
    EXPECT_DOUBLE_EQ(core::account_balance(id_of("2300")), 0);
    for (const auto& r : core::payroll_run_rows("2026-02")) {
        SCOPED_TRACE(r.employee_name);
        // paid adds up all payments against the payslip, and paid_on holds the date of the latest
        // one.
        EXPECT_DOUBLE_EQ(r.paid, r.net);
        EXPECT_EQ(r.paid_on, "2026-03-05");
    }

    // Paid already, all or one; a month without a run; someone not in the run.
    auto later = staff("Hired in March", 300000);
    const struct {
        const char* name;
        std::function<void()> pay;
        std::string error;
    } refusals[] = {
        {"all again", [&] { core::pay_wages("2026-02", cash, "2026-03-06"); }, "The wages of 2026-02 are paid already."},
        {"one again", [&] { core::pay_wages("2026-02", cash, "2026-03-06", okello); },
         "The wages of Okello Peter are paid already."},
        {"no run", [&] { core::pay_wages("2026-01", cash, "2026-03-06"); }, "No payroll for 2026-01 to pay."},
        {"not in it", [&] { core::pay_wages("2026-02", cash, "2026-03-06", later); },
         "Hired in March is not in the payroll of 2026-02."},
        {"negative", [&] { core::pay_wages("2026-02", cash, "2026-03-06", okello, -5); }, "Enter an amount."},
        {"part to all", [&] { core::pay_wages("2026-02", cash, "2026-03-06", 0, 100); },
         "Pay all staff what is owed, or choose one to pay part."},
    };
    // One snapshot covers every refusal, because each must leave the books exactly as they were.
    before = books();
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of(c.pay), c.error);
        EXPECT_EQ(books(), before);
    }
}

TEST_F(PayrollPayments, WagesPaymentInAClosedPeriodIsRefused) {
    staff("Okello Peter", 1000000);
    core::run_payroll("2026-01", "amina");
    // The February payment below is accepted, so the lock depends on the payment date, not on the
    // payroll month.
    core::set_books_closed_up_to("2026-01-31", {"admin", "Admin", "Admin"});
    std::string before = books();
    EXPECT_NE(error_of([&] { core::pay_wages("2026-01", id_of("1000"), "2026-01-31"); }), "(accepted)");
    EXPECT_EQ(books(), before);
    EXPECT_DOUBLE_EQ(core::pay_wages("2026-01", id_of("1000"), "2026-02-01"), 748000);
}

// A wage payment voided in the transactions screen is owed again; the payments are kept per payslip.
TEST_F(PayrollPayments, AVoidedPaymentIsOwedAgain) {
    auto okello = staff("Okello Peter", 1000000);
    staff("Nakato Grace", 235000);
    core::run_payroll("2026-02", "amina");
    // A part payment of 300,000 to Okello; its journal entry is voided below.
    core::pay_wages("2026-02", id_of("1000"), "2026-03-01", okello, 300000);
    const auto wrong = last_entry();
    core::pay_wages("2026-02", id_of("1000"), "2026-03-02");
    // Each payment is stored as a row against its payslip, so a partial payment and the balance
    // make two rows.
    EXPECT_EQ(count("payroll_payments"), 3);  // Okello's part, then the rest of each
    // Voiding the entry also cancels its payment row, so the 300,000 is owed again.
    core::void_entry(wrong, "Paid from the wrong till", {"admin", "Admin", "Admin"});
    EXPECT_DOUBLE_EQ(core::account_balance(id_of("2300")), 300000);
    // With no amount given, Okello is paid just the 300,000 still owed, here from another account.
    EXPECT_DOUBLE_EQ(core::pay_wages("2026-02", id_of("1010"), "2026-03-03", okello), 300000);
    EXPECT_DOUBLE_EQ(core::account_balance(id_of("2300")), 0);
    for (const auto& r : core::payroll_run_rows("2026-02")) EXPECT_DOUBLE_EQ(r.paid, r.net) << r.employee_name;
}

// PAYE goes to URA and NSSF (both shares) to the fund, each as its own entry; what was remitted is kept.
TEST_F(PayrollPayments, PayeAndNssfRemittedClearTheirLiability) {
    staff("Okello Peter", 1000000);
    staff("Nakato Grace", 235000);
    core::run_payroll("2026-01", "amina");
    core::run_payroll("2026-02", "amina");
    const auto bank = id_of("1020");
    // Only February is counted: PAYE 202,000 from Okello (Nakato's is 0) and NSSF of both shares
    // for both members.
    const auto owed = core::statutory_owed("2026-02");
    EXPECT_DOUBLE_EQ(owed.paye, 202000);
    // 50,000 + 100,000 + 11,750 + 23,500 = 185,250.
    EXPECT_DOUBLE_EQ(owed.nssf, 50000 + 100000 + 11750 + 23500);

    auto paid = core::remit_statutory("2026-02", bank, "2026-03-10", "amina");
    EXPECT_DOUBLE_EQ(paid.paye, owed.paye);
    EXPECT_DOUBLE_EQ(paid.nssf, owed.nssf);
    // Remittance posts PAYE first and then NSSF, so the NSSF entry is the last one and PAYE the
    // one before it.
    auto j = last_entry();
    EXPECT_EQ(entry(j - 1)["memo"].str(), "PAYE 2026-02 to URA");
    EXPECT_EQ(lines(j - 1), (std::vector<Line>{{"2200", 202000, 0, "PAYE"}, {"1020", 0, 202000, "PAYE 2026-02 to URA"}}));
    EXPECT_EQ(entry(j)["memo"].str(), "NSSF 2026-02");
    EXPECT_EQ(lines(j), (std::vector<Line>{{"2200", 185250, 0, "NSSF employee + employer"}, {"1020", 0, 185250, "NSSF 2026-02"}}));

    std::string before = books();
    EXPECT_EQ(error_of([&] { core::remit_statutory("2026-02", bank, "2026-03-11"); }),
              "PAYE and NSSF for 2026-02 are paid already.");
    EXPECT_EQ(error_of([&] { core::remit_statutory("2025-12", bank, "2026-03-11"); }),
              "No payroll for 2025-12 to pay.");
    EXPECT_EQ(books(), before);

    // January still owed; once remitted, 2200 holds nothing.
    core::remit_statutory("2026-01", bank, "2026-03-11");
    // These runs had no LST, so once PAYE and NSSF for both months are remitted, 2200 is empty.
    EXPECT_DOUBLE_EQ(core::account_balance(id_of("2200")), 0);
}

// The year to date runs from the start of the financial year to the payslip's month, runs that stand only.
TEST_F(PayrollPayments, YearToDate) {
    auto okello = staff("Okello Peter", 1000000);
    staff("Nakato Grace", 235000);
    // June falls in the financial year before the fy_start set next, so it is left out of the
    // later totals.
    for (const char* p : {"2025-06", "2025-07", "2025-08", "2025-09"}) core::run_payroll(p, "amina");
    core::set_setting("fy_start", "2025-07-01");
    // Finds Okello's payslip row for a month among that month's payroll rows.
    auto find = [&](const char* period) {
        for (const auto& r : core::payroll_run_rows(period))
            if (r.employee_id == okello) return r;
        throw std::runtime_error("no row");
    };
    core::PayrollRow ytd = core::payroll_year_to_date(find("2025-08"));
    // July and August of Okello's gross: 2 × 1,000,000; PAYE and net are likewise twice 202,000
    // and 748,000.
    EXPECT_DOUBLE_EQ(ytd.gross, 2000000);
    EXPECT_DOUBLE_EQ(ytd.paye, 404000);
    EXPECT_DOUBLE_EQ(ytd.nssf_employer, 200000);
    EXPECT_DOUBLE_EQ(ytd.net, 1496000);
    // June lies in the previous year, so its total is only its own month.
    EXPECT_DOUBLE_EQ(core::payroll_year_to_date(find("2025-06")).gross, 1000000);  // the year before
    // A voided run counts no more.
    core::void_journal(find("2025-07").journal_id.value());
    // With July voided, September's total is August plus September only.
    EXPECT_DOUBLE_EQ(core::payroll_year_to_date(find("2025-09")).gross, 2000000);
}

}  // namespace
