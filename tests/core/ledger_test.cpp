/*
 * Tests for reading the books back: account balances and activity, the trial balance, the general
 * ledger with its running balance, recent entries, entry detail, the financial-year start, and the
 * compensated Sum. Entries are mostly made through the two-line post helper, and voided entries
 * must drop out of every figure. Date bounds are inclusive. An empty bound means no limit on that
 * side. Balances are signed by the account's normal side.
 */
#include <cmath>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;

class Ledger : public BookTest {
  protected:
    // Posts a balanced two-line entry of amount from debit_code to credit_code and returns the
    // entry id.
    static std::int64_t post(const char* date, const char* debit_code, const char* credit_code, double amount,
                             const char* memo = "entry") {
        return core::post_journal(
            date, memo, {{id_of(debit_code), amount, {}, ""}, {id_of(credit_code), {}, amount, ""}});
    }
};

TEST_F(Ledger, BalancesFollowTheNormalSideAndSkipVoidedAndLaterEntries) {
    post("2026-01-10", "1010", "3000", 1000);
    post("2026-01-11", "5200", "1010", 1500);
    post("2026-01-12", "2000", "1000", 1000);
    post("2026-01-13", "1000", "2000", 1500);
    core::void_journal(post("2026-01-14", "1010", "4010", 777));
    post("2026-02-01", "1010", "4010", 50);

    // For 1010 by 2026-01-31: 1000 debit less 1500 credit gives -500. The voided 777 is not
    // counted.
    EXPECT_EQ(core::account_balance(id_of("1010"), "2026-01-31"), -500);  // an asset in credit
    // 2000 is credit-normal: 1500 credit less 1000 debit gives +500.
    EXPECT_EQ(core::account_balance(id_of("2000"), "2026-01-31"), 500);   // a liability in credit
    EXPECT_EQ(core::account_balance(id_of("1010")), -450);                // no bound: later entries count
    EXPECT_EQ(core::account_balance(id_of("4010"), "2026-01-31"), 0);
    // Both bounds are inclusive: the 2026-01-11 credit of 1500 and the 2026-02-01 debit of 50 are
    // counted. The 2026-01-10 debit and the voided entry are not.
    auto act = core::account_activity(id_of("1010"), "2026-01-11", "2026-02-01");
    EXPECT_EQ(act.debit, 50);
    EXPECT_EQ(act.credit, 1500);
    // An empty end date leaves the range open, so the February debit still counts.
    act = core::account_activity(id_of("1010"), "2026-01-11", "");
    EXPECT_EQ(act.debit, 50);
    EXPECT_THROW(core::account_balance(424242), core::Error);
}

TEST_F(Ledger, TrialBalance) {
    post("2026-01-10", "1010", "3000", 1000);
    post("2026-01-11", "5200", "1010", 1500);
    post("2026-01-12", "2000", "1000", 1000.10);
    post("2026-01-13", "1000", "2000", 1500.25);
    // 5900 nets to 0.004 over two entries: absent, though it has postings.
    core::post_journal("2026-01-14", "odd cents",
                       {{id_of("5900"), 100.004, {}, ""}, {id_of("1000"), {}, 100.0, ""}});
    post("2026-01-15", "1000", "5900", 100);
    core::void_journal(post("2026-01-16", "1010", "4010", 777));
    post("2026-03-01", "1010", "4010", 50);

    // Rows are sorted by code, and each account shows its net on one side. For 1000: 1500.25 + 100
    // debit against 1000.10 + 100.0 credit gives 500.15 debit.
    auto tb = core::trial_balance("2026-02-28");
    std::vector<std::tuple<std::string, double, double>> rows;
    for (const auto& r : tb.rows)
        rows.emplace_back(r.code, core::round_to(r.debit, 6), core::round_to(r.credit, 6));
    EXPECT_EQ(rows, (std::vector<std::tuple<std::string, double, double>>{{"1000", 500.15, 0},
                                                                          {"1010", 0, 500},
                                                                          {"2000", 0, 500.15},
                                                                          {"3000", 0, 1000},
                                                                          {"5200", 1500, 0}}));
    EXPECT_EQ(tb.rows[1].name, "Bank Account");
    EXPECT_EQ(tb.rows[1].type, "Asset");
    EXPECT_EQ(tb.total_debit, 2000.15);
    EXPECT_EQ(tb.total_credit, 2000.15);
    // Without a bound, the March credit of 50 to 4010 adds a sixth row.
    EXPECT_EQ(core::trial_balance().rows.size(), 6u);  // no bound: the March sale counts
}

TEST_F(Ledger, GeneralLedgerOpeningAndRunningBalance) {
    post("2024-02-28", "1000", "4010", 100);
    post("2024-02-29", "1000", "4010", 10.004);
    post("2024-03-02", "5300", "1000", 30);
    post("2024-03-01", "1000", "4010", 5.002);  // posted later, dated earlier
    post("2024-12-31", "1000", "4010", 1);
    post("2025-01-01", "5300", "1000", 2);

    // The opening is the balance before 2024-03-01: 100 + 10.004 = 110.004, shown as 110.0. Rows
    // follow entry date, not posting order.
    auto gl = core::general_ledger(id_of("1000"), "2024-03-01", "2024-12-31");
    EXPECT_EQ(gl.account.code, "1000");
    EXPECT_EQ(gl.opening, 110.0);
    ASSERT_EQ(gl.rows.size(), 3u);
    EXPECT_EQ(gl.rows[0].date, "2024-03-01");
    EXPECT_EQ(gl.rows[0].balance, 115.01);  // 110.004 + 5.002: the running balance itself stays unrounded
    EXPECT_EQ(gl.rows[1].date, "2024-03-02");
    EXPECT_EQ(gl.rows[1].credit, 30);
    EXPECT_EQ(gl.rows[1].balance, 85.01);
    EXPECT_EQ(gl.rows[1].source, "Manual");
    EXPECT_EQ(gl.rows[1].memo, "entry");
    // Closing is 110.004 + 5.002 - 30 + 1 = 86.006, shown as 86.01. The 2025 entry is after the
    // range.
    EXPECT_EQ(gl.closing, 86.01);

    auto year = core::general_ledger(id_of("1000"), "2025-01-01");
    EXPECT_EQ(year.opening, 86.01);
    EXPECT_EQ(year.rows.size(), 1u);
    EXPECT_EQ(year.closing, 84.01);

    // An empty start gives an opening of 0 and lists everything up to 2024-03-01.
    auto all = core::general_ledger(id_of("4010"), "", "2024-03-01");
    EXPECT_EQ(all.opening, 0);
    EXPECT_EQ(all.rows.size(), 3u);
    EXPECT_EQ(all.closing, 115.01);  // credit-normal: credits count up

    // An account with no postings in the range has no rows, and its closing equals its opening.
    auto empty = core::general_ledger(id_of("5200"), "2024-01-01", "2024-12-31");
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_EQ(empty.closing, empty.opening);
}

// Entries posted out of date order, some voided, for every way the ledger reads: a range late in the
// books (few later entries) and one early in them, for a busy account and for quieter ones whose lines
// are fewer than the period's entries. The listing and its balances must equal what the plain balances
// say, entry by entry.
TEST_F(Ledger, GeneralLedgerOfEntriesPostedOutOfDateOrder) {
    // Entry n posts 100.25 × n, either 1010 to 4010 or, when n is a multiple of 3, 5200 to 1010.
    // Every fifth entry is voided, and every fourth adds a 7 with 1010 on both sides. The dates
    // are out of order.
    const char* dates[] = {"2026-01-05", "2026-01-20", "2026-02-03", "2026-01-02", "2026-03-15", "2026-02-28",
                           "2026-04-01", "2025-12-31", "2026-03-01", "2026-05-09", "2026-02-14", "2026-06-30",
                           "2026-01-31", "2026-06-01", "2026-05-31", "2026-04-30", "2026-03-31", "2026-06-15"};
    int n = 0;
    for (const char* d : dates) {
        ++n;
        auto id = post(d, n % 3 ? "1010" : "5200", n % 3 ? "4010" : "1010", 100.0 * n + 0.25 * n);
        if (n % 5 == 0) core::void_journal(id);
        if (n % 4 == 0) post(d, "1010", "1010", 7);  // both sides on the account
    }
    for (auto bank : {id_of("1010"), id_of("4010"), id_of("5200")})
    for (auto [from, to] : std::vector<std::pair<const char*, const char*>>{{"2026-06-01", "2026-06-30"},
                                                                            {"2026-06-15", "2026-06-15"},
                                                                            {"2026-05-01", ""},
                                                                            {"2026-01-01", "2026-01-31"},
                                                                            {"2026-01-03", "2026-03-31"},
                                                                            {"2026-07-01", "2026-07-31"},
                                                                            {"2025-01-01", "2025-12-31"}}) {
        auto gl = core::general_ledger(bank, from, to);
        // The opening must equal the rounded balance as of the day before the range.
        EXPECT_EQ(gl.opening, core::round2(core::account_balance(bank, core::_prev_day(from)))) << from;
        // "9999-12-31" serves as the open end when the range has no end date.
        double want_closing = core::account_balance(bank, *to ? to : "9999-12-31");
        EXPECT_EQ(gl.closing, core::round2(want_closing)) << from << ".." << to;
        auto act = core::account_activity(bank, from, to);
        double debits = 0, credits = 0, running = core::account_balance(bank, core::_prev_day(from));
        std::string last_date;
        for (const auto& r : gl.rows) {
            debits += r.debit, credits += r.credit;
            // amounts in quarters: every sum is exact
            running += core::is_normal_debit(core::account(bank)->type) ? r.debit - r.credit : r.credit - r.debit;
            // Rows must never go back in date.
            EXPECT_LE(last_date, r.date);
            EXPECT_EQ(r.balance, core::round2(running)) << r.date;
            last_date = r.date;
        }
        EXPECT_EQ(core::round2(running), gl.closing);
        EXPECT_EQ(debits, act.debit) << from;
        EXPECT_EQ(credits, act.credit) << from;
    }
}

// _prev_day steps back over leap days and month and year ends. Text that is not a valid
// zero-padded YYYY-MM-DD date, including "", comes back unchanged.
TEST_F(Ledger, PreviousDay) {
    for (auto [in, out] : std::vector<std::pair<const char*, const char*>>{{"2024-03-01", "2024-02-29"},
                                                                           {"2023-03-01", "2023-02-28"},
                                                                           {"2025-01-01", "2024-12-31"},
                                                                           {"2026-10-01", "2026-09-30"},
                                                                           {"", ""},
                                                                           {"March", "March"},
                                                                           {"2024-02-30", "2024-02-30"},
                                                                           {"2024-1-05", "2024-1-05"}})
        EXPECT_EQ(core::_prev_day(in), out) << in;
}

TEST_F(Ledger, RecentJournalsNewestFirst) {
    // ex returns the new row's id, which is then used as the contact id.
    auto okello = core::ex("INSERT INTO contacts(name) VALUES('Okello Farm Supplies')");
    post("2026-01-05", "1000", "4010", 10);
    auto with_contact = core::post_journal(
        "2026-01-07", "seed",
        {{id_of("5010"), 40.0, {}, ""}, {id_of("1000"), {}, 15.0, ""}, {id_of("2000"), {}, 25.0, ""}}, "B-1",
        "Bill", okello);
    auto ghost =
        core::post_journal("2026-01-07", "ghost",
                           {{id_of("5010"), 5.0, {}, ""}, {id_of("1000"), {}, 5.0, ""}}, "", "Manual", 999);
    core::void_journal(post("2026-01-09", "1000", "4010", 99));
    post("2026-01-06", "1000", "4010", 20);

    auto recent = core::recent_journals();
    ASSERT_EQ(recent.size(), 4u);
    // The voided entry is left out, leaving 4 of 5. The order is newest date first, then higher id
    // first on the same date.
    EXPECT_EQ(recent[0].id, ghost);  // same date: higher id first
    // Contact 999 matches no contact, so no name is given.
    EXPECT_FALSE(recent[0].contact_name);
    EXPECT_EQ(recent[1].id, with_contact);
    // The amount shown is the entry's total debits: 40.
    EXPECT_EQ(recent[1].amount, 40);
    EXPECT_EQ(recent[1].contact_name, "Okello Farm Supplies");
    EXPECT_EQ(recent[1].reference, "B-1");
    EXPECT_EQ(recent[1].source, "Bill");
    EXPECT_EQ(recent[2].entry_date, "2026-01-06");
    EXPECT_EQ(recent[3].entry_date, "2026-01-05");
    EXPECT_EQ(core::recent_journals(2).size(), 2u);
}

// The entry header still comes back for a voided entry, with voided set to 1.
TEST_F(Ledger, JournalDetailShowsVoidedEntriesDebitsFirst) {
    auto jid = core::post_journal("2026-02-01", "split",
                                  {{id_of("1000"), {}, 60.0, "cash"},
                                   {id_of("5200"), 25.0, {}, "rent"},
                                   {id_of("5300"), 75.0, {}, "fuel"},
                                   {id_of("2000"), {}, 40.0, "owed"}});
    core::void_journal(jid);
    auto d = core::journal_detail(jid);
    ASSERT_TRUE(d.entry);
    EXPECT_EQ(d.entry->voided, 1);
    EXPECT_EQ(d.entry->memo, "split");
    ASSERT_EQ(d.lines.size(), 4u);
    // Debits come first: 5300's 75 appears before 5200's 25, which is not the posting order. The
    // two credits follow with zero debits.
    EXPECT_EQ(d.lines[0].code, "5300");
    EXPECT_EQ(d.lines[0].description, "fuel");
    EXPECT_EQ(d.lines[1].name, "Rent");
    EXPECT_EQ(d.lines[2].debit + d.lines[3].debit, 0);
    // An unknown id gives no entry and no lines.
    auto none = core::journal_detail(424242);
    EXPECT_FALSE(none.entry);
    EXPECT_TRUE(none.lines.empty());
}

TEST_F(Ledger, FinancialYearStart) {
    // The fixture's setting reads 2026-01-01.
    EXPECT_EQ(core::fy_start(), "2026-01-01");  // written at the first start
    core::ex("DELETE FROM settings WHERE key = 'fy_start'");
    core::pin_clock("2027-06-30T08:00:00");
    // With the setting removed, the start is 1 January of the pinned clock's year.
    EXPECT_EQ(core::fy_start(), "2027-01-01");
    core::set_setting("fy_start", "2024-07-01");
    // An explicit setting takes precedence.
    EXPECT_EQ(core::fy_start(), "2024-07-01");
}

TEST(Sum, StaysRightToTheCentOverAMillionAmounts) {
    core::Sum compensated;
    double plain = 0;
    for (long long i = 0; i < 1'000'000; ++i) {
        // 7919 shares no factor with 10000, so i × 7919 mod 10000 runs through every value 0 to
        // 9999 in each block of 10000. Over 1e6 iterations that is 100 full cycles, and the added
        // cents average 49.995.
        double x = 987654.321 + ((i * 7919) % 10000) / 100.0;
        compensated += x;
        plain += x;
    }
    // Exact: 987,654.321 x 1e6 + 49.995 x 1e6 = 987,704,316,000
    EXPECT_EQ(compensated.value(), 987704316000.0);
    EXPECT_GT(std::fabs(plain - 987704316000.0), 0.5);  // why the compensation is there
}

}  // namespace
