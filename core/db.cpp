#include "core/db.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unordered_map>

#include "core/chart.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/sum.h"
#include "core/tax.h"
#include "core/text.h"
#include "core/users.h"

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

  private:
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

std::unique_ptr<Connection> g_conn;
bool g_demo = false;
bool g_in_tx = false;

[[noreturn]] void fail(sqlite3* db, int rc) {
    throw DbError(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), db ? sqlite3_extended_errcode(db) : rc);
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
    sqlite3_close_v2(db);
    throw DbError(strf("Cannot open the book file \"%s\": %s", path.c_str(), why.c_str()), code);
}

std::string initial_admin_password() {
    std::string from_env = env("TAVELO_ADMIN_PASSWORD");
    return from_env.empty() ? std::string(TAVELO_ADMIN_PASSWORD_DEFAULT) : from_env;
}

// Every table and index of the book file, in order; each only when it does not exist yet.
constexpr const char* TABLE_SCRIPT = R"SQL(
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS accounts (
    id INTEGER PRIMARY KEY, code TEXT UNIQUE, name TEXT NOT NULL, type TEXT NOT NULL, subtype TEXT,
    is_cash INTEGER DEFAULT 0, active INTEGER DEFAULT 1, notes TEXT);
CREATE TABLE IF NOT EXISTS journal (
    id INTEGER PRIMARY KEY, entry_date TEXT NOT NULL, reference TEXT, memo TEXT, source TEXT,
    contact_id INTEGER, created_at TEXT, created_by TEXT, voided INTEGER DEFAULT 0);
CREATE TABLE IF NOT EXISTS journal_lines (
    id INTEGER PRIMARY KEY, journal_id INTEGER NOT NULL REFERENCES journal(id),
    account_id INTEGER NOT NULL REFERENCES accounts(id), debit REAL DEFAULT 0, credit REAL DEFAULT 0,
    description TEXT);
CREATE TABLE IF NOT EXISTS contacts (
    id INTEGER PRIMARY KEY, name TEXT NOT NULL, kind TEXT DEFAULT 'Customer', phone TEXT, email TEXT,
    tin TEXT, address TEXT, active INTEGER DEFAULT 1);
CREATE TABLE IF NOT EXISTS documents (
    id INTEGER PRIMARY KEY, doctype TEXT NOT NULL, number TEXT, contact_id INTEGER REFERENCES contacts(id),
    doc_date TEXT, due_date TEXT, total REAL DEFAULT 0, vat REAL DEFAULT 0, paid REAL DEFAULT 0,
    status TEXT DEFAULT 'Open', memo TEXT, journal_id INTEGER REFERENCES journal(id), created_at TEXT);
CREATE TABLE IF NOT EXISTS users (
    id INTEGER PRIMARY KEY, username TEXT UNIQUE NOT NULL, full_name TEXT, password_hash TEXT, pin_hash TEXT,
    role TEXT DEFAULT 'Accountant', active INTEGER DEFAULT 1);
CREATE TABLE IF NOT EXISTS audit_log (
    id INTEGER PRIMARY KEY, ts TEXT, username TEXT, action TEXT, details TEXT);
CREATE TABLE IF NOT EXISTS taxes (
    id INTEGER PRIMARY KEY, name TEXT NOT NULL, rate REAL DEFAULT 0, basis TEXT DEFAULT 'Profit',
    authority TEXT DEFAULT 'URA', active INTEGER DEFAULT 1);
CREATE TABLE IF NOT EXISTS employees (
    id INTEGER PRIMARY KEY, name TEXT NOT NULL, role TEXT, gross_salary REAL DEFAULT 0,
    commission_pct REAL DEFAULT 0, phone TEXT, tin TEXT, nssf_no TEXT, bank TEXT, active INTEGER DEFAULT 1);
CREATE TABLE IF NOT EXISTS payroll (
    id INTEGER PRIMARY KEY, employee_id INTEGER, employee_name TEXT, period TEXT, gross REAL, paye REAL,
    nssf_employee REAL, nssf_employer REAL, lst REAL, commission REAL DEFAULT 0, net REAL, journal_id INTEGER,
    created_at TEXT);
CREATE TABLE IF NOT EXISTS efris_queue (
    id INTEGER PRIMARY KEY, doc_id INTEGER, invoice_no TEXT, doc_date TEXT, buyer TEXT, buyer_tin TEXT,
    net REAL, vat REAL, total REAL, status TEXT DEFAULT 'Pending', fiscal_no TEXT, verification_code TEXT,
    created_at TEXT);
CREATE TABLE IF NOT EXISTS budgets (
    id INTEGER PRIMARY KEY, account_id INTEGER, year TEXT, amount REAL, UNIQUE(account_id, year));
CREATE TABLE IF NOT EXISTS recurring (
    id INTEGER PRIMARY KEY, kind TEXT, memo TEXT, amount REAL, account_id INTEGER, cash_account_id INTEGER,
    day_of_month INTEGER DEFAULT 1, last_applied TEXT, active INTEGER DEFAULT 1);
CREATE TABLE IF NOT EXISTS items (
    id INTEGER PRIMARY KEY, name TEXT NOT NULL, unit TEXT DEFAULT 'kg', cost_price REAL DEFAULT 0,
    selling_price REAL DEFAULT 0, qty REAL DEFAULT 0, reorder_level REAL DEFAULT 0, active INTEGER DEFAULT 1);
CREATE TABLE IF NOT EXISTS stock_moves (
    id INTEGER PRIMARY KEY, item_id INTEGER, item_name TEXT, move_date TEXT, kind TEXT, qty REAL,
    unit_cost REAL DEFAULT 0, note TEXT, created_at TEXT);
CREATE TABLE IF NOT EXISTS assets (
    id INTEGER PRIMARY KEY, name TEXT NOT NULL, acquired TEXT, cost REAL, life_years REAL DEFAULT 5,
    salvage REAL DEFAULT 0, accum_dep REAL DEFAULT 0, last_dep_period TEXT, active INTEGER DEFAULT 1);
CREATE INDEX IF NOT EXISTS ix_lines_journal ON journal_lines(journal_id);
CREATE INDEX IF NOT EXISTS ix_lines_account ON journal_lines(account_id);
CREATE INDEX IF NOT EXISTS ix_journal_date ON journal(entry_date);
CREATE INDEX IF NOT EXISTS ix_lines_account_entry ON journal_lines(account_id, journal_id, debit, credit);
CREATE INDEX IF NOT EXISTS ix_journal_voided ON journal(id) WHERE voided IS NOT 0;
)SQL";

}  // namespace

const Value& Row::operator[](std::string_view column) const {
    for (size_t i = 0; i < columns_->size(); ++i)
        if ((*columns_)[i] == column) return values_[i];
    throw std::out_of_range("No column named " + std::string(column));
}

std::string data_dir() {
    if (std::string file = env("TAVELO_FIN_DB"); !file.empty())
        return fs::absolute(fs::path(file)).parent_path().string();
    if (std::string android = env("ANDROID_ARGUMENT"); !android.empty()) return android;
    fs::path dir = fs::path(home_dir()) / ".tavelo-finance";
    make_dirs(dir);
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

std::string set_demo(bool on) {
    close_db();
    g_demo = on;
    init_db();
    return db_path();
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
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) open_failed(db, path, rc);
    sqlite3_extended_result_codes(db, 1);
    // Reading the schema here makes a file that is not a database fail now, with nothing written to it.
    rc = sqlite3_exec(db, "PRAGMA foreign_keys = ON; SELECT count(*) FROM sqlite_master;", nullptr, nullptr,
                      nullptr);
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
    if (g_in_tx) exec_plain("BEGIN");
}

bool in_tx() {
    return g_in_tx;
}

namespace detail {

bool tx_enter() {
    bool was_open = g_in_tx;
    if (!was_open) exec_plain("BEGIN");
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
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw DbError(why, code);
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
    // Identifiers cannot be bound; callers pass fixed names of the schema only.
    std::string sql = "ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column) + " " +
                      std::string(clause);
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);  // refused when the column exists: ignored
    commit();
}

void init_db() {
    connect();
    exec_plain(TABLE_SCRIPT);
    commit();
    if (!q1("SELECT 1 FROM accounts LIMIT 1")) seed_chart_of_accounts();
    if (!q1("SELECT 1 FROM users LIMIT 1")) {
        ex("INSERT INTO users(username, full_name, password_hash, role, active) VALUES(?, ?, ?, ?, 1)",
           {"admin", "Administrator", hash_pw(initial_admin_password()), "Admin"});
    }
    if (!q1("SELECT 1 FROM taxes LIMIT 1")) seed_taxes();
    if (!get_setting("fy_start")) {
        set_setting("fy_start", strf("%d-01-01", current_year()));
        set_setting("currency", "UGX");
        set_setting("invoice_prefix", "INV-");
        set_setting("next_invoice_no", "1");
    }
    _add_col("journal", "currency", "TEXT");
    _add_col("journal", "fx_rate", "REAL DEFAULT 1");
    _add_col("journal_lines", "reconciled", "INTEGER DEFAULT 0");
    if (!account_by_code("1590"))
        add_account("1590", "Accumulated Depreciation", ASSET, "Fixed Asset", false);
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
