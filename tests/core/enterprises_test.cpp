/*
 * Tests the enterprise list and what is built on it: the income statement split into enterprise
 * columns, the splitting of an amount by percentage shares, a staff member's shares, retagging of
 * posted entries, and gross margins set against yearly budgets. The fixture's helpers build
 * posting lines by account code with an optional tag, read back one line's tag, and snapshot the
 * key tables together with the audit log, so a refused call can be shown to have written nothing.
 * Three users of different roles drive the permission checks.
 */
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;

const core::SignedInUser ADMIN{"admin", "Administrator", "Admin"};
const core::SignedInUser ACCOUNTANT{"amina", "Amina", "Accountant"};
const core::SignedInUser VIEWER{"victor", "Victor", "Viewer"};

class Enterprises : public BookTest {
  protected:
    // A line on the account with this code, tagged or not.
    static core::PostingLine dr(const char* code, double amount, std::optional<std::int64_t> enterprise = {}) {
        // The braces fill the account, the debit, no credit, empty text and the tag; cr() below
        // swaps debit and credit.
        return {id_of(code), amount, std::nullopt, "", enterprise};
    }
    static core::PostingLine cr(const char* code, double amount, std::optional<std::int64_t> enterprise = {}) {
        return {id_of(code), std::nullopt, amount, "", enterprise};
    }
    // Expects the entry to have exactly one line on that account and takes the first row the query
    // returns.
    static std::optional<std::int64_t> tag_of_line(std::int64_t journal_id, const char* code) {
        return core::q1("SELECT enterprise_id FROM journal_lines WHERE journal_id = ? AND account_id = ?",
                        {journal_id, id_of(code)})
            ->operator[](0)
            .opt_i64();
    }
    // The rows of the tables keyed by enterprise and staff member or year, which have no id of their own.
    static std::string rows_of(const char* table) {
        std::string s;
        // Both tables are keyed by their first two columns; a server keeps no row order of its own.
        for (const auto& r : core::q(std::string("SELECT * FROM ") + table + " ORDER BY 1, 2")) {
            // Every column is joined with "|", so a change in any field shows up in the
            // comparison.
            for (size_t i = 0; i < r.size(); ++i) s += r[i].str() + "|";
            s += "\n";
        }
        // The audit log is part of the snapshot, so a refused call that wrote only an audit row
        // would still show a difference.
        return s + dump({"audit_log"});
    }
    // audit_log(1) gives the newest entry, and at(0) throws if the log is empty.
    static core::AuditEntry last_audit() { return core::audit_log(1).at(0); }
};

TEST_F(Enterprises, TheEnterpriseColumnsAddUpToTheIncomeStatementWithSplitUntaggedAndVoidedEntries) {
    // A book without enterprises: the whole farm and the total only.
    EXPECT_FALSE(core::have_enterprises());
    // Before any enterprise exists, the statement has just the whole farm and the total, both 10.
    core::post_journal("2026-02-03", "Sale", {dr("1000", 10), cr("4010", 10)});
    auto plain = core::income_statement_by_enterprise();
    ASSERT_EQ(plain.columns.size(), 2u);
    EXPECT_EQ(plain.columns[0].name, "Whole farm");
    EXPECT_EQ(plain.columns[1].name, "Total");
    EXPECT_EQ(plain.net_profit, (std::vector<double>{10, 10}));

    auto maize = core::add_enterprise("Maize", "Crop", "acre", ADMIN);
    auto poultry = core::add_enterprise("Poultry", "Livestock", "bird", ADMIN);
    auto milling = core::add_enterprise("Milling", "Processing", "tonne", ADMIN);
    auto beans = core::add_enterprise("Beans", "Crop", "", ADMIN);
    EXPECT_TRUE(core::have_enterprises());
    // A sale split three ways with odd cents, costs per enterprise, overhead left untagged.
    core::post_journal("2026-02-10", "Market day",
                       {dr("1000", 3500.39), cr("4010", 1000.01, maize), cr("4010", 2000.03, poultry),
                        cr("4010", 500.35)});
    // The untagged expense on 5200 goes to Whole farm, and the cash credit, 300.33 + 123.45 +
    // 700.07 + 0.01 = 1123.86, is in no column.
    core::post_journal("2026-02-11", "Inputs",
                       {dr("5010", 300.33, maize), dr("5100", 123.45, poultry), dr("5200", 700.07),
                        dr("5010", 0.01, milling), cr("1000", 1123.86)});
    core::post_journal("2026-03-01", "Bran", {dr("1000", 250.5), cr("4000", 250.5, milling)});
    // A refund on the same account nets the enterprise's income down.
    core::post_journal("2026-03-02", "Refund", {dr("4010", 0.02, maize), cr("1000", 0.02)});
    // The cash line tagged by mistake: balance-sheet lines are not part of any column.
    core::post_journal("2026-03-03", "Odd", {dr("1000", 9.99, maize), cr("4200", 9.99, poultry)});
    // The voided 77777 must not reach Maize or the total; the expected Maize income leaves it out.
    auto voided = core::post_journal("2026-03-04", "Wrong", {dr("1000", 77777), cr("4010", 77777, maize)});
    core::void_journal(voided);
    // Dated May, this sale falls only in the open period and the April to December period.
    core::post_journal("2026-05-04", "Later", {dr("1000", 55.55), cr("4010", 55.55, maize)});
    // Retired with lines in the books: still a column while its lines are in the period. Beans, retired
    // with none, is not.
    core::update_enterprise({milling, "Milling", "Processing", "tonne", 0}, ADMIN);
    core::update_enterprise({beans, "Beans", "Crop", "", 0}, ADMIN);

    struct Period {
        const char* from;
        const char* to;
        std::vector<std::string> columns;
        double maize_income, maize_expense;
    };
    // Empty dates cover every entry. Maize income is 1000.01 − 0.02 + 55.55 = 1055.54 over all
    // dates and 999.99 for February to March. Milling has no lines from April on, so it drops out;
    // Poultry, still active, stays without lines. Columns run by name, then Whole farm and Total.
    const Period periods[] = {
        {"", "", {"Maize", "Milling", "Poultry", "Whole farm", "Total"}, 1055.54, 300.33},
        {"2026-02-01", "2026-03-31", {"Maize", "Milling", "Poultry", "Whole farm", "Total"}, 999.99, 300.33},
        {"2026-04-01", "2026-12-31", {"Maize", "Poultry", "Whole farm", "Total"}, 55.55, 0},
    };
    for (const Period& p : periods) {
        SCOPED_TRACE(std::string(p.from) + ".." + p.to);
        auto by = core::income_statement_by_enterprise(p.from, p.to);
        auto is = core::income_statement(p.from, p.to);
        std::vector<std::string> names;
        for (const auto& c : by.columns) names.push_back(c.name);
        EXPECT_EQ(names, p.columns);
        // Maize sorts first; the total column, last, has no enterprise id.
        EXPECT_EQ(by.columns[0].enterprise_id, maize);
        EXPECT_FALSE(by.columns.back().enterprise_id);
        const size_t total = by.columns.size() - 1;
        EXPECT_EQ(by.total_income[0], p.maize_income);
        EXPECT_EQ(by.total_expense[0], p.maize_expense);
        EXPECT_EQ(by.total_income[total], is.total_income);
        EXPECT_EQ(by.total_expense[total], is.total_expense);
        EXPECT_EQ(by.net_profit[total], is.net_profit);
        // Line by line, the total column is the income statement; the columns before it add up to it.
        auto same_lines = [&](const std::vector<core::EnterpriseRow>& rows,
                              const std::vector<core::StatementLine>& lines) {
            // Each row matches the statement line in the same position by code and name, and every
            // row has one amount per column.
            ASSERT_EQ(rows.size(), lines.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                SCOPED_TRACE(rows[i].code);
                EXPECT_EQ(rows[i].code, lines[i].code);
                EXPECT_EQ(rows[i].name, lines[i].name);
                ASSERT_EQ(rows[i].amounts.size(), by.columns.size());
                // The total is compared with the statement amount rounded to the cent, and the
                // columns before it must add up to it at the cent.
                EXPECT_EQ(rows[i].amounts[total], core::round2(lines[i].amount));
                double sum = 0;
                for (size_t c = 0; c < total; ++c) sum += rows[i].amounts[c];
                EXPECT_EQ(core::round2(sum), rows[i].amounts[total]);
            }
        };
        same_lines(by.income, is.income);
        same_lines(by.expense, is.expense);
        // The same adding-up holds for the three total rows.
        for (const auto* totals : {&by.total_income, &by.total_expense, &by.net_profit}) {
            double sum = 0;
            for (size_t c = 0; c < total; ++c) sum += (*totals)[c];
            EXPECT_EQ(core::round2(sum), (*totals)[total]);
        }
    }
}

TEST_F(Enterprises, AShareSplitsAnAmountToTheCentAndThePartsAddUpToTheWhole) {
    struct Case {
        double amount;
        std::vector<double> shares, parts;
    };
    // Every part but the last is its share of the amount rounded to the cent, and the last takes
    // the rest. For example, 1000 at 33.33% gives 333.30 twice, leaving 333.40; 0.01 at 40% gives
    // 0.00, leaving 0.01. With no shares the whole amount is one part, and 99.999 comes out at
    // 100.00, rounded.
    const Case cases[] = {
        {100.01, {60, 40}, {60.01, 40.00}},
        {1234567.89, {60, 40}, {740740.73, 493827.16}},
        {-100.01, {60, 40}, {-60.01, -40.00}},
        {1000, {33.33, 33.33, 33.34}, {333.30, 333.30, 333.40}},
        {0.05, {50, 50}, {0.02, 0.03}},
        {0.01, {40, 60}, {0.00, 0.01}},
        {2500000.55, {}, {2500000.55}},
        {99.999, {100}, {100.00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        std::vector<core::EnterpriseShare> shares;
        // Each share is given enterprise id 1; only the percentages are used here.
        for (double s : c.shares) shares.push_back({1, s});
        auto parts = core::split_by_shares(c.amount, shares);
        EXPECT_EQ(parts, c.parts);
        double sum = 0;
        for (double x : parts) sum += x;
        // The parts add up to the amount rounded to the cent.
        EXPECT_EQ(core::round2(sum), core::round2(c.amount));
    }
}

TEST_F(Enterprises, OnlyAnAdminOrAnAccountantKeepsTheListNamesAreTrimmedAndUniqueEachChangeAudited) {
    // The name and unit are trimmed, so the audit reads "Maize" and "per acre".
    auto maize = core::add_enterprise("  Maize ", "Crop", " acre ", ACCOUNTANT);
    EXPECT_EQ(last_audit().action, "Added enterprise");
    EXPECT_EQ(last_audit().details, "Maize (Crop, per acre)");
    struct Refusal {
        const char* name;
        const char* kind;
        core::SignedInUser user;
        const char* message;
    };
    // Each refusal is tried on both add and update; the checks cover role, blank name, duplicate
    // name regardless of case, and an unknown kind.
    const Refusal refusals[] = {
        {"Poultry", "Livestock", VIEWER, "A Viewer cannot change enterprises."},
        {"  ", "Crop", ADMIN, "Enter a name."},
        {" maize", "Crop", ADMIN, "That enterprise already exists."},
        {"Poultry", "Birds", ADMIN, "Choose a kind: Crop, Livestock, Processing, Trading or Other."},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.message);
        EXPECT_EQ(error_of([&] { core::add_enterprise(r.name, r.kind, "", r.user); }), r.message);
        // error_of gives "(accepted)" when the call goes through. " maize" only renames Maize
        // itself, so the update is allowed; the empty unit also clears the unit.
        EXPECT_EQ(error_of([&] { core::update_enterprise({maize, r.name, r.kind, "", 1}, r.user); }),
                  std::string(r.name) == " maize" ? "(accepted)" : r.message);
    }
    // Renaming to itself in other letters is allowed and audited.
    EXPECT_EQ(last_audit().details, "Enterprise Maize: name Maize \u2192 maize; unit acre \u2192 none");
    // Restores the name and unit; the identical update that follows leaves the enterprises and the
    // audit log untouched.
    core::update_enterprise({maize, "Maize", "Crop", "acre", 1}, ADMIN);
    std::string before = dump({"enterprises", "audit_log"});
    core::update_enterprise({maize, "Maize", "Crop", "acre", 1}, ADMIN);
    EXPECT_EQ(dump({"enterprises", "audit_log"}), before);
    // maize + 99 is an id the test never created.
    EXPECT_EQ(error_of([&] { core::update_enterprise({maize + 99, "Beans", "Crop", "", 1}, ADMIN); }),
              "Enterprise not found.");

    auto poultry = core::add_enterprise("Poultry", "Livestock", "", ADMIN);
    // The duplicate check compares against the other enterprises regardless of case.
    EXPECT_EQ(error_of([&] { core::update_enterprise({poultry, "MAIZE", "Livestock", "", 1}, ADMIN); }),
              "That enterprise already exists.");
    core::update_enterprise({maize, "Maize", "Crop", "acre", 0}, ADMIN);
    EXPECT_EQ(last_audit().details, "Enterprise Maize: active 1 \u2192 0");
    // By default enterprises() lists only active ones, and false also includes the retired.
    // have_enterprises() stays true while any enterprise is active.
    ASSERT_EQ(core::enterprises().size(), 1u);
    EXPECT_EQ(core::enterprises()[0].name, "Poultry");
    EXPECT_EQ(core::enterprises(false).size(), 2u);
    EXPECT_TRUE(core::have_enterprises());
    core::update_enterprise({poultry, "Poultry", "Livestock", "", 0}, ADMIN);
    EXPECT_FALSE(core::have_enterprises());
}

TEST_F(Enterprises, AStaffMembersSharesAddUpToAHundredAndNameEachEnterpriseOnce) {
    auto maize = core::add_enterprise("Maize", "Crop", "", ADMIN);
    auto poultry = core::add_enterprise("Poultry", "Livestock", "", ADMIN);
    auto emp = core::add_employee("Sarah Nansubuga", "Herder", 800000);
    struct Refusal {
        std::vector<core::EnterpriseShare> shares;
        core::SignedInUser user;
        const char* message;
    };
    // The refusals cover role, a zero share, a negative share, shares totalling 90, a repeated
    // enterprise and an unknown id; each must leave the shares and the audit log as they were.
    const Refusal refusals[] = {
        {{{maize, 60}, {poultry, 40}}, VIEWER, "A Viewer cannot change staff."},
        {{{maize, 100}, {poultry, 0}}, ADMIN, "Each share must be above 0%."},
        {{{maize, 110}, {poultry, -10}}, ADMIN, "Each share must be above 0%."},
        {{{maize, 60}, {poultry, 30}}, ADMIN, "The shares must add up to 100%."},
        {{{maize, 60}, {maize, 40}}, ADMIN, "Name each enterprise only once."},
        {{{maize, 60}, {poultry + 9, 40}}, ADMIN, "Enterprise not found."},
    };
    std::string before = rows_of("employee_enterprises");
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.message);
        EXPECT_EQ(error_of([&] { core::set_employee_enterprises(emp, r.shares, r.user); }), r.message);
        EXPECT_EQ(rows_of("employee_enterprises"), before);
    }
    EXPECT_TRUE(core::employee_enterprises(emp).empty());
    // Shares keep the order they were given in, Poultry first, rather than id order.
    core::set_employee_enterprises(emp, {{poultry, 60}, {maize, 40}}, ACCOUNTANT);
    auto shares = core::employee_enterprises(emp);
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_EQ(shares[0].enterprise_id, poultry);
    EXPECT_EQ(shares[0].share, 60);
    EXPECT_EQ(shares[1].enterprise_id, maize);
    EXPECT_EQ(last_audit().details,
              "Staff Sarah Nansubuga: enterprises Whole farm \u2192 Poultry 60%, Maize 40%");
    // An empty list clears the shares, and the audit names that state Whole farm.
    core::set_employee_enterprises(emp, {}, ADMIN);
    EXPECT_TRUE(core::employee_enterprises(emp).empty());
    EXPECT_EQ(last_audit().details,
              "Staff Sarah Nansubuga: enterprises Poultry 60%, Maize 40% \u2192 Whole farm");
}

TEST_F(Enterprises, SharesWrittenBeforeTheyCarriedTheirPlaceKeepTheirOrder) {
    // The shares' place numbers are cleared and the books reopened, and the shares must still come
    // back in the order they were written.
    if (core::on_server()) GTEST_SKIP() << "Books on a server never held shares without their places.";
    auto maize = core::add_enterprise("Maize", "Crop", "", ADMIN);
    auto poultry = core::add_enterprise("Poultry", "Livestock", "", ADMIN);
    auto emp = core::add_employee("Sarah Nansubuga", "Herder", 800000);
    core::set_employee_enterprises(emp, {{poultry, 60}, {maize, 40}}, ADMIN);
    core::ex("UPDATE employee_enterprises SET line_no = NULL");
    restart();
    auto shares = core::employee_enterprises(emp);
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_EQ(shares[0].enterprise_id, poultry);
    EXPECT_EQ(shares[1].enterprise_id, maize);
}

TEST_F(Enterprises, TaggingChangesTheIncomeAndExpenseLinesOnlyAuditedAndIsRefusedInAClosedPeriod) {
    auto maize = core::add_enterprise("Maize", "Crop", "", ADMIN);
    auto poultry = core::add_enterprise("Poultry", "Livestock", "", ADMIN);
    auto sale = core::post_journal("2026-03-02", "Sale", {dr("1000", 300), cr("4010", 200), cr("4000", 100, poultry)},
                                   "RCPT-1");
    auto feed = core::post_journal("2026-03-03", "Feed", {dr("5010", 50), cr("1000", 50)});
    auto old = core::post_journal("2026-01-20", "Old", {dr("5010", 5), cr("1000", 5)});
    auto voided = core::post_journal("2026-03-04", "Wrong", {dr("5010", 7), cr("1000", 7)});
    core::void_journal(voided);

    // feed is listed twice and the voided entry is included; both are retagged, and feed is
    // audited once.
    core::tag_entries({sale, feed, feed, voided}, maize, ACCOUNTANT);
    EXPECT_EQ(tag_of_line(sale, "4010"), maize);
    EXPECT_EQ(tag_of_line(sale, "4000"), maize);
    // Only income and expense lines take the tag, so the cash line stays untagged, while the
    // Poultry line on 4000 moves to Maize.
    EXPECT_EQ(tag_of_line(sale, "1000"), std::nullopt);
    EXPECT_EQ(tag_of_line(feed, "5010"), maize);
    EXPECT_EQ(tag_of_line(voided, "5010"), maize);
    // Newest first: audit[0] is the voided entry, audit[1] feed and audit[2] the sale. Each
    // entry's audit lists every tag its lines had before, together with the entry's reference.
    auto audit = core::audit_log(3);
    ASSERT_EQ(audit.size(), 3u);
    EXPECT_EQ(audit[2].action, "Tagged entry");
    EXPECT_EQ(audit[2].details,
              "Entry " + std::to_string(sale) + " RCPT-1: enterprise Whole farm, Poultry \u2192 Maize");
    EXPECT_EQ(audit[1].details, "Entry " + std::to_string(feed) + ": enterprise Whole farm \u2192 Maize");
    // Already so: nothing written.
    std::string before = dump({"journal_lines", "audit_log"});
    // Every line already carries Maize, so nothing is written.
    core::tag_entries({sale}, maize, ADMIN);
    EXPECT_EQ(dump({"journal_lines", "audit_log"}), before);

    core::set_books_closed_up_to("2026-01-31", ADMIN);
    before = dump({"journal_lines", "audit_log"});
    // old is dated 2026-01-20, inside the closed period, so the whole call is refused and feed
    // keeps its tag too.
    EXPECT_EQ(error_of([&] { core::tag_entries({feed, old}, poultry, ADMIN); }),
              "The books are closed up to 2026-01-31. Choose a later date.");
    EXPECT_EQ(error_of([&] { core::tag_entries({feed}, poultry, VIEWER); }), "A Viewer cannot tag entries.");
    EXPECT_EQ(error_of([&] { core::tag_entries({feed}, poultry + 9, ADMIN); }), "Enterprise not found.");
    EXPECT_EQ(error_of([&] { core::tag_entries({feed, voided + 9}, poultry, ADMIN); }),
              "Entry " + std::to_string(voided + 9) + " not found.");
    // None of the four refused calls wrote anything.
    EXPECT_EQ(dump({"journal_lines", "audit_log"}), before);

    // nullopt clears the tags, which the audit names Whole farm.
    core::tag_entries({sale}, std::nullopt, ADMIN);
    EXPECT_EQ(tag_of_line(sale, "4010"), std::nullopt);
    EXPECT_EQ(tag_of_line(sale, "4000"), std::nullopt);
    EXPECT_EQ(last_audit().details, "Entry " + std::to_string(sale) + " RCPT-1: enterprise Maize \u2192 Whole farm");
}

TEST_F(Enterprises, GrossMarginsPerUnitBesideTheBudgetOfTheYearsThePeriodTouches) {
    auto maize = core::add_enterprise("Maize", "Crop", "acre", ADMIN);
    auto poultry = core::add_enterprise("Poultry", "Livestock", "", ADMIN);
    // The arguments are year, budget and quantity; nullopt leaves either one unset.
    core::set_enterprise_year(maize, "2026", 1000000, 5, ACCOUNTANT);
    EXPECT_EQ(last_audit().details, "Maize 2026: budget none \u2192 1,000,000; quantity none \u2192 5");
    core::set_enterprise_year(maize, "2025", 500000.5, 4, ADMIN);
    core::set_enterprise_year(poultry, "2026", std::nullopt, 300, ADMIN);
    core::post_journal("2025-11-05", "Maize sale", {dr("1000", 400000), cr("4010", 400000, maize)});
    core::post_journal("2026-02-05", "Maize sale", {dr("1000", 1500000), cr("4010", 1500000, maize)});
    core::post_journal("2026-02-06", "Seed", {dr("5010", 250000.01, maize), cr("1000", 250000.01)});
    core::post_journal("2026-02-07", "Eggs", {dr("1000", 90000), cr("4010", 90000, poultry)});
    core::post_journal("2026-02-08", "Rent", {dr("5200", 100000), cr("1000", 100000)});

    struct Case {
        const char* from;
        const char* to;
        std::map<std::int64_t, double> quantities;
        double maize_margin;
        std::optional<double> maize_quantity, maize_per_unit, maize_budget;
    };
    // For 2026 the Maize margin is 1500000 − 250000.01 = 1249999.99; divided by the year's
    // quantity of 5 that gives 250000, or 312500 with 4 passed in. Over mid-2025 to mid-2026 the
    // budgets add up to 500000.5 + 1000000 = 1500000.5 and the income to 1900000, but no single
    // year's quantity applies, so there is none unless one is passed. 2024 has nothing at all.
    const Case cases[] = {
        {"2026-01-01", "2026-12-31", {}, 1249999.99, 5, 250000, 1000000},
        {"2026-01-01", "2026-12-31", {{maize, 4}}, 1249999.99, 4, 312500, 1000000},
        {"2025-06-01", "2026-06-30", {}, 1649999.99, std::nullopt, std::nullopt, 1500000.5},
        {"2025-06-01", "2026-06-30", {{maize, 3}}, 1649999.99, 3, 550000, 1500000.5},
        {"2024-01-01", "2024-12-31", {}, 0, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + ".." + c.to);
        auto margins = core::gross_margins(c.from, c.to, c.quantities);
        ASSERT_EQ(margins.size(), 2u);
        const auto& m = margins[0];
        EXPECT_EQ(m.name, "Maize");
        EXPECT_EQ(m.unit, "acre");
        EXPECT_EQ(m.margin, c.maize_margin);
        EXPECT_EQ(core::round2(m.income - m.direct_costs), m.margin);
        EXPECT_EQ(m.quantity, c.maize_quantity);
        EXPECT_EQ(m.margin_per_unit, c.maize_per_unit);
        EXPECT_EQ(m.budget, c.maize_budget);
        // No unit: no margin per unit, whatever the quantity. The rent is overhead, in no margin.
        EXPECT_EQ(margins[1].name, "Poultry");
        // Poultry has no unit, so it gets no margin per unit even with its quantity of 300, and it
        // has no budget.
        EXPECT_FALSE(margins[1].margin_per_unit);
        EXPECT_FALSE(margins[1].budget);
    }
    // Poultry's margin is the eggs alone; the untagged rent is in no margin.
    EXPECT_EQ(core::gross_margins("2026-01-01", "2026-12-31")[1].margin, 90000);
    EXPECT_EQ(core::gross_margins("2026-01-01", "2026-12-31")[1].quantity, 300);

    std::string before = rows_of("enterprise_years");
    // The refusals cover a two-digit year, a zero quantity, a Viewer and an unknown enterprise;
    // setting the same values again writes nothing either.
    EXPECT_EQ(error_of([&] { core::set_enterprise_year(maize, "26", 1, 1, ADMIN); }),
              "Enter the year as four digits, like 2026.");
    EXPECT_EQ(error_of([&] { core::set_enterprise_year(maize, "2026", 1, 0, ADMIN); }),
              "The quantity must be above 0.");
    EXPECT_EQ(error_of([&] { core::set_enterprise_year(maize, "2026", 1, 1, VIEWER); }),
              "A Viewer cannot change enterprises.");
    EXPECT_EQ(error_of([&] { core::set_enterprise_year(poultry + 9, "2026", 1, 1, ADMIN); }),
              "Enterprise not found.");
    core::set_enterprise_year(maize, "2026", 1000000, 5, ADMIN);
    EXPECT_EQ(rows_of("enterprise_years"), before);
    // Clearing both the budget and the quantity removes the row, which leaves 2 of the 3 rows.
    core::set_enterprise_year(maize, "2026", std::nullopt, std::nullopt, ADMIN);
    EXPECT_EQ(count("enterprise_years"), 2);
    EXPECT_EQ(last_audit().details, "Maize 2026: budget 1,000,000 \u2192 none; quantity 5 \u2192 none");
}

}  // namespace
