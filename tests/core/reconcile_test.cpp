/*
 * Tests bank reconciliation on account 1010. They cover listing the lines still open, ticking and
 * unticking them with mark_reconciled, and importing a CSV statement whose rows tick open lines. A
 * row ticks a line when its amount is within 0.01 with the same sign and, when both dates parse as
 * ISO dates, the dates are at most five days apart. ReconcileBase posts deposits and payments and
 * hands back the id of each entry's bank line. It also writes the statement file and reads the
 * ticked ids back. Each import test builds its lines, imports, then compares the ticked set, the
 * counts and the unmatched rows.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::BookTest;

// Every helper treats account "1010" as the bank. Line ids, not journal ids, are what the tests
// pass around and compare.
class ReconcileBase : public BookTest {
  protected:
    // Always writes the same file name in the fixture directory, so each call replaces the
    // previous statement. Binary mode keeps CR line ends and byte-order-mark bytes exactly as
    // given.
    fs::path write(std::string_view content) const {
        fs::path p = dir() / "statement.csv";
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    // The bank account's line of an entry.
    static std::int64_t bank_line(std::int64_t journal_id) {
        // The q1 result is dereferenced without a check, so the entry must have a line on 1010.
        return (*core::q1("SELECT id FROM journal_lines WHERE journal_id = ? AND account_id = ?",
                          {journal_id, id_of("1010")}))[0]
            .i64();
    }
    // Money into the bank (a debit line) or out of it (a credit line).
    static std::int64_t deposit(std::string_view date, double amount, std::string_view memo = "Sale") {
        // Income credits 4010 and puts the money on 1010, whose line the tests then see as a
        // debit.
        return bank_line(core::record_income(date, amount, id_of("4010"), id_of("1010"), memo));
    }
    static std::int64_t payment(std::string_view date, double amount, std::string_view memo = "Payment") {
        // Expense on 5900 paid from 1010; the amount is given positive, and the bank line comes
        // out as a credit.
        return bank_line(core::record_expense(date, amount, id_of("5900"), id_of("1010"), memo));
    }
    // With the default empty date_to every open line is listed, as the first open_ids() call below
    // shows.
    static std::vector<std::int64_t> open_ids(std::string_view date_to = "") {
        std::vector<std::int64_t> ids;
        for (const auto& l : core::unreconciled_lines(id_of("1010"), date_to)) ids.push_back(l.line_id);
        return ids;
    }
    // Reads the flag straight from the table for all accounts, sorted by id so it can be compared
    // with a sorted expectation.
    static std::vector<std::int64_t> reconciled_ids() {
        std::vector<std::int64_t> ids;
        for (const auto& r : core::q("SELECT id FROM journal_lines WHERE reconciled = 1 ORDER BY id"))
            ids.push_back(r[0].i64());
        return ids;
    }
    // One "date|desc|amount" line per unmatched row; real_text prints amounts such as -250000 as
    // "-250000.0".
    static std::string unmatched_text(const core::StatementImport& r) {
        std::string s;
        for (const auto& u : r.unmatched) s += u.date + "|" + u.desc + "|" + core::real_text(u.amount) + "\n";
        return s;
    }
};

using Reconcile = ReconcileBase;
using StatementImport = ReconcileBase;

// Only open lines of 1010 are listed: the ticked line, the voided entry's line and the
// cash-account entry are left out, and a NULL flag counts as open. Order is by date; the two lines
// dated 2026-03-02 come in posting order.
TEST_F(Reconcile, OpenLinesOfTheAccountByDate) {
    auto late = payment("2026-03-10", 250000, "Fertiliser");
    auto early = deposit("2026-03-02", 1'200'000, "Maize to Gulu mill");
    auto same_day = deposit("2026-03-02", 50'000, "Beans");
    auto ticked = deposit("2026-03-01", 10'000);
    core::mark_reconciled({ticked});
    auto voided_entry =
        core::record_income("2026-03-03", 70'000, id_of("4010"), id_of("1010"), "Typed twice");
    core::void_journal(voided_entry);
    core::record_income("2026-03-04", 90'000, id_of("4010"), id_of("1000"), "Cash, not bank");
    // A flag left empty counts as open.
    auto unset = deposit("2026-03-05", 5'000);
    core::ex("UPDATE journal_lines SET reconciled = NULL WHERE id = ?", {unset});

    auto lines = core::unreconciled_lines(id_of("1010"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].line_id, early);
    EXPECT_EQ(lines[0].entry_date, "2026-03-02");
    EXPECT_EQ(lines[0].memo.value_or(""), "Maize to Gulu mill");
    EXPECT_EQ(lines[0].debit, 1'200'000);
    EXPECT_EQ(lines[0].credit, 0);
    EXPECT_EQ(lines[3].line_id, late);
    EXPECT_EQ(lines[3].debit, 0);
    EXPECT_EQ(lines[3].credit, 250000);
    EXPECT_EQ(open_ids(), (std::vector<std::int64_t>{early, same_day, unset, late}));
    // date_to is inclusive: "2026-03-05" keeps the line dated the 5th, while "2026-03-01" leaves
    // nothing because the only line of that day is ticked.
    EXPECT_EQ(open_ids("2026-03-05"), (std::vector<std::int64_t>{early, same_day, unset}));
    EXPECT_EQ(open_ids("2026-03-01"), (std::vector<std::int64_t>{}));

    core::mark_reconciled({early, late});
    EXPECT_EQ(open_ids(), (std::vector<std::int64_t>{same_day, unset}));
    // Passing false clears the flag again.
    core::mark_reconciled({late}, false);
    EXPECT_EQ(open_ids(), (std::vector<std::int64_t>{same_day, unset, late}));
    // restart reopens the books, so the flags checked afterwards are the stored ones.
    restart();  // each change was committed
    EXPECT_EQ(open_ids(), (std::vector<std::int64_t>{same_day, unset, late}));
}

TEST_F(StatementImport, MatchesByAmountAndDate) {
    struct Line {
        const char* date;
        double signed_amount;  // positive: money in
    };
    // Worked example, third case: lines of 80000 are dated 03-03, 03-01 and 03-02. The two rows
    // dated 03-02 take positions 1 and 2, the earliest first. The line dated 03-03 stays open.
    struct Case {
        const char* what;
        std::vector<Line> lines;
        std::string rows;          // after the header "date,description,amount"
        std::vector<int> matched;  // positions in `lines` reconciled, in any order
        // Rows that have a readable amount; the "unreadable" case shows empty, non-numeric and
        // short rows do not count.
        int statement_rows;
        std::string unmatched;  // date|desc|amount lines
    } cases[] = {
        {"two days apart matches; fourteen does not",
         {{"2026-03-06", -250000}},
         "2026-03-08,Fertiliser,\"-250,000\"\n2026-03-20,Fertiliser again,\"-250,000\"\n",
         {0},
         2,
         "2026-03-20|Fertiliser again|-250000.0\n"},
        {"five days either way matches, six does not",
         {{"2026-03-10", 100}, {"2026-03-10", 100}, {"2026-03-10", 100}},
         "2026-03-05,a,100\n2026-03-15,b,100\n2026-03-04,c,100\n2026-03-16,d,100\n",
         {0, 1},
         4,
         "2026-03-04|c|100.0\n2026-03-16|d|100.0\n"},
        {"two identical rows take two lines, the earlier-dated first",
         {{"2026-03-03", 80000}, {"2026-03-01", 80000}, {"2026-03-02", 80000}},
         "2026-03-02,Milk sales,80000\n2026-03-02,Milk sales,80000\n",
         {1, 2},
         2,
         ""},
        {"dates that are not ISO dates match by amount alone",
         {{"2026-03-14", -75000}, {"2025-01-01", 3000}},
         "15/03/2026,Airtime,-75000\n03/15/2026,Airtime,-75000\n,no date,3000\n",
         {0, 1},
         3,
         "03/15/2026|Airtime|-75000.0\n"},
        {"less than 0.01 apart matches, 0.02 does not",
         {{"2026-03-14", 1000}, {"2026-03-14", 2000}},
         "2026-03-14,x,1000.009\n2026-03-14,y,2000.02\n2026-03-14,z,1999.98\n",
         {0},
         3,
         "2026-03-14|y|2000.02\n2026-03-14|z|1999.98\n"},
        {"amounts in the trillions match to the cent as well",
         {{"2026-03-14", 1e13}, {"2026-03-30", 9999999999999.996}, {"2026-03-14", 5e14}},
         "2026-03-14,x,9999999999999.996\n2026-03-29,y,\"10,000,000,000,000.002\"\n"
         "2026-03-14,z,500000000000000.0625\n",
         {0, 1},
         3,
         "2026-03-14|z|500000000000000.06\n"},
        {"the sign counts: money in does not match money out",
         {{"2026-03-14", -5000}},
         "2026-03-14,deposit,5000\n",
         {},
         1,
         "2026-03-14|deposit|5000.0\n"},
        {"unreadable or missing amounts are left out and not counted",
         {{"2026-03-14", 5000}},
         "2026-03-14,empty,\n2026-03-14,letters,abc\n2026-03-14,short\n\n2026-03-14, padded ,\" 5,000 \"\n",
         {0},
         1,
         ""},
        {"an earlier row takes its line first; a line out of range is passed over",
         {{"2026-03-01", 100}, {"2026-03-10", 100}},
         "2026-03-09,first,100\n2026-03-02,second,100\n2026-03-20,third,100\n",
         {0, 1},
         3,
         "2026-03-20|third|100.0\n"},
    };
    // Each case starts from an empty journal, clearing lines before entries.
    for (const Case& c : cases) {
        core::ex("DELETE FROM journal_lines");
        core::ex("DELETE FROM journal");
        std::vector<std::int64_t> ids;
        // The sign chooses deposit or payment; a payment is given the positive amount.
        for (const Line& l : c.lines)
            ids.push_back(l.signed_amount > 0 ? deposit(l.date, l.signed_amount)
                                              : payment(l.date, -l.signed_amount));
        auto r = core::import_bank_statement(id_of("1010"), write("date,description,amount\n" + c.rows));
        std::vector<std::int64_t> expected;
        // Positions map to the line ids posted for this case, sorted to match reconciled_ids.
        for (int i : c.matched) expected.push_back(ids[i]);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(reconciled_ids(), expected) << c.what;
        EXPECT_EQ(r.matched, static_cast<int>(c.matched.size())) << c.what;
        EXPECT_EQ(r.statement_rows, c.statement_rows) << c.what;
        EXPECT_EQ(unmatched_text(r), c.unmatched) << c.what;
    }
}

// Four rows against four candidates: only row a finds the one open line. Row b matches the already
// ticked line's amount, row c the voided entry's, and row d a line on 1020, and none of them is
// taken.
TEST_F(StatementImport, ReconciledVoidedAndOtherAccountsLinesAreNeverMatched) {
    auto ticked = deposit("2026-03-10", 40000);
    core::mark_reconciled({ticked});
    core::void_journal(core::record_income("2026-03-10", 50000, id_of("4010"), id_of("1010"), "voided"));
    core::record_income("2026-03-10", 60000, id_of("4010"), id_of("1020"), "mobile money");
    auto open = deposit("2026-03-10", 40000);

    auto r = core::import_bank_statement(
        id_of("1010"), write("date,description,amount\n2026-03-10,a,40000\n2026-03-10,b,40000\n"
                             "2026-03-10,c,50000\n2026-03-10,d,60000\n"));
    EXPECT_EQ(r.matched, 1);
    // ticked was set by hand before the import and is still set.
    EXPECT_EQ(reconciled_ids(), (std::vector<std::int64_t>{ticked, open}));
    EXPECT_EQ(unmatched_text(r), "2026-03-10|b|40000.0\n2026-03-10|c|50000.0\n2026-03-10|d|60000.0\n");

    // Imported again, nothing is left to match.
    r = core::import_bank_statement(id_of("1010"), write("date,description,amount\n2026-03-10,a,40000\n"));
    EXPECT_EQ(r.matched, 0);
}

// Columns are found by header name, so the extra "Ref" column and the reversed order do not
// matter. Doubled quotes inside a quoted field become one quote, and "-1,500.50" reads as -1500.5.
TEST_F(StatementImport, FileShapes) {
    deposit("2026-03-10", 40000);
    // Any column order, a byte-order mark, CR line ends, quoted descriptions.
    auto r = core::import_bank_statement(
        id_of("1010"),
        write("\xEF\xBB\xBF"
              "amount,Ref,description,date\r\"-1,500.50\",7,\"Charges, \"\"March\"\"\",2026-03-31\r"));
    EXPECT_EQ(unmatched_text(r), "2026-03-31|Charges, \"March\"|-1500.5\n");

    // With no amount column every record counts, as an amount of 0.
    r = core::import_bank_statement(id_of("1010"), write("date,description\n2026-03-10,a\n2026-03-11,b\n"));
    EXPECT_EQ(r.statement_rows, 2);
    EXPECT_EQ(r.matched, 0);
    EXPECT_EQ(unmatched_text(r), "2026-03-10|a|0.0\n2026-03-11|b|0.0\n");

    // An empty file and a header-only file both give zero rows and no unmatched list.
    for (const char* empty : {"", "date,description,amount\r\n"}) {
        r = core::import_bank_statement(id_of("1010"), write(empty));
        EXPECT_EQ(r.statement_rows, 0);
        EXPECT_TRUE(r.unmatched.empty());
    }
    // None of these imports ticked the one deposit of 40000.
    EXPECT_EQ(core::unreconciled_lines(id_of("1010")).size(), 1u);
}

TEST_F(StatementImport, AFileThatCannotBeReadMarksNothing) {
    deposit("2026-03-10", 40000);
    fs::path p = write("date,description,amount\n2026-03-10,a,40000\n2026-03-11,Caf\xE9,1\n");
    EXPECT_EQ(error_of([&] { core::import_bank_statement(id_of("1010"), p); }),
              "Cannot read \"" + p.string() +
                  "\": it is not UTF-8 text (line 3 has a byte that is not). Save it as CSV UTF-8 and import "
                  "it again.");
    // A missing file reports the system's message after the path.
    std::string missing = (dir() / "none.csv").string();
    EXPECT_EQ(error_of([&] { core::import_bank_statement(id_of("1010"), missing); }),
              "Cannot open \"" + missing + "\": No such file or directory");
    EXPECT_TRUE(reconciled_ids().empty());
}

// The trigger that refuse installs makes an update of the reconciled flag on line ids[600] fail.
// The import therefore fails after earlier rows have been handled, and after a restart none of
// them may stay ticked.
TEST_F(StatementImport, AFailurePartWayTicksNothing) {
    std::vector<std::int64_t> ids;
    std::string rows = "date,description,amount\n";
    core::tx([&] {
        for (int i = 0; i < 700; ++i) {
            ids.push_back(deposit("2026-03-10", 1000 + i));
            rows += core::strf("2026-03-10,row,%d\n", 1000 + i);
        }
    });
    auto refuse_line = [&] {
        testsupport::refuse("refuse", "BEFORE UPDATE OF reconciled ON journal_lines",
                            "OLD.id = " + std::to_string(ids[600]), "line refused");
    };
    refuse_line();
    // The trigger's message comes back as the import's error.
    EXPECT_EQ(error_of([&] { core::import_bank_statement(id_of("1010"), write(rows)); }), "line refused");
    restart();
    EXPECT_TRUE(reconciled_ids().empty());

    // Ticking by hand is one change too.
    refuse_line();
    // A hand-ticked batch holding the refused line must also leave none of its lines ticked.
    EXPECT_EQ(error_of([&] { core::mark_reconciled({ids[0], ids[1], ids[600], ids[601]}); }), "line refused");
    restart();
    EXPECT_TRUE(reconciled_ids().empty());
}

// The matcher looks only at lines near each row's amount; it must pick what a plain walk through every
// line in order picks.
TEST_F(StatementImport, PicksWhatAWalkThroughEveryLinePicks) {
    // A fixed seed keeps every run the same. The amounts sit near the 0.01 limit and at magnitudes
    // where doubles are coarse.
    std::mt19937 rng(20260315);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const double amounts[] = {100,    100.004, 100.009,           99.995, 100.01,        100.02,
                              250000, -250000, 9999999999999.996, 1e13,   1e14 + 0.0078, 1e14};
    // One date in ten is the non-ISO "1/3/2026"; the rest are one of twenty consecutive days from
    // iso_date.
    auto date = [&] { return pick(10) == 0 ? std::string("1/3/2026") : core::iso_date(20500 + pick(20)); };

    struct Open {
        std::int64_t id;
        std::string date;
        double amount;
    };
    std::vector<Open> lines;
    core::tx([&] {
        for (int i = 0; i < 150; ++i) {
            double a = amounts[pick(std::size(amounts))];
            std::string d = date();
            auto entry = a > 0 ? core::record_income("2026-01-01", a, id_of("4010"), id_of("1010"))
                               : core::record_expense("2026-01-01", -a, id_of("5900"), id_of("1010"));
            // Some are not dates, as a book written before dates were checked may hold.
            core::ex("UPDATE journal SET entry_date = ? WHERE id = ?", {d, entry});
            auto id = bank_line(entry);
            lines.push_back({id, d, a});
        }
    });
    // A stable sort by date string keeps posting order among equal dates. "1/3/2026" sorts before
    // every "2026-" date because '1' < '2'.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Open& x, const Open& y) { return x.date < y.date; });

    std::string file = "date,description,amount\n";
    std::vector<std::int64_t> expected;
    std::vector<bool> taken(lines.size());
    int unmatched = 0;
    for (int i = 0; i < 200; ++i) {
        // A third of the rows get 0.003 added, which can move them across the 0.01 limit against
        // nearby amounts such as 100.009 or 100.01.
        double a = amounts[pick(std::size(amounts))] + (pick(3) == 0 ? 0.003 : 0);
        std::string d = date();
        file += d + ",r," + core::real_text(a) + "\n";
        auto day = core::parse_iso_date(d);
        bool found = false;
        // The reference walk takes the first untaken line in sorted order whose amount is within
        // 0.01. The five-day test applies only when both dates parse.
        for (size_t k = 0; k < lines.size() && !found; ++k) {
            auto line_day = core::parse_iso_date(lines[k].date);
            if (taken[k] || !(std::fabs(lines[k].amount - a) < 0.01)) continue;
            if (day && line_day && std::labs(*day - *line_day) > 5) continue;
            taken[k] = found = true;
            expected.push_back(lines[k].id);
        }
        unmatched += !found;
    }
    auto r = core::import_bank_statement(id_of("1010"), write(file));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(reconciled_ids(), expected);
    EXPECT_EQ(static_cast<int>(r.unmatched.size()), unmatched);
    // Guards against a run where nearly everything or nearly nothing matches, which would test
    // little.
    EXPECT_GT(r.matched, 20);
    EXPECT_GT(unmatched, 20);
}

}  // namespace
