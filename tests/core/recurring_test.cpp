/*
 * Tests recurring entries. add_recurring stores a row, and list_recurring shows it with its
 * account names. apply_recurring, run at each sign-in, posts every active row that is due in the
 * clock's month through the income or expense recorders. A row is due once the sign-in day reaches
 * its day, or the month's last day when that comes first. Its entry is dated that day, with days
 * above 28 dated the 28th and days below 1 or empty counting as 1. last_applied stores the
 * year-month posted, so a month posts once and missed months are not made up. The helpers pin the
 * clock at 08:00 before each pass. The later tests cover a failure part way, a refused mark and
 * two programs signing in at once.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;
using testsupport::Line;

using testsupport::Inf;
using testsupport::NaN;

// Helpers shared by both suites; rent rows always use Rent 5200 and Cash 1000.
class RecurringBase : public BookTest {
  protected:
    // Entry dates in posting order.
    static std::vector<std::string> entry_dates() {
        std::vector<std::string> out;
        for (const auto& r : core::q("SELECT entry_date FROM journal ORDER BY id")) out.push_back(r[0].str());
        return out;
    }
    // nullopt means the column holds NULL, that is, never posted.
    static std::optional<std::string> last_applied(std::int64_t id) {
        return (*core::q1("SELECT last_applied FROM recurring WHERE id = ?", {id}))[0].opt_str();
    }
    // Office rent of 450,000 from cash on the given day.
    static std::int64_t rent(int day) {
        // Returns the recurring row's id; nothing is posted until a pass runs.
        return core::add_recurring("Expense", "Office rent", 450000, id_of("5200"), id_of("1000"), day);
    }
    // A sign-in at that date: the pass that the sign-in runs.
    static int sign_in(const std::string& date, std::string_view user = "amina") {
        // Pins the clock to 08:00 that day, which also becomes each entry's created_at. Returns
        // the number of entries the pass posted.
        core::pin_clock(date + "T08:00:00");
        return core::apply_recurring(user);
    }
};

using Recurring = RecurringBase;
using RecurringPass = RecurringBase;

// The memo is stored trimmed of spaces and the tab. The day defaults to 1. Account ids with no
// account are accepted and listed with empty names. The list comes in the order the rows were
// added here.
TEST_F(Recurring, AddStoresAnActiveNeverPostedRowAndListsItWithItsAccountNames) {
    auto rent_id =
        core::add_recurring("Expense", "  Office rent \t", 450000, id_of("5200"), id_of("1010"), 5);
    auto grant_id = core::add_recurring("Income", "Grant", 1250.75, id_of("4100"), id_of("1020"));
    auto orphan_id = core::add_recurring("Expense", "", 10, 9999, 8888, 3);
    core::ex("UPDATE recurring SET active = 0 WHERE id = ?", {grant_id});

    auto list = core::list_recurring();
    ASSERT_EQ(list.size(), 3u);  // inactive rows are listed too
    const auto& r = list[0];
    EXPECT_EQ(r.id, rent_id);
    EXPECT_EQ(r.kind, "Expense");
    EXPECT_EQ(r.memo, "Office rent");
    EXPECT_EQ(r.amount, 450000);
    EXPECT_EQ(r.account_id, id_of("5200"));
    EXPECT_EQ(r.cash_account_id, id_of("1010"));
    EXPECT_EQ(r.day_of_month, 5);
    EXPECT_EQ(r.last_applied, std::nullopt);
    EXPECT_EQ(r.active, 1);
    EXPECT_EQ(r.acc_name, "Rent");
    EXPECT_EQ(r.cash_name, "Bank Account");

    EXPECT_EQ(list[1].id, grant_id);
    EXPECT_EQ(list[1].amount, 1250.75);
    EXPECT_EQ(list[1].day_of_month, 1);  // the default day
    EXPECT_EQ(list[1].active, 0);
    EXPECT_EQ(list[1].acc_name, "Grants & Subsidies");
    EXPECT_EQ(list[1].cash_name, "Mobile Money");

    EXPECT_EQ(list[2].id, orphan_id);
    EXPECT_EQ(list[2].acc_name, "");
    EXPECT_EQ(list[2].cash_name, "");

    // Adding posts nothing: posting waits for a sign-in.
    EXPECT_EQ(count("journal"), 0);
}

// NaN and both infinities are refused with core::Error before anything is written.
TEST_F(Recurring, AnAmountThatIsNotANumberIsRefusedAndNothingIsStored) {
    for (double amount : {NaN, Inf, -Inf}) {
        try {
            core::add_recurring("Expense", "Office rent", amount, id_of("5200"), id_of("1000"), 5);
            ADD_FAILURE() << "accepted " << amount;
        } catch (const core::Error& e) {
            EXPECT_STREQ(e.what(), "The amount is not a valid number.") << amount;
        }
    }
    EXPECT_EQ(count("recurring"), 0);
}

// A zero or negative amount, an unknown kind and days out of range are all stored unchanged.
TEST_F(Recurring, OtherEntriesAreStoredAsGiven) {
    // Checking the entry belongs to the dialog; the store keeps what it is handed.
    struct Case {
        const char* kind;
        double amount;
        int day;
    } cases[] = {
        {"Expense", 0, 5}, {"Income", -20, 1}, {"Rent", 100, 0}, {"", 100, -4}, {"Expense", 100, 45},
    };
    for (const Case& c : cases) {
        auto id = core::add_recurring(c.kind, "x", c.amount, id_of("5200"), id_of("1000"), c.day);
        auto r = *core::q1("SELECT * FROM recurring WHERE id = ?", {id});
        EXPECT_EQ(r["kind"].str(), c.kind);
        EXPECT_EQ(r["amount"].num(), c.amount) << c.kind;
        EXPECT_EQ(r["day_of_month"].i64(), c.day) << c.kind;
    }
}

TEST_F(Recurring, DeletingARowKeepsWhatItPosted) {
    auto id = rent(5);
    ASSERT_EQ(sign_in("2026-03-05"), 1);
    // Deleting an id that does not exist raises no error.
    core::delete_recurring(id);
    core::delete_recurring(id + 100);  // no such row: nothing happens
    EXPECT_EQ(count("recurring"), 0);
    EXPECT_EQ(count("journal"), 1);
    EXPECT_EQ(count("journal_lines"), 2);
    // With the row gone, April posts nothing, while March's entry and its two lines remain.
    EXPECT_EQ(sign_in("2026-04-05"), 0);
}

// last_applied holds only the year and month, so any later sign-in that month is a no-op.
TEST_F(RecurringPass, DueOnTheFifthPostsOnceAtTheFirstSignInOnOrAfterIt) {
    auto id = rent(5);
    EXPECT_EQ(sign_in("2026-03-04"), 0);
    EXPECT_EQ(count("journal"), 0);
    EXPECT_EQ(last_applied(id), std::nullopt);

    EXPECT_EQ(sign_in("2026-03-05"), 1);
    EXPECT_EQ(entry_dates(), std::vector<std::string>{"2026-03-05"});
    EXPECT_EQ(last_applied(id), "2026-03");

    EXPECT_EQ(sign_in("2026-03-05"), 0);  // a second sign-in the same day
    EXPECT_EQ(sign_in("2026-03-20"), 0);
    EXPECT_EQ(count("journal"), 1);
}

// A late first sign-in still dates the entry on the row's day.
TEST_F(RecurringPass, FirstSeenOnTheTwentiethIsDatedTheFifth) {
    auto id = rent(5);
    EXPECT_EQ(sign_in("2026-03-20"), 1);
    EXPECT_EQ(entry_dates(), std::vector<std::string>{"2026-03-05"});
    EXPECT_EQ(last_applied(id), "2026-03");
    EXPECT_EQ(sign_in("2026-03-31"), 0);
}

// On 2026-04-02 last_applied is still "2026-02" but April's fifth has not come, and March is
// skipped for good.
TEST_F(RecurringPass, AMonthWithoutASignInIsNeverCaughtUp) {
    auto id = rent(5);
    ASSERT_EQ(sign_in("2026-02-10"), 1);
    // Nobody signs in during March.
    EXPECT_EQ(sign_in("2026-04-02"), 0);  // April's day has not come yet, and March is not made up
    EXPECT_EQ(sign_in("2026-04-06"), 1);
    EXPECT_EQ(sign_in("2026-04-30"), 0);
    EXPECT_EQ(entry_dates(), (std::vector<std::string>{"2026-02-05", "2026-04-05"}));
    EXPECT_EQ(last_applied(id), "2026-04");
    EXPECT_EQ(sign_in("2027-01-05"), 1);  // the year turns over as any other month
    EXPECT_EQ(entry_dates().back(), "2027-01-05");
}

// Worked example: day 31 signed in on 2026-04-30 is due, because April ends on the 30th, and it is
// dated 2026-04-28.
TEST_F(RecurringPass, WhenARowFallsDueAndHowItIsDated) {
    struct Case {
        std::optional<std::int64_t> day;  // nothing: stored empty
        const char* sign_in;
        const char* dated;           // nullptr: not due
        const char* last = nullptr;  // last_applied before the pass; nullptr: never posted
    } cases[] = {
        {5, "2026-03-04", nullptr},
        {5, "2026-03-05", "2026-03-05"},
        {5, "2026-12-31", "2026-12-05"},
        {1, "2026-03-01", "2026-03-01"},
        {0, "2026-03-01", "2026-03-01"},
        {std::nullopt, "2026-03-01", "2026-03-01"},
        {-3, "2026-03-01", "2026-03-01"},  // below 1 counts as 1
        {-3, "2026-02-28", "2026-02-01"},
        {28, "2026-02-27", nullptr},
        {28, "2026-02-28", "2026-02-28"},
        {29, "2026-02-28", "2026-02-28"},  // February 2026 ends on the 28th: due from then
        {30, "2026-02-28", "2026-02-28"},
        {31, "2026-02-27", nullptr},
        {31, "2026-02-28", "2026-02-28"},
        {29, "2028-02-28", nullptr},  // a leap year's February reaches the 29th
        {29, "2028-02-29", "2028-02-28"},
        {30, "2028-02-28", nullptr},
        {30, "2028-02-29", "2028-02-28"},
        {31, "2028-02-29", "2028-02-28"},
        {31, "2026-04-29", nullptr},
        {31, "2026-04-30", "2026-04-28"},
        {30, "2026-04-30", "2026-04-28"},
        {31, "2026-03-30", nullptr},  // a month that reaches the day waits for it
        {31, "2026-03-31", "2026-03-28"},
        {30, "2026-03-29", nullptr},
        {30, "2026-03-30", "2026-03-28"},
        {29, "2026-03-29", "2026-03-28"},
        {32, "2026-03-31", nullptr},  // never due
        {99, "2026-02-28", nullptr},
        {5, "2026-03-20", nullptr, "2026-03"},
        {5, "2026-03-20", "2026-03-05", "2026-02"},
        {5, "2026-03-20", "2026-03-05", ""},  // emptied, as erasing the books does
    };
    for (const Case& c : cases) {
        core::ex("DELETE FROM recurring");
        auto id = rent(5);
        // A null Value stores NULL for last_applied when the case gives none.
        core::ex("UPDATE recurring SET day_of_month = ?, last_applied = ? WHERE id = ?",
                 {c.day, c.last ? core::Value(c.last) : core::Value(), id});
        auto before = count("journal");
        // The label names the case in each failure message.
        std::string label = "day " + (c.day ? std::to_string(*c.day) : "(empty)") + " at " + c.sign_in;

        EXPECT_EQ(sign_in(c.sign_in), c.dated ? 1 : 0) << label;
        if (c.dated) {
            EXPECT_EQ(count("journal"), before + 1) << label;
            EXPECT_EQ(entry_dates().back(), c.dated) << label;
            // A posting sets last_applied to the sign-in's year-month.
            EXPECT_EQ(last_applied(id), std::string(c.sign_in).substr(0, 7)) << label;
        } else {
            EXPECT_EQ(count("journal"), before) << label;
            EXPECT_EQ(last_applied(id), c.last ? std::optional<std::string>(c.last) : std::nullopt) << label;
        }
    }
}

// Only the exact kind "Income" posts as income, debiting cash. Every other kind, including
// "income" and "Rent", posts as an expense, debiting the account and crediting cash. Memos gain "
// (recurring)", and an empty memo becomes "Income" or "Expense". Entries come in row order, with
// no reference or contact, in UGX at rate 1.
TEST_F(RecurringPass, PostsEachDueRowThroughTheEverydayRecorders) {
    core::add_recurring("Income", "Tractor hire", 300000, id_of("4020"), id_of("1010"), 2);
    core::add_recurring("Expense", "Office rent", 450000.5, id_of("5200"), id_of("1000"), 3);
    core::add_recurring("Expense", "", 20000, id_of("5400"), id_of("1020"), 4);
    core::add_recurring("Income", "", 1000, id_of("4200"), id_of("1000"), 5);
    core::add_recurring("Rent", "Store", 75000, id_of("5500"), id_of("1000"), 6);  // not "Income": money out
    core::add_recurring("income", "Lower case", 5000, id_of("5900"), id_of("1000"), 7);

    EXPECT_EQ(sign_in("2026-03-15", "amina"), 6);

    struct Expected {
        const char* date;
        const char* memo;
        const char* source;
        std::vector<Line> lines;
    } expected[] = {
        {"2026-03-02",
         "Tractor hire (recurring)",
         "Income",
         {{"1010", 300000, 0, "Tractor hire (recurring)"}, {"4020", 0, 300000, "Tractor hire (recurring)"}}},
        {"2026-03-03",
         "Office rent (recurring)",
         "Expense",
         {{"5200", 450000.5, 0, "Office rent (recurring)"},
          {"1000", 0, 450000.5, "Office rent (recurring)"}}},
        {"2026-03-04",
         "Expense (recurring)",
         "Expense",
         {{"5400", 20000, 0, "Expense (recurring)"}, {"1020", 0, 20000, "Expense (recurring)"}}},
        {"2026-03-05",
         "Income (recurring)",
         "Income",
         {{"1000", 1000, 0, "Income (recurring)"}, {"4200", 0, 1000, "Income (recurring)"}}},
        {"2026-03-06",
         "Store (recurring)",
         "Expense",
         {{"5500", 75000, 0, "Store (recurring)"}, {"1000", 0, 75000, "Store (recurring)"}}},
        {"2026-03-07",
         "Lower case (recurring)",
         "Expense",
         {{"5900", 5000, 0, "Lower case (recurring)"}, {"1000", 0, 5000, "Lower case (recurring)"}}},
    };
    auto entries = core::q("SELECT * FROM journal ORDER BY id");
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        const auto& x = expected[i];
        EXPECT_EQ(e["entry_date"].str(), x.date) << x.memo;
        EXPECT_EQ(e["memo"].str(), x.memo);
        EXPECT_EQ(e["source"].str(), x.source) << x.memo;
        EXPECT_EQ(e["reference"].str(), "") << x.memo;
        EXPECT_TRUE(e["contact_id"].is_null()) << x.memo;
        EXPECT_EQ(e["created_by"].str(), "amina") << x.memo;
        EXPECT_EQ(e["created_at"].str(), "2026-03-15T08:00:00") << x.memo;
        EXPECT_EQ(e["currency"].str(), "UGX") << x.memo;
        EXPECT_EQ(e["fx_rate"].num(), 1.0) << x.memo;
        EXPECT_EQ(e["voided"].i64(), 0) << x.memo;
        EXPECT_EQ(lines(e["id"].i64()), x.lines) << x.memo;
    }
    // Every posted row is marked with the sign-in month.
    for (const auto& r : core::list_recurring()) EXPECT_EQ(r.last_applied, "2026-03") << r.memo;
}

// Day 1 is due on any day the clock shows, and with no user the creator is stored as "".
TEST_F(RecurringPass, TheCreatorDefaultsToEmpty) {
    rent(1);
    ASSERT_EQ(core::apply_recurring(), 1);
    EXPECT_EQ((*core::q1("SELECT created_by FROM journal"))[0].str(), "");
}

// Both active = 0 and a NULL flag keep a row from posting, and neither gets a last_applied.
TEST_F(RecurringPass, InactiveAndDeletedRowsAreNeverPosted) {
    auto off = rent(1);
    auto empty_flag = rent(1);
    auto gone = rent(1);
    auto on = rent(1);
    core::ex("UPDATE recurring SET active = 0 WHERE id = ?", {off});
    core::ex("UPDATE recurring SET active = NULL WHERE id = ?", {empty_flag});
    core::delete_recurring(gone);

    EXPECT_EQ(sign_in("2026-03-15"), 1);
    EXPECT_EQ(sign_in("2026-04-15"), 1);
    EXPECT_EQ(count("journal"), 2);
    EXPECT_EQ(last_applied(off), std::nullopt);
    EXPECT_EQ(last_applied(empty_flag), std::nullopt);
    EXPECT_EQ(last_applied(on), "2026-04");
}

// Rows post in order. The first is posted and marked, and then the broken one throws. The error
// ends the pass, the broken posting leaves no lines, and the third row is never reached. An amount
// of 0 is refused by the recorder, and bad account ids by the foreign keys.
TEST_F(RecurringPass, AFailingPostingEndsThePassAndLeavesTheRestForTheNextSignIn) {
    struct Case {
        const char* what;
        const char* fix;  // SQL that breaks the second row
        const char* error;
    } cases[] = {
        {"amount 0", "UPDATE recurring SET amount = 0 WHERE id = ?", "Entry has no amounts."},
        {"missing account", "UPDATE recurring SET account_id = 9999 WHERE id = ?",
         "FOREIGN KEY constraint failed"},
        {"no cash account", "UPDATE recurring SET cash_account_id = NULL WHERE id = ?",
         "FOREIGN KEY constraint failed"},
    };
    for (const Case& c : cases) {
        core::ex("DELETE FROM recurring");
        core::ex("DELETE FROM journal_lines");
        core::ex("DELETE FROM journal");
        auto first = rent(1), broken = rent(2), third = rent(3);
        core::ex(c.fix, {broken});

        core::pin_clock("2026-03-15T08:00:00");
        try {
            core::apply_recurring("amina");
            ADD_FAILURE() << c.what << ": the pass reported success";
        } catch (const core::Error& e) {
            EXPECT_STREQ(e.what(), c.error) << c.what;
        }
        // The row before stays posted and marked; the failing one leaves nothing behind.
        EXPECT_EQ(entry_dates(), std::vector<std::string>{"2026-03-01"}) << c.what;
        EXPECT_EQ(count("journal_lines"), 2) << c.what;
        EXPECT_EQ(last_applied(first), "2026-03") << c.what;
        EXPECT_EQ(last_applied(broken), std::nullopt) << c.what;
        EXPECT_EQ(last_applied(third), std::nullopt) << c.what;

        // Once mended, the next sign-in posts the two that waited, and the first not again.
        core::ex("UPDATE recurring SET amount = 450000, account_id = ?, cash_account_id = ? WHERE id = ?",
                 {id_of("5200"), id_of("1000"), broken});
        // Only the two rows left unmarked post; the first is already marked for March.
        EXPECT_EQ(sign_in("2026-03-16"), 2) << c.what;
        EXPECT_EQ(entry_dates(), (std::vector<std::string>{"2026-03-01", "2026-03-02", "2026-03-03"}))
            << c.what;
    }
}

// The trigger makes every write to last_applied fail with "disk I/O error", raised as DbError. The
// entry is rolled back with the failed mark, so a retry cannot post the month twice.
TEST_F(RecurringPass, AnEntryIsKeptOnlyWhenItsRowIsMarked) {
    // Without the mark the next sign-in would post the same month a second time.
    auto id = rent(1);
    testsupport::refuse("refuse_mark", "BEFORE UPDATE OF last_applied ON recurring", "", "disk I/O error");
    try {
        sign_in("2026-03-15");
        ADD_FAILURE() << "the pass reported success";
    } catch (const core::DbError& e) {
        EXPECT_STREQ(e.what(), "disk I/O error");
    }
    EXPECT_EQ(count("journal"), 0);
    EXPECT_EQ(count("journal_lines"), 0);
    EXPECT_EQ(last_applied(id), std::nullopt);

    // allow removes the trigger, after which the row posts once and the next day adds nothing.
    testsupport::allow("refuse_mark");
    EXPECT_EQ(sign_in("2026-03-15"), 1);
    EXPECT_EQ(sign_in("2026-03-16"), 0);
    EXPECT_EQ(count("journal"), 1);
}

// Two clerks sign in at the same moment on shared books: each due row posts once for the month, whichever
// program gets to it, and the two passes together report each once.
TEST_F(RecurringPass, TwoProgramsSigningInAtOncePostEachRowOnce) {
    // Days 1 to 10 are all on or before the 15th, so all 30 rows are due.
    constexpr int ROWS = 30;
    for (int i = 0; i < ROWS; ++i) rent(1 + i % 10);
    core::pin_clock("2026-03-15T08:00:00");
    // Closed before forking so no connection is shared between processes.
    core::close_db();  // each program opens the books itself
    int go[2], said[2];
    // go starts both children together; said carries each child's count back.
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(said), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(go[1]);
            ::close(said[0]);
            char c;
            // Each child must first close its copy of go[1], or the pipe never reaches end of
            // file. Any result but end of file means something went wrong, reported as exit 2.
            if (::read(go[0], &c, 1) != 0) ::_exit(2);  // starts when the pipe closes, both at once
            try {
                int posted = core::apply_recurring(p == 0 ? "amina" : "okello");
                ::_exit(::write(said[1], &posted, sizeof posted) == sizeof posted ? 0 : 2);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "child: %s\n", e.what());
                ::_exit(3);
            }
        }
        children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);
    ::close(said[1]);
    // The parent closed said[1] before this, so the read loop ends once both children have exited.
    for (pid_t pid : children) {
        int status = -1;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // Summed over both children, the counts must equal ROWS, with no row posted twice or missed.
    int reported = 0, posted = 0;
    while (::read(said[0], &posted, sizeof posted) == sizeof posted) reported += posted;
    ::close(said[0]);
    EXPECT_EQ(reported, ROWS);
    EXPECT_EQ(count("journal"), ROWS);
    // count's argument is appended to the query, so a WHERE clause can follow the table name.
    EXPECT_EQ(count("recurring WHERE last_applied = '2026-03'"), ROWS);
}

}  // namespace
