// Copying books between a file and a server and checking a place of books: on the fixture's books (a
// file, or a database of its own on the test server), copied out to a file and back into a new place.
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/copy.h"
#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::BookTest;

const core::SignedInUser ADMIN{"admin", "Administrator", "Admin"};

// An empty database on the test server beside the fixture's, dropped when the test ends.
class SpareDatabase {
  public:
    SpareDatabase() {
        name_ = "tavelo_spare_" + std::to_string(::getpid());
        run("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        run("CREATE DATABASE " + name_);
        std::string base = std::getenv("TAVELO_TEST_PG");
        size_t slash = base.find('/', base.find("://") + 3), query = base.find('?');
        uri_ = base.substr(0, slash) + "/" + name_ + (query == std::string::npos ? "" : base.substr(query));
    }
    ~SpareDatabase() {
        core::close_db();
        run("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    }
    const std::string& uri() const { return uri_; }

  private:
    void run(const std::string& sql) {
        PGconn* conn = PQconnectdb(std::getenv("TAVELO_TEST_PG"));
        PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
        PGresult* r = PQexec(conn, sql.c_str());
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(conn);
        PQclear(r);
        PQfinish(conn);
    }
    std::string name_, uri_;
};

// Writes one statement into a book file other than the one in use.
void write_file(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

class CopyTest : public BookTest {
  protected:
    // Books with something in every kind of table that matters: entries and their lines, documents with
    // lines, stock, an enterprise, a second user, audit rows, and amounts that only compare equal exactly.
    void fill() {
        std::int64_t cash = id_of("1000"), sales = id_of("4000");
        std::int64_t farm = core::add_enterprise("Maize 'A' \u00e9t\u00e9", "Crop", "kg", ADMIN);
        core::record_income("2026-03-01", 0.1 + 0.2, sales, cash, "Odd cents", std::nullopt, "admin", std::nullopt,
                            std::nullopt, farm);
        std::int64_t customer = core::add_contact("Okello \"Mills\"");
        std::int64_t invoice = core::create_invoice("2026-03-02", customer, 1180000, sales, 180000);
        core::pay_document(invoice, 500000.5, cash, "2026-03-03");
        std::int64_t maize = core::add_item("Maize", "kg", 900.0, 1200.0, 0.0, 100.0);
        core::record_stock_move(maize, "Purchase", 2500, 910.25, "First lot", "2026-03-04");
        core::record_stock_move(maize, "Sale", 400, 0.0, "Counter", "2026-03-05");
        core::add_user("clerk", "a long enough password", "Clerk One");
        core::log_audit("clerk", "Signed in");
    }
    std::string spare_file(const char* name) { return (dir() / name).string(); }
};

// Out to a file and back into a new place (a database on the server, or another file): every table
// equal at each step, the file's word index rebuilt, and a changed value noticed by the comparison.
TEST_F(CopyTest, RoundTripKeepsEveryTableAndTheComparisonSeesAChange) {
    fill();
    const std::string books = core::db_path(), file = spare_file("copy.db");
    auto copied = core::copy_books(books, file);
    std::optional<SpareDatabase> spare;
    if (testsupport::on_server()) spare.emplace();
    const std::string back = spare ? spare->uri() : spare_file("back.db");
    core::copy_books(file, back);
    EXPECT_NO_THROW(core::compare_books(books, back));

    std::int64_t lines = 0;
    for (const auto& [table, rows] : copied)
        if (table == "journal_lines") lines = rows;
    EXPECT_EQ(lines, count("journal_lines"));
    EXPECT_GT(count("stock_moves"), 0);
    EXPECT_EQ(copied.size(), 28u);

    core::use_books(file);
    EXPECT_EQ((*core::q1("SELECT count(*) FROM journal_text WHERE journal_text MATCH ?", {"\"Odd cents\""}))[0].i64(), 1);
    core::use_books({});

    write_file(file, "UPDATE journal_lines SET debit = debit + 1e-9 WHERE id = (SELECT max(id) FROM journal_lines)");
    EXPECT_EQ(error_of([&] { core::compare_books(books, file); }),
              "The copy differs in the table \"journal_lines\" at its row " + std::to_string(lines) + ".");
}

// Text that the server's bulk load must escape and reals that must read back to the same bits: each
// arrives unchanged in the file and again in the new place, NULL kept apart from empty text.
TEST_F(CopyTest, AwkwardTextAndRealsArriveBitForBit) {
    fill();
    struct Case {
        const char* name;
        double amount;
        core::Value authority;  // NULL or text
    };
    const std::vector<Case> cases = {
        {"tab\there", 0.1 + 0.2, core::Value()},
        {"line\nbreak\r\nand return", 1e-300, core::Value("")},
        {"back\\slash \\N \\t", -2.5e-310, core::Value("\\N")},
        {"quote ' and \" both", 5e-324, core::Value("\t|\n")},
        {"\u00e9t\u00e9 \u20ac \u0b95", 1.7976931348623157e308, core::Value()},
    };
    for (const Case& c : cases)
        core::ex("INSERT INTO taxes(name, rate, authority) VALUES (?, ?, ?)", {c.name, c.amount, c.authority});
    const std::string books = core::db_path(), file = spare_file("copy.db");
    core::copy_books(books, file);
    std::optional<SpareDatabase> spare;
    if (testsupport::on_server()) spare.emplace();
    const std::string back = spare ? spare->uri() : spare_file("back.db");
    core::copy_books(file, back);
    core::use_books(back);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tax = core::q1("SELECT rate, authority, authority IS NULL FROM taxes WHERE name = ?", {c.name});
        ASSERT_TRUE(tax);
        EXPECT_EQ(std::bit_cast<std::uint64_t>((*tax)[0].num()), std::bit_cast<std::uint64_t>(c.amount));
        EXPECT_EQ((*tax)[1], c.authority);
        EXPECT_EQ((*tax)[2].i64(), c.authority.is_null() ? 1 : 0);
    }
    core::use_books({});
}

// A destination that holds books is refused, whichever kind, with nothing in it changed.
TEST_F(CopyTest, IntoBooksIsRefusedWithNothingTouched) {
    fill();
    const std::string books = core::db_path(), file = spare_file("copy.db");
    core::copy_books(books, file);
    std::string before = dump({"journal", "journal_lines", "users", "audit_log"});
    EXPECT_EQ(error_of([&] { core::copy_books(file, books); }),
              "The destination " + core::books_label() +
                  " already holds books (the table \"settings\"). Copy only into a new book file or an empty "
                  "database. Nothing was changed.");
    EXPECT_EQ(dump({"journal", "journal_lines", "users", "audit_log"}), before);
    EXPECT_EQ(error_of([&] { core::copy_books(books, file); }),
              "The destination " + file +
                  " already holds books (the table \"settings\"). Copy only into a new book file or an empty "
                  "database. Nothing was changed.");
    EXPECT_EQ(error_of([&] { core::copy_books(spare_file("none.db"), spare_file("other.db")); }),
              "There is no book file at \"" + spare_file("none.db") + "\".");
    EXPECT_FALSE(fs::exists(spare_file("other.db")));
}

// The copy's new entries take ids after the copied ones, on the server through its identity sequences.
TEST_F(CopyTest, NewRowsAfterACopyTakeNewIds) {
    fill();
    const std::string books = core::db_path(), file = spare_file("copy.db");
    core::copy_books(books, file);
    std::optional<SpareDatabase> spare;
    if (testsupport::on_server()) spare.emplace();
    const std::string back = spare ? spare->uri() : spare_file("back.db");
    core::copy_books(file, back);
    std::int64_t last = last_entry(), contact = (*core::q1("SELECT max(id) FROM contacts"))[0].i64();
    core::use_books(back);
    std::int64_t id = core::record_income("2026-03-10", 5000, id_of("4000"), id_of("1000"), "After the copy");
    EXPECT_EQ(id, last + 1);
    EXPECT_EQ(core::add_contact("New buyer"), contact + 1);
    core::use_books({});
}

// What the check prints of the books in use, and a place it cannot reach said in words.
TEST_F(CopyTest, CheckSaysWhatItFindsOrWhyItCannot) {
    fill();
    std::string entries = std::to_string(count("journal")), lines = std::to_string(count("journal_lines"));
    auto found = core::check_books(core::db_path());
    std::string all;
    for (const std::string& line : found) all += line + "\n";
    if (testsupport::on_server()) {
        EXPECT_EQ(found[0], "server: " + core::books_label());
        EXPECT_NE(all.find("\nserver version: "), std::string::npos) << all;
        EXPECT_NE(all.find("\ndatabase: " + core::books_label().substr(core::books_label().rfind('/') + 1) +
                           " \u00b7 user: "),
                  std::string::npos)
            << all;
        EXPECT_NE(all.find("\nTLS: not in use\n"), std::string::npos) << all;
    } else {
        EXPECT_EQ(found[0], "book file: " + core::db_path());
    }
    EXPECT_NE(all.find("\nbook tables: all 28 present\n"), std::string::npos) << all;
    EXPECT_NE(all.find("accounts: " + std::to_string(count("accounts")) + " \u00b7 users: 2 \u00b7 entries: " +
                       entries + " \u00b7 lines: " + lines + "\n"),
              std::string::npos)
        << all;

    std::string bad = error_of([] { core::check_books("postgresql://nobody@/books?host=/nonexistent-folder"); });
    EXPECT_EQ(bad.rfind("Cannot reach the server: ", 0), 0u) << bad;
    EXPECT_EQ(error_of([&] { core::check_books(spare_file("none.db")); }),
              "There is no book file at \"" + spare_file("none.db") + "\".");
}

}  // namespace

namespace {

// Books on a server are backed up by someone's "Back up now" only, as pg_dump's archive in the backups
// folder, listed with the others; the hourly backup has nothing to do.
TEST_F(CopyTest, BackUpNowOnAServerWritesADumpThatPgRestoreReads) {
    if (!testsupport::on_server()) GTEST_SKIP() << "on a book file, backups are file copies (backups_test)";
    fill();
    EXPECT_FALSE(core::backup_due(0));
    EXPECT_EQ(core::BookBackup::begin(false), nullptr);
    auto made = core::backup_now(true);
    ASSERT_TRUE(made);
    fs::path dump = made->path;
    EXPECT_EQ(dump.parent_path(), dir() / ".tavelo-finance" / "backups");
    EXPECT_EQ(dump.filename(), "backup-20260315-093000-manual.dump");
    auto listed = core::backups();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].path, dump.string());
    EXPECT_EQ(listed[0].kind, core::BackupKind::Manual);
    EXPECT_TRUE(listed[0].problem);

    std::string contents;
    FILE* list = ::popen(("pg_restore --list '" + dump.string() + "'").c_str(), "r");
    ASSERT_NE(list, nullptr);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, list)) > 0;) contents.append(buf, n);
    EXPECT_EQ(::pclose(list), 0);
    EXPECT_NE(contents.find("TABLE DATA public journal_lines"), std::string::npos) << contents;
}

}  // namespace
