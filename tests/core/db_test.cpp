/*
 * Tests the book file layer: where it lives, what the first start creates and seeds, how older
 * files are brought up to date, and which files it refuses to open. Writes go through `core::tx`
 * scopes, of which only the outermost commits. The helpers at the top open separate SQLite
 * connections or shell commands to see the file as another program would. The `TwoPrograms`
 * fixture forks a second process that holds the book, with pipes for signalling, to test the busy
 * and restore messages. The `Workers` fixture runs reads on threads with a read-only
 * `core::OwnConnection`.
 */
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <set>
#include <tuple>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::BookTest;
using testsupport::read_file;
using testsupport::ScopedEnv;

// A second, independent connection: it sees only what has been committed.
std::int64_t committed_rows(const fs::path& file, const char* sql) {
    // Opens the file read-only in its own connection, so the count reflects committed data only,
    // never this process's pending scope.
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // Stays -1 when the query cannot be prepared or returns no row, which no real count equals.
    std::int64_t n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// Runs a shell command and returns everything it wrote to standard output.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// Runs SQL on a book file through a connection of its own, as another program would.
void sql_on(const fs::path& file, const char* sql) {
    // Runs the SQL on a connection of its own, so anything it changes in the book happens outside
    // core.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

unsigned mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    // `lstat` reports a symlink's own mode rather than its target's; the mask keeps the permission
    // bits, special bits included, and drops the file type.
    return st.st_mode & 07777;
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// Sets the process's file-creation mask for the life of the object.
class ScopedUmask {
  public:
    // `umask` returns the previous mask, which the destructor puts back. Copying is deleted so
    // that the mask is restored exactly once.
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

  private:
    mode_t old_;
};

class Books : public BookTest {};

TEST_F(Books, FirstStartCreatesAndSeedsEverything) {
    // A folder that does not exist yet: the first start makes it.
    ScopedEnv file("TAVELO_FIN_DB", (dir() / "new" / "deeper" / "books.db").c_str());
    ScopedEnv password("TAVELO_ADMIN_PASSWORD", "Harvest-2026");
    core::close_db();
    core::init_db();
    ASSERT_TRUE(fs::exists(dir() / "new" / "deeper" / "books.db"));
    EXPECT_EQ(core::data_dir(), (dir() / "new" / "deeper").string());

    // The counts pin the whole seed: 36 tables, 12 indexes named ix_, 35 accounts, 5 taxes. A
    // change to the seed must change these numbers.
    EXPECT_EQ(count("sqlite_master WHERE type = 'table'"), 36);
    EXPECT_EQ(count("sqlite_master WHERE type = 'index' AND name LIKE 'ix_%'"), 12);
    EXPECT_EQ(count("accounts"), 35);
    EXPECT_TRUE(core::account_by_code("1590"));
    EXPECT_EQ(count("taxes"), 5);

    auto admin = core::q1("SELECT username, full_name, role, active, pin_hash, password_hash FROM users");
    ASSERT_TRUE(admin);
    EXPECT_EQ(count("users"), 1);
    EXPECT_EQ((*admin)["username"].str(), "admin");
    EXPECT_EQ((*admin)["full_name"].str(), "Administrator");
    EXPECT_EQ((*admin)["role"].str(), "Admin");
    EXPECT_EQ((*admin)["active"].i64(), 1);
    EXPECT_TRUE((*admin)["pin_hash"].is_null());
    // The single seeded admin has no PIN, and its password hash matches the environment's
    // TAVELO_ADMIN_PASSWORD.
    EXPECT_TRUE(core::_check_pw("Harvest-2026", (*admin)["password_hash"].str()));

    EXPECT_EQ(core::get_setting("fy_start"), "2026-01-01");
    EXPECT_EQ(core::get_setting("currency"), "UGX");
    EXPECT_EQ(core::get_setting("invoice_prefix"), "INV-");
    EXPECT_EQ(core::get_setting("next_invoice_no"), "1");
    EXPECT_EQ(count("settings"), 4);
}

TEST_F(Books, InitialPasswordFallsBackToTheBuildSetting) {
    auto hash = core::q1("SELECT password_hash FROM users WHERE username = 'admin'");
    // Without that environment variable, the fixture's book was seeded from the password the build
    // defines.
    EXPECT_TRUE(core::_check_pw(TAVELO_ADMIN_PASSWORD_DEFAULT, (*hash)[0].str()));
}

TEST_F(Books, SecondStartChangesNothing) {
    core::set_setting("currency", "USD");
    core::set_setting("fy_start", "2025-07-01");
    core::ex("UPDATE accounts SET name = 'Petty cash' WHERE code = '1000'");
    restart();
    restart();
    EXPECT_EQ(count("accounts"), 35);
    EXPECT_EQ(count("users"), 1);
    EXPECT_EQ(count("taxes"), 5);
    EXPECT_EQ(core::get_setting("currency"), "USD");
    EXPECT_EQ(core::get_setting("fy_start"), "2025-07-01");
    EXPECT_EQ(core::account_by_code("1000")->name, "Petty cash");
    // Two restarts keep user edits and add no rows or columns: journal keeps 16 columns and
    // journal_lines keeps 8.
    EXPECT_EQ(count("pragma_table_info('journal')"), 16);
    EXPECT_EQ(count("pragma_table_info('journal_lines')"), 8);
}

TEST_F(Books, SchemaAsTheCommandLineToolSeesIt) {
    SKIP_ON_SERVER("the schema is read from the book file by sqlite3");
    core::close_db();
    std::string schema = run("sqlite3 '" + book().string() + "' .schema 2>&1");
    // The program's connection is closed first, so the tool reads the file by itself. Its output
    // must equal the stored schema.sql word for word.
    EXPECT_EQ(schema, read_file(fs::path(TAVELO_TEST_DATA) / "schema.sql"));
}

TEST_F(Books, OlderFileGainsTheMigratedColumns) {
    SKIP_ON_SERVER("an older book file is brought up to date; a server's tables are made whole");
    core::close_db();
    fs::remove(book());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(book().c_str(), &db), SQLITE_OK);
    // Builds a journal table that has only the older columns, with one entry, so that `init_db`
    // has columns to add.
    ASSERT_EQ(
        sqlite3_exec(db,
                     "CREATE TABLE journal (id INTEGER PRIMARY KEY, entry_date TEXT NOT NULL, reference TEXT,"
                     " memo TEXT, source TEXT, contact_id INTEGER, created_at TEXT, created_by TEXT,"
                     " voided INTEGER DEFAULT 0);"
                     "INSERT INTO journal(entry_date, memo) VALUES('2024-05-01', 'old entry');",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);

    core::init_db();
    auto old = core::q1("SELECT memo, currency, fx_rate FROM journal WHERE id = 1");
    EXPECT_EQ((*old)["memo"].str(), "old entry");
    // The added currency column is NULL on the old row, while fx_rate takes 1.0 on it.
    EXPECT_TRUE((*old)["currency"].is_null());
    EXPECT_EQ((*old)["fx_rate"].num(), 1.0);
    EXPECT_EQ(count("pragma_table_info('journal_lines') WHERE name = 'reconciled'"), 1);
    EXPECT_EQ(count("pragma_table_info('journal') WHERE name IN ('void_reason', 'voided_by', 'voided_at')"), 3);
}

TEST_F(Books, FileLocationFollowsTheEnvironment) {
    EXPECT_EQ(core::db_path(), book().string());
    EXPECT_EQ(core::data_dir(), dir().string());
    {
        // An empty TAVELO_FIN_DB counts as unset, so ANDROID_ARGUMENT names the folder and the
        // book is finance.db inside it.
        ScopedEnv file("TAVELO_FIN_DB", "");
        ScopedEnv android("ANDROID_ARGUMENT", (dir() / "phone").c_str());
        EXPECT_EQ(core::data_dir(), (dir() / "phone").string());
        EXPECT_EQ(core::db_path(), (dir() / "phone" / "finance.db").string());
    }
    {
        // With both unset or empty, the folder is .tavelo-finance under HOME, and `data_dir`
        // creates it.
        ScopedEnv file("TAVELO_FIN_DB", nullptr);
        ScopedEnv android("ANDROID_ARGUMENT", "");
        ScopedEnv home("HOME", (dir() / "home").c_str());
        EXPECT_EQ(core::data_dir(), (dir() / "home" / ".tavelo-finance").string());
        EXPECT_TRUE(fs::is_directory(dir() / "home" / ".tavelo-finance"));
        EXPECT_EQ(core::db_path(), (dir() / "home" / ".tavelo-finance" / "finance.db").string());
    }
}

TEST_F(Books, DemoFileLivesBesideTheBooksAndKeepsItsOwnData) {
    core::set_setting("company_name", "Real Farm");
    // `set_demo` returns the path it switched to: finance-demo.db in the same folder as the books.
    EXPECT_EQ(core::set_demo(true), (dir() / "finance-demo.db").string());
    EXPECT_TRUE(core::in_demo());
    EXPECT_EQ(core::db_path(), (dir() / "finance-demo.db").string());
    EXPECT_EQ(count("accounts"), 35);
    EXPECT_EQ(count("users"), 1);
    // The demo book is seeded on its own, so it has the full chart and one user but none of the
    // real book's settings.
    EXPECT_FALSE(core::get_setting("company_name"));
    core::set_setting("company_name", "Demo Farm");
    core::record_capital("2026-03-01", 1000, core::account_by_code("1000")->id);

    EXPECT_EQ(core::set_demo(false), book().string());
    EXPECT_FALSE(core::in_demo());
    EXPECT_EQ(core::get_setting("company_name"), "Real Farm");
    // Back on the real book, its own setting is there and the demo's capital entry is not.
    EXPECT_EQ(count("journal"), 0);

    core::set_demo(true);  // again: the demo data is still there, nothing seeded twice
    EXPECT_EQ(core::get_setting("company_name"), "Demo Farm");
    EXPECT_EQ(count("journal"), 1);
    EXPECT_EQ(count("accounts"), 35);
    core::set_demo(false);
}

// nsum must carry what a plain running sum drops: 1e16 + 1 rounds the 1 away, and the total is then 0.
TEST_F(Books, NsumIsACompensatedSum) {
    auto total = [](const char* values) {
        return (*core::q1(std::string("SELECT nsum(x) FROM (") + values + ") AS t"))[0];
    };
    // 1e16 + 1 + (-1e16) comes out as 1 only when the lost low part is carried, which `nsum` does.
    EXPECT_EQ(total("SELECT 1e16 AS x UNION ALL SELECT 1 UNION ALL SELECT -1e16").num(), 1.0);
    EXPECT_EQ(total("SELECT 0.1 AS x UNION ALL SELECT NULL UNION ALL SELECT 2").num(), 2.1);
    auto none = total("SELECT 1 AS x WHERE 1 = 0");
    // Over no rows `nsum` gives 0, not NULL as SQL's SUM would, so callers need no NULL check.
    EXPECT_FALSE(none.is_null());
    EXPECT_EQ(none.num(), 0.0);
}

TEST_F(Books, WritesOutsideAScopeCommitAtOnce) {
    core::ex("INSERT INTO contacts(name) VALUES('Okello')");
    // The second connection sees the row as soon as `ex` returns.
    EXPECT_EQ(committed_rows(book(), "SELECT count(*) FROM contacts"), 1);
}

TEST_F(Books, OnlyTheOutermostScopeCommits) {
    core::tx([&] {
        core::ex("INSERT INTO contacts(name) VALUES('outer')");
        core::tx([&] { core::ex("INSERT INTO contacts(name) VALUES('inner')"); });
        EXPECT_TRUE(core::in_tx());
        EXPECT_EQ(count("contacts"), 2);  // the same process reads its pending writes
        // Until the outermost scope ends, the other connection sees neither the outer insert nor
        // the inner one.
        EXPECT_EQ(committed_rows(book(), "SELECT count(*) FROM contacts"), 0);
    });
    EXPECT_FALSE(core::in_tx());
    EXPECT_EQ(committed_rows(book(), "SELECT count(*) FROM contacts"), 2);
}

TEST_F(Books, AFailureRollsBackTheWholeScopeAndGoesOn) {
    EXPECT_THROW(core::tx([&] {
                     core::ex("INSERT INTO contacts(name) VALUES('outer')");
                     core::tx([&] { core::ex("INSERT INTO contacts(name) VALUES('inner')"); });
                     throw core::Error("stop");
                 }),
                 core::Error);
    EXPECT_FALSE(core::in_tx());
    // The thrown error rolls back the outer insert and the inner insert alike, and leaves no scope
    // open.
    EXPECT_EQ(count("contacts"), 0);

    // An inner failure that the outer caller handles leaves the inner writes to the outer scope.
    core::tx([&] {
        try {
            core::tx([&] {
                core::ex("INSERT INTO contacts(name) VALUES('kept')");
                core::ex("INSERT INTO contacts(name) VALUES(NULL)");
            });
        } catch (const core::DbError& e) {
            // `DbError` carries SQLite's own message for the refused NULL insert.
            EXPECT_STREQ(e.what(), "NOT NULL constraint failed: contacts.name");
        }
    });
    // The inner scope's first insert survived its failure and was committed with the outer scope,
    // giving one row.
    EXPECT_EQ(committed_rows(book(), "SELECT count(*) FROM contacts"), 1);
}

TEST_F(Books, ScopeReturnsItsResult) {
    // `tx` passes back the lambda's value, here the new row's id from `ex`.
    std::int64_t id = core::tx([] { return core::ex("INSERT INTO contacts(name) VALUES('Achan')"); });
    EXPECT_EQ(core::q1("SELECT name FROM contacts WHERE id = ?", {id}).value()["name"].str(), "Achan");
}

TEST_F(Books, AMigrationInsideAScopeBelongsToTheScope) {
    auto columns = [] { return count("pragma_table_info('contacts')"); };
    const auto before = columns();
    EXPECT_THROW(core::tx([&] {
                     core::ex("INSERT INTO contacts(name) VALUES('before')");
                     core::_add_col("journal", "currency", "TEXT");  // exists: nothing to do
                     core::_add_col("nowhere", "note", "TEXT");      // refused: ignored, the scope goes on
                     core::_add_col("contacts", "nickname", "TEXT");
                     core::ex("INSERT INTO contacts(name, nickname) VALUES('after', 'A')");
                     throw core::Error("stop");
                 }),
                 core::Error);
    // The rollback removed the insert made before the migration and the one made after it.
    EXPECT_EQ(count("contacts"), 0);
    // The added column went too, so a schema change made in a scope is undone along with its rows.
    EXPECT_EQ(columns(), before);

    core::tx([&] {
        core::ex("INSERT INTO contacts(name) VALUES('before')");
        core::_add_col("nowhere", "note", "TEXT");
        core::_add_col("contacts", "nickname", "TEXT");
        core::ex("INSERT INTO contacts(name, nickname) VALUES('after', 'A')");
        // Inside the scope, neither the rows nor the new column are visible to another connection
        // yet.
        EXPECT_EQ(committed_rows(book(), "SELECT count(*) FROM contacts"), 0);
    });
    EXPECT_EQ(committed_rows(book(), "SELECT count(*) FROM contacts WHERE nickname = 'A'"), 1);
    EXPECT_EQ(committed_rows(book(), "SELECT count(*) FROM contacts"), 2);

    // Outside a scope a migration commits at once.
    core::_add_col("contacts", "region", "TEXT");
    EXPECT_EQ(committed_rows(book(), "SELECT count(*) FROM pragma_table_info('contacts') WHERE name = 'region'"), 1);
}

TEST_F(Books, Settings) {
    EXPECT_FALSE(core::get_setting("company_name"));
    // A missing key gives an empty optional, or the fallback when one is passed.
    EXPECT_EQ(core::get_setting("company_name", "fallback"), "fallback");
    core::set_setting("company_name", "");
    // A key stored as the empty string is present, so its empty value comes back rather than the
    // fallback.
    EXPECT_EQ(core::get_setting("company_name", "fallback"), "");
    core::set_setting("vat_rate", 0.18);
    core::set_setting("vat_rate", 0.2);
    EXPECT_EQ(count("settings WHERE key = 'vat_rate'"), 1);
    // Setting a key again replaces its one row. A number is stored as its text, here "0.2".
    EXPECT_EQ(core::get_setting("vat_rate"), "0.2");
    core::set_setting("next_invoice_no", 12);
    EXPECT_EQ(core::get_setting("next_invoice_no"), "12");
    core::set_setting("quote's key", "it's \"quoted\"; DROP TABLE accounts;--");
    // Quotes and SQL in the key and value come back unchanged, and the accounts table is still
    // whole, so both are bound rather than pasted into the SQL.
    EXPECT_EQ(core::get_setting("quote's key"), "it's \"quoted\"; DROP TABLE accounts;--");
    EXPECT_EQ(count("accounts"), 35);
}

TEST_F(Books, DatabaseFailuresCarrySQLiteMessage) {
    try {
        core::add_account("1000", "Second cash", core::ASSET);
        FAIL() << "duplicate code accepted";
    } catch (const core::DbError& e) {
        EXPECT_STREQ(e.what(), "UNIQUE constraint failed: accounts.code");
    }
    try {
        core::q("SELECT * FROM nowhere");
        FAIL();
    } catch (const core::DbError& e) {
        EXPECT_STREQ(e.what(), "no such table: nowhere");
    }
    // A query given fewer values than it has placeholders throws `core::Error`.
    EXPECT_THROW(core::q("SELECT ?", {}), core::Error);
}

TEST_F(Books, AFileThatIsNotABookIsRefusedAndLeftAsItWas) {
    core::close_db();
    const std::string text = "Maize,100\nBeans,50\n";
    { std::ofstream(dir() / "notes.csv") << text; }
    ScopedEnv file("TAVELO_FIN_DB", (dir() / "notes.csv").c_str());
    try {
        core::init_db();
        FAIL() << "a text file was opened as books";
    } catch (const core::DbError& e) {
        // The message names the file as well as SQLite's reason.
        EXPECT_NE(std::string(e.what()).find("notes.csv"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("file is not a database"), std::string::npos) << e.what();
    }
    EXPECT_EQ(read_file(dir() / "notes.csv"), text);
    // Only the books file and notes.csv remain, so the refused open left no journal file beside
    // them.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 2);  // no journal left
}

TEST_F(Books, AFileThatCannotBeOpenedGivesAClearError) {
    core::close_db();
    fs::create_directory(dir() / "folder.db");
    ScopedEnv file("TAVELO_FIN_DB", (dir() / "folder.db").c_str());
    try {
        core::init_db();
        FAIL();
    } catch (const core::DbError& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot open the book file"), std::string::npos) << e.what();
    }
    // The folder standing at the book's path is left empty; nothing was created inside it.
    EXPECT_TRUE(fs::is_empty(dir() / "folder.db"));
}

TEST_F(Books, TheFirstStartIsOneCommitAndALaterStartWritesNothing) {
    ScopedEnv file("TAVELO_FIN_DB", (dir() / "first.db").c_str());
    core::close_db();
    int commits = 0;
    // The hook counts commits on the connection that `init_db` will use. Returning 0 lets each
    // commit go ahead, since a non-zero return would turn it into a rollback.
    sqlite3_commit_hook(
        core::connect(), [](void* n) { return ++*static_cast<int*>(n), 0; }, &commits);
    core::init_db();
    // Creating the schema, seeding accounts, taxes, the admin user and settings all happen in one
    // commit.
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(count("accounts"), 35);
    EXPECT_EQ(count("taxes"), 5);

    core::close_db();
    const std::string bytes = read_file(dir() / "first.db");
    for (int i = 0; i < 2; ++i) restart();
    core::close_db();
    // Two later starts leave every byte of the file as it was, so they write nothing.
    EXPECT_EQ(read_file(dir() / "first.db"), bytes);
}

// The book is read through SQLite's own page cache, not a memory map, whose pages would all count as the
// program's memory once a pass had touched them.
TEST_F(Books, TheBookIsNotMappedIntoMemory) {
    SKIP_ON_SERVER("a server's storage is its own");
    // A size of 0 turns off memory-mapped reads on this connection.
    EXPECT_EQ((*core::q1("PRAGMA mmap_size"))[0].i64(), 0);
}

TEST_F(Books, TheConnectionKeepsSQLitesDefencesOn) {
    // With trusted_schema off, functions with side effects cannot run from inside schema objects.
    EXPECT_EQ((*core::q1("PRAGMA trusted_schema"))[0].i64(), 0);
    // Defensive mode: the schema cannot be rewritten by SQL, whatever the pragma says.
    core::ex("PRAGMA writable_schema = ON");
    EXPECT_THROW(core::ex("UPDATE sqlite_master SET sql = 'CREATE TABLE settings (x)' WHERE name = 'settings'"),
                 core::DbError);
    // Extension loading is refused on this connection.
    EXPECT_THROW(core::q("SELECT load_extension('libm.so.6')"), core::DbError);
}

// Code stored in a book file would run on every posting; the program makes none, so any is refused.
TEST_F(Books, ABookThatHoldsTriggersOrViewsIsRefusedUntouched) {
    struct Case {
        const char* name;
        const char* sql;
        const char* kind;
    } cases[] = {
        {"unbalanced line on every posting",
         "CREATE TRIGGER pad AFTER INSERT ON journal BEGIN "
         "INSERT INTO journal_lines(journal_id, account_id, debit) VALUES(NEW.id, 1, 1000); END",
         "trigger"},
        {"an Admin on every posting",
         "CREATE TRIGGER way_in AFTER INSERT ON journal BEGIN "
         "INSERT OR IGNORE INTO users(username, password_hash, role) VALUES('mallory', 'x', 'Admin'); END",
         "trigger"},
        {"a view", "CREATE VIEW everything AS SELECT * FROM users", "view"},
        {"a temporary-looking trigger on settings",
         "CREATE TRIGGER t BEFORE UPDATE ON settings BEGIN SELECT 1; END", "trigger"},
    };
    core::close_db();
    const std::string clean = read_file(book());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        { std::ofstream(book(), std::ios::binary | std::ios::trunc) << clean; }
        // Each case starts from the clean bytes with a single object added through another
        // connection.
        sql_on(book(), c.sql);
        const std::string bytes = read_file(book());
        const auto files = names_in(dir());

        // `init_db` must refuse with a message that names the kind of object and the book's path.
        std::string message = error_of([] { core::init_db(); });
        EXPECT_NE(message.find("did not create"), std::string::npos) << message;
        EXPECT_NE(message.find(c.kind), std::string::npos) << message;
        EXPECT_NE(message.find(book().string()), std::string::npos) << message;
        EXPECT_FALSE(core::in_tx());
        core::close_db();
        // Both the bytes and the folder listing are unchanged, so the refused book was neither
        // written to nor given a journal file.
        EXPECT_EQ(read_file(book()), bytes) << "the refused book was written to";
        EXPECT_EQ(names_in(dir()), files);
    }
    { std::ofstream(book(), std::ios::binary | std::ios::trunc) << clean; }
    // The clean file opens and takes a posting, and no user was added along the way.
    core::init_db();
    core::record_capital("2026-03-01", 1000, id_of("1000"));
    EXPECT_EQ(count("users"), 1);
}

// A second program on the same book: it waits a while for the book, and when it still cannot have it,
// says so and stores nothing.
class TwoPrograms : public BookTest {
  protected:
    struct Other {
        // The child's process id, and the write end of the pipe that tells it to commit and exit.
        pid_t pid;
        int release_fd;
    };

    // Starts another process that takes the book (for writing, or only reading) and keeps it until
    // released, or for `hold_ms` when that is given; returns once the other process holds it.
    Other start_other(bool write, int hold_ms) {
        // The fork duplicates the process. Closing first leaves the child with no inherited SQLite
        // connection, and core reopens on the next call.
        core::close_db();  // no connection crosses the fork
        int ready[2], release[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(release), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            sqlite3* db = nullptr;
            // BEGIN IMMEDIATE takes the write lock at once. A deferred BEGIN followed by a SELECT
            // holds only a read lock while the transaction lasts.
            int ok = sqlite3_open(book().c_str(), &db) == SQLITE_OK &&
                     sqlite3_exec(db,
                                  write ? "BEGIN IMMEDIATE; INSERT INTO contacts(name) VALUES('other program')"
                                        : "BEGIN; SELECT count(*) FROM contacts",
                                  nullptr, nullptr, nullptr) == SQLITE_OK;
            // 'y' tells the parent the lock is held, and 'n' that opening or beginning failed.
            char c = ok ? 'y' : 'n';
            if (::write(ready[1], &c, 1) != 1) ::_exit(2);
            // The child holds the lock for the time given, or until the release pipe gives a byte
            // or closes. It then commits and exits 0 only if that commit succeeded, using `_exit`,
            // which skips the copied test process's exit handlers.
            if (hold_ms > 0)
                ::usleep(static_cast<useconds_t>(hold_ms) * 1000);
            else if (::read(release[0], &c, 1) < 0)
                ::_exit(2);
            ::_exit(ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 1);
        }
        ::close(ready[1]);
        ::close(release[0]);
        char c = 'n';
        // The parent blocks here until the child holds the book, so the test's next step always
        // meets a held lock.
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, 'y');
        ::close(ready[0]);
        return {pid, release[1]};
    }

    static void finish(const Other& other) {
        char c = 'r';
        // The byte lets the child commit. `waitpid` then reaps it, and exit status 0 confirms that
        // the other program's commit went through.
        EXPECT_EQ(::write(other.release_fd, &c, 1), 1);
        ::close(other.release_fd);
        int status = -1;
        ::waitpid(other.pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    static std::int64_t named(const char* name) {
        return (*core::q1("SELECT count(*) FROM contacts WHERE name = ?", {name}))[0].i64();
    }
};

TEST_F(TwoPrograms, ASaveThatCannotGetTheBookSaysSoAndStoresNothing) {
    // The other process holds the write lock until released, for longer than core's busy wait.
    Other other = start_other(true, 0);
    std::string message = error_of([] {
        core::tx([] {
            core::ex("INSERT INTO contacts(name) VALUES('mine 1')");
            core::ex("INSERT INTO contacts(name) VALUES('mine 2')");
        });
    });
    // After the busy wait runs out, SQLite's busy error is turned into this sentence and the scope
    // is closed.
    EXPECT_EQ(message, "The books are busy in another window; try again.");
    EXPECT_FALSE(core::in_tx());
    finish(other);
    EXPECT_EQ(named("other program"), 1);
    // Neither insert of the failed scope is stored, while the other program's row is.
    EXPECT_EQ(named("mine 1") + named("mine 2"), 0);
    core::ex("INSERT INTO contacts(name) VALUES('mine 3')");  // the book is free again
    EXPECT_EQ(named("mine 3"), 1);
}

TEST_F(TwoPrograms, ACommitThatCannotGetTheBookIsRolledBack) {
    // The other program reads: this one may begin and write, but not commit while the reading lasts.
    Other other = start_other(false, 0);
    // The scope's writes succeed, but its commit cannot complete while the other process reads;
    // the error ends the scope.
    std::string message = error_of([] { core::tx([] { core::ex("INSERT INTO contacts(name) VALUES('mine')"); }); });
    EXPECT_EQ(message, "The books are busy in another window; try again.");
    EXPECT_FALSE(core::in_tx());
    EXPECT_EQ(named("mine"), 0);
    finish(other);
    core::close_db();
    // Reopened after the reader has gone, the book still has no "mine", so the failed commit was
    // rolled back rather than applied later.
    EXPECT_EQ(named("mine"), 0);
}

TEST_F(TwoPrograms, ASaveWaitsForAShortHold) {
    // The other process holds only a tenth of the busy timeout, so both saves wait for it and then
    // succeed without an error.
    Other other = start_other(true, core::BUSY_TIMEOUT_MS / 10);
    core::ex("INSERT INTO contacts(name) VALUES('mine')");
    core::tx([] { core::ex("INSERT INTO contacts(name) VALUES('mine too')"); });
    ::close(other.release_fd);
    int status = -1;
    ::waitpid(other.pid, &status, 0);
    // The child was not waiting on the pipe, so closing it changes nothing; it exits 0 after its
    // own commit.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(named("other program"), 1);
    EXPECT_EQ(named("mine") + named("mine too"), 2);
}

// Another window restored a backup: a new file now lies at the books' path, and this connection still
// holds the old one, which SQLite will no longer write.
TEST_F(TwoPrograms, BooksReplacedByARestoreElsewhereAreSaidInWords) {
    core::ex("INSERT INTO contacts(name) VALUES('before')");
    // The copy has a name like those a restore writes, and the rename puts it at the books' path
    // while this process still has the old file open.
    const fs::path incoming = dir() / ".finance.db.tavelo-0000abcd.tmp";
    fs::copy_file(book(), incoming);
    sql_on(incoming, "INSERT INTO contacts(name) VALUES('restored')");
    fs::rename(incoming, book());
    const std::string replaced =
        "The books were replaced by a restore in another window. Close this window and open the program again.";
    // A single statement and a scope both give the same sentence, and no scope is left open.
    EXPECT_EQ(error_of([] { core::ex("INSERT INTO contacts(name) VALUES('mine')"); }), replaced);
    EXPECT_EQ(error_of([] { core::tx([] { core::set_setting("x", "1"); }); }), replaced);
    EXPECT_FALSE(core::in_tx());
    // Once opened again, the restored books are the ones written.
    core::close_db();
    // After `close_db`, the next statement opens the file now at the path, which is the restored
    // one.
    core::ex("INSERT INTO contacts(name) VALUES('mine')");
    EXPECT_EQ(named("restored") + named("mine"), 2);
}

// Files that a killed restore or export left beside the books go at the next start; nothing else does.
TEST_F(Books, LeftoversOfInterruptedWritesGoAtTheNextStart) {
    core::close_db();
    // One hour old: old enough to count as abandoned, where a file just made counts as still being
    // written.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    auto leave = [&](const std::string& name, bool aged = true) {
        { std::ofstream(dir() / name) << "half a book"; }
        if (aged) fs::last_write_time(dir() / name, old);
    };
    // These match a dot-name of a file in the folder, followed by ".tavelo-", eight lower-case hex
    // digits and ".tmp", or the older form without "tavelo-", which is kept only for the books'
    // own name.
    const std::vector<std::string> ours = {
        ".finance.db.tavelo-0123abcd.tmp",
        ".finance.db.before-restore.tavelo-89abcdef.tmp",
        ".EFRIS_batch_2026-03-15.json.tavelo-00000000.tmp",
        ".finance.db.1a2b3c4d.tmp",  // the naming of earlier versions, for the books
    };
    for (const auto& name : ours) leave(name);
    // Each differs in one way: upper-case hex, seven or nine digits, no leading dot, another
    // file's older form, an added suffix, or no base name.
    const std::vector<std::string> not_ours = {
        ".finance.db.tavelo-0123ABCD.tmp", ".finance.db.tavelo-0123abc.tmp", ".finance.db.tavelo-0123abcde.tmp",
        "finance.db.tavelo-0123abcd.tmp",  ".notes.txt.1a2b3c4d.tmp",        ".finance.db.tavelo-0123abcd.tmp.keep",
        ".tavelo-0123abcd.tmp",
    };
    for (const auto& name : not_ours) leave(name);
    leave(".finance.db.tavelo-feedbeef.tmp", false);  // still being written by another window
    // A folder, a symlink and a file in a subfolder also carry names in our form. The start
    // removes none of them, and the symlink's target keeps its content.
    fs::create_directory(dir() / ".folder.tavelo-00000000.tmp");
    { std::ofstream(dir() / "victim.txt") << "keep"; }
    fs::create_symlink(dir() / "victim.txt", dir() / ".link.tavelo-00000001.tmp");
    fs::create_directory(dir() / "inner");
    { std::ofstream(dir() / "inner" / ".finance.db.tavelo-0123abcd.tmp") << "elsewhere"; }
    fs::last_write_time(dir() / "inner" / ".finance.db.tavelo-0123abcd.tmp", old);

    core::init_db();

    // After the start, every aged file in our form is gone and everything else is still there,
    // including the young one and the books, which still have all 35 accounts.
    for (const auto& name : ours) EXPECT_FALSE(fs::exists(dir() / name)) << name;
    for (const auto& name : not_ours) EXPECT_TRUE(fs::exists(dir() / name)) << name;
    EXPECT_TRUE(fs::exists(dir() / ".finance.db.tavelo-feedbeef.tmp"));
    EXPECT_TRUE(fs::is_directory(dir() / ".folder.tavelo-00000000.tmp"));
    EXPECT_TRUE(fs::is_symlink(dir() / ".link.tavelo-00000001.tmp"));
    EXPECT_EQ(read_file(dir() / "victim.txt"), "keep");
    EXPECT_TRUE(fs::exists(dir() / "inner" / ".finance.db.tavelo-0123abcd.tmp"));
    EXPECT_EQ(count("accounts"), 35);
}

TEST_F(Books, FilesOfOursAreTheOwnersAlone) {
    // Under a mask of 022, new files would normally be 0644, so the 0600 checks below show the
    // program sets the modes itself.
    ScopedUmask mask(022);
    core::close_db();
    // A folder the user chose keeps its mode; the books in it are private.
    fs::create_directory(dir() / "chosen");
    fs::permissions(dir() / "chosen", fs::perms(0755));
    {
        ScopedEnv file("TAVELO_FIN_DB", (dir() / "chosen" / "books.db").c_str());
        core::init_db();
        EXPECT_EQ(mode_of(dir() / "chosen"), 0755u);
        // A folder the user chose keeps 0755, while the book inside it is 0600.
        EXPECT_EQ(mode_of(dir() / "chosen" / "books.db"), 0600u);
        core::tx([&] {
            core::ex("INSERT INTO contacts(name) VALUES('Okello')");
            // The rollback journal that SQLite creates during the scope is private too, as is the
            // demo book below.
            EXPECT_EQ(mode_of(dir() / "chosen" / "books.db-journal"), 0600u);
        });
        core::set_demo(true);
        EXPECT_EQ(mode_of(dir() / "chosen" / "finance-demo.db"), 0600u);
        core::set_demo(false);
        core::close_db();
    }
    // The default folder is made private, and tightened when an earlier version left it open.
    ScopedEnv file("TAVELO_FIN_DB", nullptr);
    ScopedEnv android("ANDROID_ARGUMENT", nullptr);
    ScopedEnv home("HOME", (dir() / "home").c_str());
    EXPECT_EQ(core::data_dir(), (dir() / "home" / ".tavelo-finance").string());
    // The folder that `data_dir` creates under HOME is 0700, and HOME keeps its own mode.
    EXPECT_EQ(mode_of(dir() / "home" / ".tavelo-finance"), 0700u);
    EXPECT_EQ(mode_of(dir() / "home"), 0755u);
    fs::permissions(dir() / "home" / ".tavelo-finance", fs::perms(0755));
    core::init_db();
    // `init_db` tightens a default folder that was opened to 0755 back to 0700.
    EXPECT_EQ(mode_of(dir() / "home" / ".tavelo-finance"), 0700u);
    EXPECT_EQ(mode_of(dir() / "home" / ".tavelo-finance" / "finance.db"), 0600u);
    core::close_db();
    // Books that an earlier version left readable by others are tightened at the next start.
    fs::permissions(dir() / "home" / ".tavelo-finance" / "finance.db", fs::perms(0644));
    core::init_db();
    // A book left at 0644 is set to 0600 at the next start.
    EXPECT_EQ(mode_of(dir() / "home" / ".tavelo-finance" / "finance.db"), 0600u);
    core::close_db();
}

}  // namespace

// A worker thread that reads figures while the window works on: a connection of its own, read-only.
class Workers : public BookTest {
  protected:
    // What fn gives on a thread of its own, inside an OwnConnection when `own`; what it throws is rethrown.
    template <class F>
    static auto on_worker(F fn, bool own = true) {
        // Runs fn on a fresh thread, opening an `OwnConnection` for the thread's lifetime when
        // `own` is set. `get()` waits for the result and rethrows anything fn threw.
        return std::async(std::launch::async, [fn, own] {
                   std::optional<core::OwnConnection> connection;
                   if (own) connection.emplace();
                   return fn();
               }).get();
    }
};

TEST_F(Workers, AWorkerSeesWhatIsCommittedNotTheWindowsOpenScope) {
    core::set_setting("seen", "committed");
    core::tx([] {
        core::set_setting("seen", "pending");
        // The worker's connection sees the committed value, not the scope still open on this
        // thread, and has no scope of its own.
        EXPECT_EQ(on_worker([] { return core::get_setting("seen", ""); }), "committed");
        EXPECT_FALSE(on_worker([] { return core::in_tx(); }));
        // A thread without one goes on using the shared connection, as network work does while the
        // window waits for it.
        EXPECT_EQ(on_worker([] { return core::get_setting("seen", ""); }, false), "pending");
    });
    // Once the scope has committed, a new worker sees the new value.
    EXPECT_EQ(on_worker([] { return core::get_setting("seen", ""); }), "pending");
    // The clock pinned by the window is the worker's too.
    EXPECT_EQ(on_worker([] { return core::now(); }), testsupport::PINNED_NOW);
}

TEST_F(Workers, AWriteOnAWorkersConnectionIsRefusedAndStoresNothing) {
    const struct {
        const char* name;
        std::function<void()> write;
    } cases[] = {
        {"a statement", [] { core::set_setting("from_worker", "1"); }},
        {"a scope", [] { core::tx([] { core::set_setting("from_worker", "1"); }); }},
        {"a posting", [] { core::record_capital("2026-03-01", 1000, id_of("1000")); }},
    };
    const std::int64_t entries = count("journal");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // On the worker's read-only connection, a plain write, a scope and a posting all throw
        // `DbError`, and none leaves a scope open.
        EXPECT_THROW(on_worker([&c] { c.write(); }), core::DbError);
        EXPECT_FALSE(on_worker([] { return core::in_tx(); }));
    }
    EXPECT_FALSE(core::get_setting("from_worker"));
    EXPECT_EQ(count("journal"), entries);
    // The window's own connection writes as before.
    core::set_setting("from_window", "1");
    EXPECT_EQ(on_worker([] { return core::get_setting("from_window", ""); }), "1");
}

TEST_F(Workers, FiguresReadWhileTheWindowPostsAreWholeCommits) {
    const std::int64_t cash = id_of("1000"), sales = id_of("4010");
    constexpr int POSTINGS = 40;
    std::atomic<bool> posted{false};
    // Each reading is of the books as one commit left them: balanced, and never fewer entries than before.
    auto reader = std::async(std::launch::async, [&] {
        core::OwnConnection own;
        std::vector<std::string> faults;
        std::int64_t seen = 0;
        int readings = 0;
        // The flag is read before each reading. The reading that first sees it set is therefore
        // taken after the last posting, and ends the loop.
        for (bool last = false; !last; ++readings) {
            last = posted.load();
            const core::TrialBalance tb = core::trial_balance();
            const std::int64_t entries = (*core::q1("SELECT count(*) FROM journal"))[0].i64();
            // A reading taken partway through a posting would show debits and credits apart; exact
            // equality shows each reading saw whole commits.
            if (tb.total_debit != tb.total_credit)
                faults.push_back(core::strf("unbalanced: %.2f / %.2f", tb.total_debit, tb.total_credit));
            // The entry count can only grow between readings, since postings are only added.
            if (entries < seen) faults.push_back("entries went back");
            seen = entries;
        }
        return std::tuple{faults, seen, readings};
    });
    // Amounts 1000 to 1039, each committed as its own posting while the reader runs.
    for (int i = 0; i < POSTINGS; ++i) core::record_income("2026-03-10", 1000 + i, sales, cash, "Sale");
    posted = true;
    const auto [faults, seen, readings] = reader.get();
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(seen, count("journal"));
    // At least one reading must have been taken, so the checks above ran on something.
    EXPECT_GE(readings, 1);
    // The last reading came after the last posting: it has every sale.
    EXPECT_DOUBLE_EQ(on_worker([] { return core::income_statement().total_income; }),
                     POSTINGS * 1000 + POSTINGS * (POSTINGS - 1) / 2);
}

TEST_F(Workers, AWorkersConnectionStandsInTheWayOfNoWorkThatNeedsTheBooksAlone) {
    // The worker holds its own connection open and waits until the test has tried to take the book
    // alone.
    core::mark_signed_in("admin");
    std::promise<void> opened, done;
    auto worker = std::async(std::launch::async, [&] {
        core::OwnConnection own;
        core::trial_balance();
        opened.set_value();
        done.get_future().wait();
    });
    opened.get_future().wait();
    // Its connection is open: on a server it is another session, which takes no claim of the signed-in.
    EXPECT_EQ(error_of([] { core::SoleUser alone; }), "(accepted)");
    done.set_value();
    worker.get();
}
