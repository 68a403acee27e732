#include "core/db.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <unordered_map>

#include "core/dates.h"
#include "core/sum.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace core {
namespace {

// Owns the sqlite3 handle and the prepared statements that are reused across calls.
class Connection {
  public:
    explicit Connection(sqlite3* handle) : db(handle) {}
    ~Connection() {
        for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
        sqlite3_close_v2(db);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3_stmt* prepare(std::string_view sql);

    sqlite3* db;
    // The book file this connection opened, to tell when another program has put another in its place.
    dev_t dev = 0;
    ino_t ino = 0;
    std::string path;

  private:
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

std::unique_ptr<Connection> g_conn;
bool g_demo = false;
bool g_in_tx = false;

// Another program holds the book (SQLite reports a lock that cannot be had, or waited for, this way).
bool busy(int rc) {
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

// A restore in another program moves a new file over the books; this connection still has the old one,
// which SQLite then refuses to write as read-only. That is said in words rather than as SQLite's.
bool books_replaced() {
    if (!g_conn || g_conn->path.empty()) return false;
    struct stat st {};
    if (::stat(g_conn->path.c_str(), &st) != 0) return true;
    return st.st_dev != g_conn->dev || st.st_ino != g_conn->ino;
}

[[noreturn]] void fail(sqlite3* db, int rc) {
    int code = db ? sqlite3_extended_errcode(db) : rc;
    if (busy(rc) || busy(code)) throw DbError(BOOKS_BUSY, code);
    if (((rc & 0xff) == SQLITE_READONLY || (code & 0xff) == SQLITE_READONLY) && books_replaced())
        throw DbError(BOOKS_REPLACED, code);
    throw DbError(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), code);
}

sqlite3_stmt* Connection::prepare(std::string_view sql) {
    auto it = cache_.find(std::string(sql));
    if (it != cache_.end()) return it->second;
    // Statements built with a varying number of placeholders could grow the cache without end.
    if (cache_.size() >= 256) {
        for (auto& [text, stmt] : cache_) sqlite3_finalize(stmt);
        cache_.clear();
    }
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                &stmt, &tail);
    if (rc != SQLITE_OK) fail(db, rc);
    if (!stmt) throw Error("Empty SQL statement");
    if (trim(std::string_view(tail, sql.data() + sql.size() - tail)).find_first_not_of(';') !=
        std::string::npos) {
        sqlite3_finalize(stmt);
        throw Error("One SQL statement at a time");
    }
    cache_.emplace(std::string(sql), stmt);
    return stmt;
}

// Binds the parameters and resets the statement when the call is done, whichever way it ends.
class Bound {
  public:
    Bound(sqlite3_stmt* statement, const Params& params) : stmt(statement) {
        int expected = sqlite3_bind_parameter_count(stmt);
        if (expected != static_cast<int>(params.size())) {
            throw Error(strf("The statement takes %d parameters, %zu were given", expected, params.size()));
        }
        for (int i = 0; i < expected; ++i) {
            const auto& v = params[i].variant();
            int rc = SQLITE_OK;
            if (auto* n = std::get_if<std::int64_t>(&v))
                rc = sqlite3_bind_int64(stmt, i + 1, *n);
            else if (auto* d = std::get_if<double>(&v))
                rc = sqlite3_bind_double(stmt, i + 1, *d);
            else if (auto* s = std::get_if<std::string>(&v))
                rc = sqlite3_bind_text64(stmt, i + 1, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            else
                rc = sqlite3_bind_null(stmt, i + 1);
            if (rc != SQLITE_OK) {
                reset();
                fail(sqlite3_db_handle(stmt), rc);
            }
        }
    }
    ~Bound() { reset(); }
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;

    // SQLITE_ROW or SQLITE_DONE; any other result throws with SQLite's message.
    int step() {
        int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(sqlite3_db_handle(stmt), rc);
        return rc;
    }

    sqlite3_stmt* stmt;

  private:
    void reset() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

Value column_value(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            return Value(static_cast<std::int64_t>(sqlite3_column_int64(stmt, i)));
        case SQLITE_FLOAT:
            return Value(sqlite3_column_double(stmt, i));
        case SQLITE_NULL:
            return Value();
        default: {
            auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, i));
            return Value(std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt, i))));
        }
    }
}

Rows run_query(std::string_view sql, const Params& params, bool first_only) {
    sqlite3* db = connect();
    Bound b(g_conn->prepare(sql), params);
    Rows rows;
    std::shared_ptr<std::vector<std::string>> columns;
    while (b.step() == SQLITE_ROW) {
        int n = sqlite3_column_count(b.stmt);
        if (!columns) {
            columns = std::make_shared<std::vector<std::string>>();
            for (int i = 0; i < n; ++i) columns->emplace_back(sqlite3_column_name(b.stmt, i));
        }
        std::vector<Value> values;
        values.reserve(n);
        for (int i = 0; i < n; ++i) values.push_back(column_value(b.stmt, i));
        rows.emplace_back(columns, std::move(values));
        if (first_only) break;
    }
    (void)db;
    return rows;
}

void exec_plain(const char* sql) {
    sqlite3* db = connect();
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(db, rc);
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string home_dir() {
    std::string home = env("HOME");
    if (!home.empty()) return home;
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    throw Error("Cannot find the home folder for the books.");
}

void make_dirs(const fs::path& dir) {
    if (dir.empty()) return;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw Error(strf("Cannot create the folder \"%s\": %s", dir.c_str(), ec.message().c_str()));
}

[[noreturn]] void open_failed(sqlite3* db, const std::string& path, int rc) {
    std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    int code = db ? sqlite3_extended_errcode(db) : rc;
    if (busy(rc) || busy(code)) why = BOOKS_BUSY;
    sqlite3_close_v2(db);
    throw DbError(strf("Cannot open the book file \"%s\": %s", path.c_str(), why.c_str()), code);
}

// The default data folder holds the books of the user alone: made 0700, and tightened when an earlier
// version made it readable by others. A folder the user or a front end chose is left as it is.
void make_private_dir(const fs::path& dir) {
    make_dirs(dir.parent_path());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw Error(strf("Cannot create the folder \"%s\": %s", dir.c_str(), std::strerror(errno)));
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) != 0)
        ::chmod(dir.c_str(), st.st_mode & 0700);
}

// A new book file is made readable by its owner alone before SQLite opens it (SQLite would make it
// 0644); SQLite gives its journal the same mode.
void make_private_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) ::close(fd);  // any failure (the file exists, a folder is in the way) is SQLite's to report
}

}  // namespace

const Value& Row::operator[](std::string_view column) const {
    for (size_t i = 0; i < columns_->size(); ++i)
        if ((*columns_)[i] == column) return values_[i];
    // Reached when a book file lacks a column the program needs (one from another program, or damaged).
    throw Error(strf("The books have no column \"%s\": the book file is damaged or from another program.",
                     std::string(column).c_str()));
}

bool is_server_uri(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

bool on_server() {
    return !g_demo && is_server_uri(env("TAVELO_FIN_DB"));
}

std::string data_dir() {
    if (std::string file = env("TAVELO_FIN_DB"); !file.empty() && !is_server_uri(file))
        return fs::absolute(fs::path(file)).parent_path().string();
    if (std::string android = env("ANDROID_ARGUMENT"); !android.empty()) return android;
    fs::path dir = fs::path(home_dir()) / ".tavelo-finance";
    make_private_dir(dir);
    return dir.string();
}

std::string db_path() {
    if (g_demo) return (fs::path(data_dir()) / "finance-demo.db").string();
    if (std::string file = env("TAVELO_FIN_DB"); !file.empty()) return file;
    return (fs::path(data_dir()) / "finance.db").string();
}

bool in_demo() {
    return g_demo;
}

void _use_demo_file(bool on) {
    close_db();
    g_demo = on;
}

namespace {

// nsum(x): the compensated sum of x (0.0 over no rows, NULLs skipped), so that a total SQL computes is the
// same figure as one summed row by row in C++, without handing every row over.
void nsum_step(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
    auto* sum = static_cast<Sum*>(sqlite3_aggregate_context(ctx, sizeof(Sum)));
    if (!sum) return sqlite3_result_error_nomem(ctx);
    sum->add(sqlite3_value_double(argv[0]));
}

void nsum_final(sqlite3_context* ctx) {
    auto* sum = static_cast<Sum*>(sqlite3_aggregate_context(ctx, 0));  // zeroed memory is an empty Sum
    sqlite3_result_double(ctx, sum ? sum->value() : 0.0);
}

}  // namespace

sqlite3* connect() {
    if (g_conn) return g_conn->db;
    std::string path = db_path();
    make_dirs(fs::absolute(fs::path(path)).parent_path());
    make_private_file(path);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) open_failed(db, path, rc);
    sqlite3_extended_result_codes(db, 1);
    // A book file may come from anywhere (a copy, a restore): what its schema holds may call no function
    // with side effects, SQL cannot reach past the tables into the file's structure, and no library is
    // loaded. Triggers and views in a file are refused when it is prepared (core/books.h).
    for (auto [option, value] : {std::pair{SQLITE_DBCONFIG_DEFENSIVE, 1}, std::pair{SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                                 std::pair{SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0}}) {
        rc = sqlite3_db_config(db, option, value, nullptr);
        if (rc != SQLITE_OK) open_failed(db, path, rc);
    }
    // A second program on the same book waits for it a while instead of failing at once.
    sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
    // Reading the schema here makes a file that is not a database fail now, with nothing written to it.
    // Reports read the book through a memory map (the first 256 MB): a page is read in place from the
    // system's file cache, not copied out by a system call each time a query touches it, which halves the
    // cost of a pass over a large book. Writes still go through the rollback journal as before.
    rc = sqlite3_exec(db,
                      "PRAGMA foreign_keys = ON; PRAGMA mmap_size = 268435456; "
                      "SELECT count(*) FROM sqlite_master;",
                      nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) open_failed(db, path, rc);
    rc = sqlite3_create_function_v2(db, "nsum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                    nullptr, nsum_step, nsum_final, nullptr);
    if (rc != SQLITE_OK) open_failed(db, path, rc);
    if (sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close_v2(db);
        throw DbError(strf("Cannot open the book file \"%s\": it is read-only", path.c_str()),
                      SQLITE_READONLY);
    }
    g_conn = std::make_unique<Connection>(db);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        g_conn->dev = st.st_dev;
        g_conn->ino = st.st_ino;
        g_conn->path = path;
    }
    return db;
}

void close_db() {
    g_conn.reset();
}

bool Cursor::is_null(int i) const {
    return sqlite3_column_type(static_cast<sqlite3_stmt*>(stmt_), i) == SQLITE_NULL;
}
std::int64_t Cursor::i64(int i) const {
    return sqlite3_column_int64(static_cast<sqlite3_stmt*>(stmt_), i);
}
double Cursor::num(int i) const {
    return sqlite3_column_double(static_cast<sqlite3_stmt*>(stmt_), i);
}
std::string_view Cursor::text(int i) const {
    auto* st = static_cast<sqlite3_stmt*>(stmt_);
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(st, i))) : std::string_view();
}

void each(std::string_view sql, const Params& params, const std::function<void(const Cursor&)>& fn) {
    connect();
    Bound b(g_conn->prepare(sql), params);
    Cursor cursor(b.stmt);
    while (b.step() == SQLITE_ROW) fn(cursor);
}

Rows q(std::string_view sql, const Params& params) {
    return run_query(sql, params, false);
}

std::optional<Row> q1(std::string_view sql, const Params& params) {
    Rows rows = run_query(sql, params, true);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

std::int64_t ex(std::string_view sql, const Params& params) {
    sqlite3* db = connect();
    Bound b(g_conn->prepare(sql), params);
    while (b.step() == SQLITE_ROW) {
    }
    // Outside a scope SQLite's autocommit has already made the write durable.
    return sqlite3_last_insert_rowid(db);
}

std::int64_t changes() {
    return g_conn ? sqlite3_changes64(g_conn->db) : 0;
}

void commit() {
    sqlite3* db = connect();
    if (!sqlite3_get_autocommit(db)) exec_plain("COMMIT");
    if (g_in_tx) exec_plain("BEGIN IMMEDIATE");
}

void _exec_script(const char* sql) {
    exec_plain(sql);
}

bool in_tx() {
    return g_in_tx;
}

namespace detail {

bool tx_enter() {
    bool was_open = g_in_tx;
    // Taking the write lock at the start: a scope that began by reading and then had to upgrade its lock
    // could meet another program doing the same, and SQLite would fail one of them at once, unwaited.
    if (!was_open) exec_plain("BEGIN IMMEDIATE");
    g_in_tx = true;
    return was_open;
}

void tx_finish(bool was_open) {
    g_in_tx = was_open;
    if (was_open) return;
    sqlite3* db = connect();
    if (sqlite3_get_autocommit(db)) {
        // SQLite ends a transaction by itself after some failures (disk full, I/O error); the work of this
        // scope is then partly lost and must not be reported as saved.
        throw Error("The change was not saved: the database cancelled it. Please try again.");
    }
    int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        std::string why = sqlite3_errmsg(db);
        int code = sqlite3_extended_errcode(db);
        // SQLite keeps the transaction open after a commit that could not get the book; what is not
        // committed now is given up, so that the caller's report of failure is true.
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        if ((code & 0xff) == SQLITE_READONLY && books_replaced()) throw DbError(BOOKS_REPLACED, code);
        throw DbError(busy(rc) || busy(code) ? BOOKS_BUSY : why, code);
    }
}

void tx_abort(bool was_open) noexcept {
    g_in_tx = was_open;
    if (was_open || !g_conn) return;
    if (!sqlite3_get_autocommit(g_conn->db)) sqlite3_exec(g_conn->db, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace detail

void _add_col(std::string_view table, std::string_view column, std::string_view clause) {
    sqlite3* db = connect();
    if (q1("SELECT 1 FROM pragma_table_info(?) WHERE name = ?", {table, column})) return;
    // Identifiers cannot be bound; callers pass fixed names of the schema only.
    std::string sql = "ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column) + " " +
                      std::string(clause);
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return;
    // A refused statement leaves an open scope as it was, and that refusal is ignored. A book that
    // another program holds, or a failure that made SQLite end the scope's transaction, is no refusal.
    if (busy(rc) || (g_in_tx && sqlite3_get_autocommit(db))) fail(db, rc);
}

std::optional<std::string> get_setting(std::string_view key) {
    auto row = q1("SELECT value FROM settings WHERE key = ?", {key});
    if (!row) return std::nullopt;
    return (*row)[0].str();
}

std::string get_setting(std::string_view key, std::string_view default_value) {
    return get_setting(key).value_or(std::string(default_value));
}

void set_setting(std::string_view key, const Value& value) {
    if (key == "fy_start") require_iso_date(value.str());  // the start of every year-to-date figure
    ex("INSERT INTO settings(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
       {key, value.str()});
}

}  // namespace core
