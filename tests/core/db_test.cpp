#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::BookTest;
using testsupport::read_file;
using testsupport::ScopedEnv;

// A second, independent connection: it sees only what has been committed.
std::int64_t committed_rows(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    std::int64_t n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

class Books : public BookTest {};

TEST_F(Books, FirstStartCreatesAndSeedsEverything) {
    // A folder that does not exist yet: the first start makes it.
    ScopedEnv file("TAVELO_FIN_DB", (dir() / "new" / "deeper" / "books.db").c_str());
    ScopedEnv password("TAVELO_ADMIN_PASSWORD", "Harvest-2026");
    core::close_db();
    core::init_db();
    ASSERT_TRUE(fs::exists(dir() / "new" / "deeper" / "books.db"));
    EXPECT_EQ(core::data_dir(), (dir() / "new" / "deeper").string());

    EXPECT_EQ(count("sqlite_master WHERE type = 'table'"), 17);
    EXPECT_EQ(count("sqlite_master WHERE type = 'index' AND name LIKE 'ix_%'"), 5);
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
    EXPECT_EQ((*admin)["password_hash"].str(), core::hash_pw("Harvest-2026"));

    EXPECT_EQ(core::get_setting("fy_start"), "2026-01-01");
    EXPECT_EQ(core::get_setting("currency"), "UGX");
    EXPECT_EQ(core::get_setting("invoice_prefix"), "INV-");
    EXPECT_EQ(core::get_setting("next_invoice_no"), "1");
    EXPECT_EQ(count("settings"), 4);
}

TEST_F(Books, InitialPasswordFallsBackToTheBuildSetting) {
    auto hash = core::q1("SELECT password_hash FROM users WHERE username = 'admin'");
    EXPECT_EQ((*hash)[0].str(), core::hash_pw(TAVELO_ADMIN_PASSWORD_DEFAULT));
    EXPECT_EQ(core::hash_pw(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(core::hash_pw("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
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
    EXPECT_EQ(count("pragma_table_info('journal')"), 11);
    EXPECT_EQ(count("pragma_table_info('journal_lines')"), 7);
}

TEST_F(Books, SchemaAsTheCommandLineToolSeesIt) {
    core::close_db();
    std::string schema = run("sqlite3 '" + book().string() + "' .schema 2>&1");
    EXPECT_EQ(schema, read_file(fs::path(TAVELO_TEST_DATA) / "schema.sql"));
}

TEST_F(Books, OlderFileGainsTheMigratedColumns) {
    core::close_db();
    fs::remove(book());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(book().c_str(), &db), SQLITE_OK);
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
    EXPECT_TRUE((*old)["currency"].is_null());
    EXPECT_EQ((*old)["fx_rate"].num(), 1.0);
    EXPECT_EQ(count("pragma_table_info('journal_lines') WHERE name = 'reconciled'"), 1);
}

TEST_F(Books, FileLocationFollowsTheEnvironment) {
    EXPECT_EQ(core::db_path(), book().string());
    EXPECT_EQ(core::data_dir(), dir().string());
    {
        ScopedEnv file("TAVELO_FIN_DB", "");
        ScopedEnv android("ANDROID_ARGUMENT", (dir() / "phone").c_str());
        EXPECT_EQ(core::data_dir(), (dir() / "phone").string());
        EXPECT_EQ(core::db_path(), (dir() / "phone" / "finance.db").string());
    }
    {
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
    EXPECT_EQ(core::set_demo(true), (dir() / "finance-demo.db").string());
    EXPECT_TRUE(core::in_demo());
    EXPECT_EQ(core::db_path(), (dir() / "finance-demo.db").string());
    EXPECT_EQ(count("accounts"), 35);
    EXPECT_EQ(count("users"), 1);
    EXPECT_FALSE(core::get_setting("company_name"));
    core::set_setting("company_name", "Demo Farm");
    core::record_capital("2026-03-01", 1000, core::account_by_code("1000")->id);

    EXPECT_EQ(core::set_demo(false), book().string());
    EXPECT_FALSE(core::in_demo());
    EXPECT_EQ(core::get_setting("company_name"), "Real Farm");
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
        return (*core::q1(std::string("SELECT nsum(x) FROM (") + values + ")"))[0];
    };
    EXPECT_EQ(total("SELECT 1e16 AS x UNION ALL SELECT 1 UNION ALL SELECT -1e16").num(), 1.0);
    EXPECT_EQ(total("SELECT 0.1 AS x UNION ALL SELECT NULL UNION ALL SELECT 2").num(), 2.1);
    auto none = total("SELECT 1 AS x WHERE 0");
    EXPECT_FALSE(none.is_null());
    EXPECT_EQ(none.num(), 0.0);
}

TEST_F(Books, WritesOutsideAScopeCommitAtOnce) {
    core::ex("INSERT INTO contacts(name) VALUES('Okello')");
    EXPECT_EQ(committed_rows(book(), "SELECT count(*) FROM contacts"), 1);
}

TEST_F(Books, OnlyTheOutermostScopeCommits) {
    core::tx([&] {
        core::ex("INSERT INTO contacts(name) VALUES('outer')");
        core::tx([&] { core::ex("INSERT INTO contacts(name) VALUES('inner')"); });
        EXPECT_TRUE(core::in_tx());
        EXPECT_EQ(count("contacts"), 2);  // the same process reads its pending writes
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
    EXPECT_EQ(count("contacts"), 0);

    // An inner failure that the outer caller handles leaves the inner writes to the outer scope.
    core::tx([&] {
        try {
            core::tx([&] {
                core::ex("INSERT INTO contacts(name) VALUES('kept')");
                core::ex("INSERT INTO contacts(name) VALUES(NULL)");
            });
        } catch (const core::DbError& e) {
            EXPECT_STREQ(e.what(), "NOT NULL constraint failed: contacts.name");
        }
    });
    EXPECT_EQ(committed_rows(book(), "SELECT count(*) FROM contacts"), 1);
}

TEST_F(Books, ScopeReturnsItsResult) {
    std::int64_t id = core::tx([] { return core::ex("INSERT INTO contacts(name) VALUES('Achan')"); });
    EXPECT_EQ(core::q1("SELECT name FROM contacts WHERE id = ?", {id}).value()["name"].str(), "Achan");
}

TEST_F(Books, MigrationCommitsWhatIsPendingEvenInsideAScope) {
    EXPECT_THROW(core::tx([&] {
                     core::ex("INSERT INTO contacts(name) VALUES('before')");
                     core::_add_col("journal", "currency", "TEXT");  // exists: refused, still commits
                     core::ex("INSERT INTO contacts(name) VALUES('after')");
                     throw core::Error("stop");
                 }),
                 core::Error);
    auto rows = core::q("SELECT name FROM contacts");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["name"].str(), "before");
}

TEST_F(Books, Settings) {
    EXPECT_FALSE(core::get_setting("company_name"));
    EXPECT_EQ(core::get_setting("company_name", "fallback"), "fallback");
    core::set_setting("company_name", "");
    EXPECT_EQ(core::get_setting("company_name", "fallback"), "");
    core::set_setting("vat_rate", 0.18);
    core::set_setting("vat_rate", 0.2);
    EXPECT_EQ(count("settings WHERE key = 'vat_rate'"), 1);
    EXPECT_EQ(core::get_setting("vat_rate"), "0.2");
    core::set_setting("next_invoice_no", 12);
    EXPECT_EQ(core::get_setting("next_invoice_no"), "12");
    core::set_setting("quote's key", "it's \"quoted\"; DROP TABLE accounts;--");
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
        EXPECT_NE(std::string(e.what()).find("notes.csv"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("file is not a database"), std::string::npos) << e.what();
    }
    EXPECT_EQ(read_file(dir() / "notes.csv"), text);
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
    EXPECT_TRUE(fs::is_empty(dir() / "folder.db"));
}

}  // namespace
