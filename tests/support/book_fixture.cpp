#include "tests/support/book_fixture.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/core.h"
#include "core/error.h"

namespace testsupport {
namespace {

bool g_on_server = false;

// The server URI with its database replaced: user, host, port and options stay as they are.
std::string with_database(const std::string& uri, const std::string& database) {
    size_t authority = uri.find("://");
    authority = authority == std::string::npos ? 0 : authority + 3;
    size_t end = uri.find_first_of("/?", authority);
    std::string options;
    if (end != std::string::npos)
        if (size_t q = uri.find('?', end); q != std::string::npos) options = uri.substr(q);
    return uri.substr(0, end) + "/" + database + options;
}

// Runs one statement on the server's maintenance database (CREATE and DROP DATABASE cannot run in the
// database they name, nor in a transaction); the server's message when it refuses.
std::optional<std::string> on_maintenance_db(const std::string& sql) {
    PGconn* conn = PQconnectdb(test_server().c_str());
    std::optional<std::string> error;
    if (PQstatus(conn) != CONNECTION_OK) {
        error = std::string("cannot reach the test server: ") + PQerrorMessage(conn);
    } else {
        PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);  // "does not exist, skipping"
        PGresult* r = PQexec(conn, sql.c_str());
        if (PQresultStatus(r) != PGRES_COMMAND_OK) error = sql + ": " + PQresultErrorMessage(r);
        PQclear(r);
    }
    PQfinish(conn);
    return error;
}

}  // namespace

std::string test_server() {
    const char* uri = std::getenv("TAVELO_TEST_PG");
    return uri ? uri : "";
}

std::string make_test_database(const std::string& name) {
    auto error = on_maintenance_db("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    if (!error) error = on_maintenance_db("CREATE DATABASE " + name);
    if (error) throw std::runtime_error(*error);
    return with_database(test_server(), name);
}

void drop_test_database(const std::string& name) {
    if (auto error = on_maintenance_db("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)"))
        throw std::runtime_error(*error);
}

bool on_server() {
    return g_on_server;
}

void BookTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavelo-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    core::close_db();
    if (core::in_demo()) core::set_demo(false);
    core::close_db();
    g_on_server = false;
    // The file first, so that a server that fails the test below leaves nothing pointing elsewhere.
    setenv("TAVELO_FIN_DB", book().c_str(), 1);
    if (std::string server = test_server(); !server.empty()) {
        // Tests run in parallel, one process each: the pid keeps their databases apart. One of the same
        // name is what a killed run of an earlier process left.
        static int made = 0;
        std::string name = "tavelo_test_" + std::to_string(::getpid()) + "_" + std::to_string(++made);
        auto error = on_maintenance_db("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
        if (!error) error = on_maintenance_db("CREATE DATABASE " + name);
        ASSERT_FALSE(error) << *error;
        database_ = name;
        g_on_server = true;
        setenv("TAVELO_FIN_DB", with_database(server, name).c_str(), 1);
        // With books on a server the data folder is the default one in the home folder: the test's own.
        const char* home = std::getenv("HOME");
        moved_home_ = true;
        old_home_ = home ? std::optional<std::string>(home) : std::nullopt;
        setenv("HOME", dir_.c_str(), 1);
    }
    unsetenv("ANDROID_ARGUMENT");
    core::pin_clock(PINNED_NOW);
    // Every test prepares a book, and with it hashes the first administrator's password: at the real
    // work factor that alone would cost a quarter of a second a test. users_test checks the real ones.
    core::_set_hash_iterations(TEST_PASSWORD_ITERATIONS, TEST_PIN_ITERATIONS);
    core::init_db();
}

void BookTest::TearDown() {
    core::close_db();
    core::pin_clock(std::nullopt);
    if (!database_.empty()) {
        // FORCE: a child process that a test killed may still hold a connection.
        auto error = on_maintenance_db("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
        EXPECT_FALSE(error) << *error;
        database_.clear();
    }
    if (moved_home_) {
        if (old_home_)
            setenv("HOME", old_home_->c_str(), 1);
        else
            unsetenv("HOME");
        moved_home_ = false;
    }
    g_on_server = false;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::int64_t BookTest::count(const std::string& table) {
    return (*core::q1("SELECT count(*) FROM " + table))[0].i64();
}

std::int64_t BookTest::id_of(const char* code) {
    auto a = core::account_by_code(code);
    if (!a) throw std::runtime_error(std::string("no account ") + code);
    return a->id;
}

std::vector<Line> BookTest::lines(std::int64_t journal_id) {
    std::vector<Line> out;
    for (const auto& r :
         core::q("SELECT a.code, l.debit, l.credit, l.description FROM journal_lines l "
                 "JOIN accounts a ON a.id = l.account_id WHERE l.journal_id = ? ORDER BY l.id",
                 {journal_id}))
        out.emplace_back(r[0].str(), r[1].num(), r[2].num(), r[3].str());
    return out;
}

core::Row BookTest::entry(std::int64_t journal_id) {
    auto row = core::q1("SELECT * FROM journal WHERE id = ?", {journal_id});
    if (!row) throw std::runtime_error("no journal entry " + std::to_string(journal_id));
    return *row;
}

std::int64_t BookTest::last_entry() {
    return (*core::q1("SELECT max(id) FROM journal"))[0].i64();
}

std::string BookTest::dump(std::initializer_list<const char*> tables) {
    std::string s;
    for (const char* table : tables) {
        for (const auto& r : core::q(std::string("SELECT * FROM ") + table + " ORDER BY id")) {
            for (size_t i = 0; i < r.size(); ++i) s += r[i].str() + "|";
            s += "\n";
        }
        s += "--\n";
    }
    return s;
}

std::string BookTest::error_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const core::Error& e) {
        return e.what();
    }
    return "(accepted)";
}

void BookTest::restart() {
    core::close_db();
    // A trigger that a test made stands for a fault of the moment (a full disk, a refusal), which a new
    // start no longer meets; the program itself refuses books that hold triggers.
    if (core::on_server()) {  // the books in use: a test may have moved them to a file
        for (const auto& r : core::q("SELECT t.tgname, c.relname FROM pg_trigger t "
                                     "JOIN pg_class c ON c.oid = t.tgrelid WHERE NOT t.tgisinternal"))
            core::ex("DROP TRIGGER \"" + r[0].str() + "\" ON \"" + r[1].str() + "\"");  // names the tests chose
        core::close_db();
        core::init_db();
        return;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(core::db_path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        std::vector<std::string> names;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'trigger'", -1, &st, nullptr) ==
            SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        for (const std::string& name : names) {
            std::string sql = "DROP TRIGGER \"" + name + "\"";  // names the tests chose
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        }
    }
    sqlite3_close(db);
    core::init_db();
}

void refuse(const std::string& name, const std::string& when, const std::string& condition,
            const std::string& message) {
    auto quoted = [](std::string text) {  // the tests' own words, quoted as SQL text
        for (size_t i = 0; (i = text.find('\'', i)) != std::string::npos; i += 2) text.insert(i, 1, '\'');
        return "'" + text + "'";
    };
    if (!core::on_server()) {
        core::ex("CREATE TRIGGER \"" + name + "\" " + when + (condition.empty() ? "" : " WHEN " + condition) +
                 " BEGIN SELECT RAISE(ABORT, " + quoted(message) + "); END");
        return;
    }
    // A server runs a function for its triggers, and only row triggers see NEW and OLD.
    core::ex("CREATE OR REPLACE FUNCTION \"" + name + "_refuses\"() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
             "RAISE EXCEPTION USING MESSAGE = " + quoted(message) + "; END $$");
    core::ex("CREATE TRIGGER \"" + name + "\" " + when + " FOR EACH ROW" +
             (condition.empty() ? "" : " WHEN (" + condition + ")") + " EXECUTE FUNCTION \"" + name + "_refuses\"()");
}

void allow(const std::string& name) {
    if (!core::on_server()) {
        core::ex("DROP TRIGGER \"" + name + "\"");
        return;
    }
    for (const auto& r : core::q("SELECT c.relname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                                 "WHERE t.tgname = ?",
                                 {name}))
        core::ex("DROP TRIGGER \"" + name + "\" ON \"" + r[0].str() + "\"");
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (had_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Command run(const std::string& command) {
    Command r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace testsupport
