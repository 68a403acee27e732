/*
 * Tests for core::erase_data, which writes a safety copy of the books into the data folder and
 * returns its path, then clears the recorded activity. The fixture seeds every kind of record.
 * Each test then checks one part of the contract. The copy must match the books as they were.
 * Master lists are kept or emptied by the flag, while settings, users, accounts and taxes always
 * stay. A failed erase must change nothing, the copy must be readable only by its owner, two
 * copies must never share a name, and demo books must be erased apart from the real ones.
 */
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::BookTest;

// Every activity table, and every master list the erase might touch, gets at least one row, so a
// table that the erase forgets to clear or wrongly clears shows up as a count mismatch.
class Erase : public BookTest {
protected:
    // A little of everything that can be recorded.
    void SetUp() override {
        // The base SetUp gives this test fresh books of its own, so every core call below writes
        // into them.
        BookTest::SetUp();
        auto buyer = core::add_contact("Nakato Millers");
        // This takes the next invoice number, so the next_invoice_no setting becomes 2. The
        // failure test expects it to stay 2, and a successful erase resets it to 1.
        core::create_invoice("2026-03-01", buyer, 1000, id_of("4010"), 180, "", core::next_invoice_number());
        core::add_employee("Achan Mary", "Farm hand", 400000);
        core::run_payroll("2026-02", "admin");
        // Paying the run adds payroll_payments rows on top of the payroll row from run_payroll.
        core::pay_wages("2026-02", id_of("1000"), "2026-03-01");
        auto maize = core::add_item("Maize", "kg", 900, 1500, 0, 100);
        core::record_stock_move(maize, "Purchase", 50, 950.0, "", "2026-03-02");
        auto flour = core::add_item("Maize flour", "kg");
        // Milling moves 20 kg of maize into 15 kg of flour, which leaves non-zero item quantities;
        // the erase must reset these to 0.
        core::record_production_batch({{maize, 20, {}}}, {{flour, 15, {}}}, "", "2026-03-03", "Milling");
        core::add_asset("Tractor", "2026-01-01", 6000000);
        // Depreciation sets accum_dep and last_dep_period on the tractor; both must be cleared by
        // the erase.
        core::run_depreciation("2026-02");
        core::add_recurring("Expense", "Rent", 300000, id_of("5200"), id_of("1010"), 1);
        // Sets last_applied on the rent, so a later apply_recurring posts nothing until the erase
        // clears it.
        core::apply_recurring("admin");
        core::set_budget(id_of("5200"), "2026", 3600000);
        core::log_audit("admin", "Signed in");
        core::set_setting("company_name", "Green Valley Farm");
    }

    // Opens its own read-only connection, so it can count rows in the safety copy as well as in
    // the books. It returns -1 when the prepare or step fails, for example on a missing table, so
    // the caller sees a mismatch rather than a crash. The table text is appended as is, so a WHERE
    // clause can ride along.
    static std::int64_t rows_in(const fs::path& file, const std::string& table) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        std::int64_t n = -1;
        if (sqlite3_prepare_v2(db, ("SELECT count(*) FROM " + table).c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
        return n;
    }

    // After any erase these are all empty, except audit_log, which holds the erase's own entry.
    const std::vector<std::string> activity = {"journal_lines", "journal",          "documents",   "efris_queue",
                                               "payroll",       "payroll_payments", "stock_moves", "production_batches",
                                               "audit_log",
                                               "statement_rows", "monthly_balances", "monthly_cash_flow"};
    // Kept row for row when keep_masters is true, and emptied when it is false.
    const std::vector<std::string> masters = {"contacts", "items", "employees", "assets", "recurring", "budgets",
                                              "statement_rules", "recipe_lines", "recipes"};
    const std::vector<std::string> kept = {"settings", "users", "accounts", "taxes"};
};

TEST_F(Erase, KeepingTheListsClearsOnlyTheActivity) {
    std::map<std::string, std::int64_t> before;
    for (const auto& t : activity) before[t] = count(t);
    for (const auto& t : masters) before[t] = count(t);
    for (const auto& t : kept) before[t] = count(t);
    // Guards against a seed that posted too little, which would let a cleared table pass by
    // accident.
    ASSERT_GT(before["journal"], 3);
    ASSERT_GT(before["efris_queue"], 0);

    std::string copy = core::erase_data(true, "admin");
    EXPECT_EQ(fs::path(copy), dir() / "before-erase-20260315-093000.db");
    // The safety copy is a complete, readable copy of the books as they were.
    for (const auto& [table, n] : before) EXPECT_EQ(rows_in(copy, table), n) << table;
    // Counts the tables in the copy's schema through the appended WHERE, so a copy that dropped a
    // table fails.
    EXPECT_EQ(rows_in(copy, "sqlite_master WHERE type = 'table'"), 36);

    // The single audit_log row is the one the erase writes after clearing.
    for (const auto& t : activity) EXPECT_EQ(count(t), t == "audit_log" ? 1 : 0) << t;
    for (const auto& t : masters) EXPECT_EQ(count(t), before[t]) << t;
    for (const auto& t : kept) EXPECT_EQ(count(t), before[t]) << t;
    // Derived figures must be reset along with the activity: stock on hand, depreciation, and the
    // recurring entry's last run.
    EXPECT_EQ(core::items()[0].qty, 0);
    EXPECT_EQ(core::assets_list()[0].accum_dep, 0);
    EXPECT_FALSE(core::assets_list()[0].last_dep_period);
    EXPECT_FALSE(core::list_recurring()[0].last_applied);
    // Only the invoice counter is reset; other settings such as the company name survive.
    EXPECT_EQ(core::get_setting("next_invoice_no"), "1");
    EXPECT_EQ(core::get_setting("company_name"), "Green Valley Farm");
    auto log = core::audit_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].action, "Erased data");
    EXPECT_EQ(log[0].details, "keep_masters=True");
    EXPECT_EQ(log[0].username, "admin");
    EXPECT_EQ((*core::q1("PRAGMA foreign_keys"))[0].i64(), 1);
    // The recurring rent is posted again from the next sign-in.
    EXPECT_EQ(core::apply_recurring(), 1);
}

TEST_F(Erase, BlankSlateClearsTheListsToo) {
    auto accounts = count("accounts");
    // An empty username and keep_masters false; the audit entry records the flag as False.
    core::erase_data(false, "");
    for (const auto& t : masters) EXPECT_EQ(count(t), 0) << t;
    EXPECT_EQ(count("accounts"), accounts);
    EXPECT_EQ(core::audit_log()[0].details, "keep_masters=False");
    // The counter is back at 1, which formats as INV-0001.
    EXPECT_EQ(core::next_invoice_number(), "INV-0001");
}

TEST_F(Erase, AFailureWhileClearingLeavesTheBooksWhole) {
    // Installs a trigger that makes any delete from payroll fail with this message, partway
    // through the clearing.
    testsupport::refuse("keep_payroll", "BEFORE DELETE ON payroll", "", "payroll is held");
    auto journal = count("journal"), documents = count("documents");
    try {
        core::erase_data(true, "admin");
        FAIL() << "the erase went through";
    } catch (const core::DbError& e) {
        EXPECT_STREQ(e.what(), "payroll is held");
    }
    // The clearing runs as one unit. The journal and documents already cleared before payroll are
    // restored, no journal lines are orphaned, and the counter is still 2.
    EXPECT_EQ(count("journal"), journal);
    EXPECT_EQ(count("journal_lines WHERE journal_id NOT IN (SELECT id FROM journal)"), 0);
    EXPECT_EQ(count("documents"), documents);
    EXPECT_EQ(count("payroll"), 1);
    EXPECT_EQ((*core::q1("PRAGMA foreign_keys"))[0].i64(), 1);
    EXPECT_EQ(core::get_setting("next_invoice_no"), "2");
    // The safety copy is written before clearing begins, so it outlives the failed erase.
    EXPECT_TRUE(fs::exists(dir() / "before-erase-20260315-093000.db"));
}

TEST_F(Erase, TheSafetyCopyIsTheOwnersAlone) {
    // Books made by an earlier version were open to everyone; their copy is not.
    fs::permissions(book(), fs::perms(0644));
    const mode_t mask = ::umask(022);
    std::string copy = core::erase_data(true, "admin");
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_GT(rows_in(copy, "journal"), 3);
}

// Two erases within one second must not overwrite each other. The second copy gets a -2 suffix and
// holds the already-emptied books, so it has a journal count of 0.
TEST_F(Erase, TwoErasesInOneSecondKeepBothCopies) {
    auto journal = count("journal");
    std::string first = core::erase_data();
    std::string second = core::erase_data();
    EXPECT_NE(first, second);
    EXPECT_EQ(rows_in(first, "journal"), journal);
    EXPECT_EQ(rows_in(second, "journal"), 0);
    EXPECT_EQ(fs::path(second).filename(), "before-erase-20260315-093000-2.db");
}

TEST_F(Erase, InDemoModeOnlyTheDemoBooksAreErased) {
    auto journal = count("journal");
    core::set_demo(true);
    // In demo mode this capital entry goes to the demo books, which the copy shows as exactly one
    // journal entry. After demo mode is left, the real journal is untouched.
    core::record_capital("2026-03-01", 500, id_of("1000"));
    std::string copy = core::erase_data(true, "admin");
    EXPECT_EQ(rows_in(copy, "journal"), 1);
    EXPECT_EQ(count("journal"), 0);
    core::set_demo(false);
    EXPECT_EQ(count("journal"), journal);
}

}  // namespace
