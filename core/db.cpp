#include "core/db.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <regex>
#include <stdexcept>
#include <thread>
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

class PgConnection;

}  // namespace

namespace detail {

// One connection to the books and what goes with it: the window's shared one, or a worker thread's own
// (OwnConnection). Everything else about the books (which ones, the server's password, who is signed in)
// is the program's and shared by all.
struct Link {
    std::unique_ptr<Connection> conn;
    std::unique_ptr<PgConnection> pg;
    // Opened read-only: a worker that reads figures never writes, whatever it calls.
    bool read_only = false;
    bool in_tx = false;
    // The next outermost scope on a server is an attempt after a collision (see detail::tx_retry).
    bool take_turn = false;
    // The server connection broke (rather than being closed): while it cannot be opened again, statements
    // say SERVER_LOST, not the server's reason, since the user was working and will try again.
    bool pg_lost = false;
    // Counts the server connections opened on this link, so that a claim taken on one that was since lost
    // is not let go on its successor.
    std::uint64_t pg_opened = 0;
};

}  // namespace detail

namespace {

// The link of the calling thread: its own while an OwnConnection lives on it, else the shared one.
detail::Link& here();

// The books in use are chosen on the window's thread and read by workers opening their own connections.
std::mutex g_books_mutex;
std::atomic<bool> g_demo = false;
// What a statement journal holds in memory before it goes to a temporary file (see connect()).
constexpr int STMT_JOURNAL_IN_MEMORY = 1 << 20;
// The books chosen in the program (the sign-in screen's shared books), over TAVELO_FIN_DB.
std::string g_location;
// The password of the server, held for this run only (it comes from the secret service).
std::string g_server_password;

std::string server_password() {
    std::lock_guard lock(g_books_mutex);
    return g_server_password;
}
// Who is signed in through this program (see mark_signed_in).
std::string g_signed_in;
// The advisory lock of a server's books: shared by every signed-in program, taken whole by SoleUser.
constexpr std::int64_t SIGNED_IN_LOCK = 7411002;
// The turn that a scope which collided with another user's takes for its next attempts: such scopes run
// one at a time, so that the busiest work (numbered documents) does not keep colliding with itself.
constexpr std::int64_t RETRY_TURN_LOCK = 7411003;

// Another program holds the book (SQLite reports a lock that cannot be had, or waited for, this way).
bool busy(int rc) {
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

// A restore in another program moves a new file over the books; this connection still has the old one,
// which SQLite then refuses to write as read-only. That is said in words rather than as SQLite's.
bool books_replaced() {
    if (!here().conn || here().conn->path.empty()) return false;
    struct stat st {};
    if (::stat(here().conn->path.c_str(), &st) != 0) return true;
    return st.st_dev != here().conn->dev || st.st_ino != here().conn->ino;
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
    Bound b(here().conn->prepare(sql), params);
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


// ---- Books on a PostgreSQL server ----------------------------------------------------------------

// A statement as the server was given it: its name there, and whether it hands back the id it inserted.
struct PgStatement {
    std::string name;
    bool returns_id = false;
};

// Owns the server connection and the statements prepared on it.
class PgConnection {
  public:
    explicit PgConnection(PGconn* c) : conn(c) {}
    ~PgConnection() { PQfinish(conn); }
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    PGconn* conn;
    std::unordered_map<std::string, PgStatement> cache;
    int next_name = 0;
    std::int64_t changes = 0;
    // A collision with another user happened in the open transaction: whatever the engine did with the
    // error, the transaction cannot commit and the scope must run again.
    bool conflict = false;
    // This connection holds RETRY_TURN_LOCK.
    bool turn = false;
    // The writer slot this connection holds (see _writer_slot), -1 when none; tried once per connection.
    int slot = -1;
    bool slot_tried = false;
};

detail::Link g_shared;
thread_local detail::Link* t_own = nullptr;

detail::Link& here() {
    return t_own ? *t_own : g_shared;
}

// Frees a result whichever way the call ends.
struct PgResult {
    PGresult* r;
    explicit PgResult(PGresult* result) : r(result) {}
    ~PgResult() { PQclear(r); }
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;
};

bool is_word_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Whether sql[i..] starts the word `word` (any case), standing alone.
bool word_at(std::string_view sql, size_t i, std::string_view word) {
    if (i + word.size() > sql.size()) return false;
    if (i > 0 && is_word_char(sql[i - 1])) return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (std::toupper(static_cast<unsigned char>(sql[i + k])) != word[k]) return false;
    return i + word.size() == sql.size() || !is_word_char(sql[i + word.size()]);
}

// The end of a quoted part that starts at sql[i] (a quote doubled inside stays inside).
size_t skip_quoted(std::string_view sql, size_t i) {
    char quote = sql[i];
    for (size_t k = i + 1; k < sql.size(); ++k) {
        if (sql[k] != quote) continue;
        if (k + 1 < sql.size() && sql[k + 1] == quote) {
            ++k;
            continue;
        }
        return k + 1;
    }
    return sql.size();
}

// nsum(x) is the exact sum of the amounts (0.0 over no rows): on the server the sum of their whole cents
// and of what is left below a cent, which is what the file's compensated sum gives to the cent.
std::string rewrite_nsum(std::string sql) {
    for (size_t i = 0; i < sql.size();) {
        if (sql[i] == '\'' || sql[i] == '"') {
            i = skip_quoted(sql, i);
            continue;
        }
        if (!(word_at(sql, i, "NSUM") && i + 4 < sql.size() && sql[i + 4] == '(')) {
            ++i;
            continue;
        }
        size_t open = i + 4, k = open + 1;
        for (int depth = 1; k < sql.size() && depth > 0;) {
            if (sql[k] == '\'' || sql[k] == '"') {
                k = skip_quoted(sql, k);
                continue;
            }
            if (sql[k] == '(') ++depth;
            if (sql[k] == ')') --depth;
            ++k;
        }
        std::string inner = sql.substr(open + 1, k - open - 2);
        // Converting every double to a decimal costs twice the scan; whole cents added as integers and the
        // parts below a cent apart give the same. That form names the value four times, so a value that
        // holds a parameter (which would be numbered four times) keeps the decimal sum.
        std::string x = "(" + inner + ")";
        std::string replacement =
            inner.find('?') != std::string::npos
                ? "coalesce(sum((" + inner + ")::numeric), 0)::double precision"
                : "(coalesce(sum(round(" + x + " * 100)::bigint), 0)::double precision / 100 + coalesce(sum(" + x +
                      " - round(" + x + " * 100) / 100), 0))";
        sql.replace(i, k - i, replacement);
        bool decimal = inner.find('?') != std::string::npos;
        // The inner part of the decimal form is looked at again for nested sums; the other form names it
        // four times, and a sum inside a sum would be refused by the server either way.
        i += decimal ? replacement.size() - inner.size() : replacement.size();
    }
    return sql;
}

}  // namespace

std::string _server_sql(std::string_view text, int* params) {
    std::string sql = rewrite_nsum(std::string(text));
    std::string out;
    out.reserve(sql.size() + 16);
    int n = 0;
    for (size_t i = 0; i < sql.size();) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            size_t end = skip_quoted(sql, i);
            out.append(sql, i, end - i);
            i = end;
        } else if (c == '?') {
            out += "$" + std::to_string(++n);
            ++i;
        } else if (word_at(sql, i, "LIKE")) {
            out += "ILIKE";  // SQLite's LIKE ignores the case of ASCII letters
            i += 4;
        } else if (word_at(sql, i, "IS") && sql.compare(i, 9, "IS NOT 0 ") == 0) {
            out += "IS DISTINCT FROM 0 ";
            i += 9;
        } else {
            out += c;
            ++i;
        }
    }
    if (params) *params = n;
    return out;
}

std::string _server_ddl(std::string_view script) {
    static const std::regex virtual_table(R"(CREATE VIRTUAL TABLE[^;]*;)");
    static const std::pair<std::regex, const char*> types[] = {
        {std::regex(R"(\bINTEGER PRIMARY KEY\b)"), "bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"},
        {std::regex(R"(\bINTEGER\b)"), "bigint"},
        {std::regex(R"(\bREAL\b)"), "double precision"},
        // Text compares and sorts byte by byte, as in the book file, whatever the server's locale.
        {std::regex(R"(\bTEXT\b)"), "text COLLATE \"C\""},
        {std::regex(R"(\bIS NOT 0\b)"), "IS DISTINCT FROM 0"},
    };
    std::string s = std::regex_replace(std::string(script), virtual_table, "");
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '\'' || s[i] == '"') {
            size_t end = skip_quoted(s, i);
            out.append(s, i, end - i);
            i = end;
            continue;
        }
        size_t end = s.find_first_of("'\"", i);
        if (end == std::string::npos) end = s.size();
        std::string part = s.substr(i, end - i);
        for (const auto& [pattern, replacement] : types) part = std::regex_replace(part, pattern, replacement);
        out += part;
        i = end;
    }
    return out;
}

namespace {

void pg_reset_lost() {
    if (here().pg && PQstatus(here().pg->conn) == CONNECTION_BAD) {
        here().pg.reset();
        here().pg_lost = true;
    }
}

// Turns a failed result into the engine's errors: collisions with another user, a lost connection, a
// lock that could not be had, and the server's own message for the rest.
[[noreturn]] void pg_fail(PGresult* r) {
    std::string state, why;
    if (r) {
        const char* s = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        const char* m = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
        state = s ? s : "";
        why = m ? m : PQresultErrorMessage(r);
    }
    if (why.empty() && here().pg) why = PQerrorMessage(here().pg->conn);
    if (!here().pg || PQstatus(here().pg->conn) == CONNECTION_BAD) {
        here().pg.reset();
        here().pg_lost = true;
        throw DbError(SERVER_LOST, 0);
    }
    if (state == "40001" || state == "40P01") {
        if (here().in_tx) here().pg->conflict = true;
        throw Conflict();
    }
    if (state == "25P02" && here().pg->conflict) throw Conflict();
    if (state == "55P03") throw DbError(BOOKS_BUSY, 0);
    // A broken rule of the tables is said as the book file says it, so a message reads the same on both.
    auto field = [&](int code) {
        const char* v = r ? PQresultErrorField(r, code) : nullptr;
        return std::string(v ? v : "");
    };
    std::string table = field(PG_DIAG_TABLE_NAME);
    if (state == "23503") throw DbError("FOREIGN KEY constraint failed", 787);
    if (state == "23502") throw DbError("NOT NULL constraint failed: " + table + "." + field(PG_DIAG_COLUMN_NAME), 1299);
    if (state == "23514") throw DbError("CHECK constraint failed: " + field(PG_DIAG_CONSTRAINT_NAME), 275);
    if (state == "23505") {
        // "Key (doctype, number)=(Invoice, INV-1) already exists." names the columns.
        std::string detail = field(PG_DIAG_MESSAGE_DETAIL), columns;
        size_t open = detail.find('('), close = detail.find(')');
        if (open != std::string::npos && close != std::string::npos && close > open) {
            std::string list = detail.substr(open + 1, close - open - 1);
            for (size_t i = 0; i <= list.size();) {
                size_t comma = list.find(", ", i);
                std::string column = list.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
                columns += (columns.empty() ? "" : ", ") + table + "." + column;
                if (comma == std::string::npos) break;
                i = comma + 2;
            }
        }
        throw DbError("UNIQUE constraint failed: " + columns, 2067);
    }
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    throw DbError(why, 0);
}

void pg_plain(const char* sql) {
    PgResult r(PQexec(here().pg->conn, sql));
    ExecStatusType st = PQresultStatus(r.r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) pg_fail(r.r);
}

const PgStatement& pg_prepare(std::string_view sql, const Params& params) {
    PgConnection& c = *here().pg;
    auto it = c.cache.find(std::string(sql));
    if (it != c.cache.end()) return it->second;
    if (c.cache.size() >= 256) {
        pg_plain("DEALLOCATE ALL");
        c.cache.clear();
    }
    int n = 0;
    std::string text = _server_sql(sql, &n);
    if (n != static_cast<int>(params.size()))
        throw Error(strf("The statement takes %d parameters, %zu were given", n, params.size()));
    PgStatement st;
    st.name = "s" + std::to_string(++c.next_name);
    static const std::regex insert_into(R"(^\s*INSERT\s+INTO\s+([A-Za-z_][A-Za-z0-9_]*))", std::regex::icase);
    std::smatch m;
    if (std::regex_search(text, m, insert_into) && text.find("RETURNING") == std::string::npos) {
        std::string name = m[1].str();
        const char* table[] = {name.c_str()};
        PgResult has(PQexecParams(c.conn,
                                  "SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema() "
                                  "AND table_name = $1 AND column_name = 'id'",
                                  1, nullptr, table, nullptr, nullptr, 0));
        if (PQresultStatus(has.r) != PGRES_TUPLES_OK) pg_fail(has.r);
        if (PQntuples(has.r) > 0) {
            while (!text.empty() && (std::isspace(static_cast<unsigned char>(text.back())) || text.back() == ';'))
                text.pop_back();
            text += " RETURNING id";
            st.returns_id = true;
        }
    }
    PgResult r(PQprepare(c.conn, st.name.c_str(), text.c_str(), 0, nullptr));
    if (PQresultStatus(r.r) != PGRES_COMMAND_OK) {
        const char* state = PQresultErrorField(r.r, PG_DIAG_SQLSTATE);
        // A parameter whose type the statement does not tell (`? IS NULL`) takes the type of its value.
        if (!(state && std::string_view(state) == "42P18")) pg_fail(r.r);
        std::vector<Oid> types;
        for (const Value& v : params)
            types.push_back(v.is_int() ? 20 : v.is_real() ? 701 : 25);
        PgResult typed(PQprepare(c.conn, st.name.c_str(), text.c_str(), static_cast<int>(types.size()),
                                 types.data()));
        if (PQresultStatus(typed.r) != PGRES_COMMAND_OK) pg_fail(typed.r);
    }
    return c.cache.emplace(std::string(sql), std::move(st)).first->second;
}

// The parameters as the server takes them: text, NULL as a null pointer.
struct PgParams {
    std::vector<std::string> texts;
    std::vector<const char*> values;
    explicit PgParams(const Params& params) {
        texts.reserve(params.size());
        for (const Value& v : params) {
            if (v.is_real()) {
                double d = std::get<double>(v.variant());
                texts.push_back(std::isnan(d) ? "NaN" : std::isinf(d) ? (d > 0 ? "Infinity" : "-Infinity")
                                                                       : strf("%.17g", d));
            } else {
                texts.push_back(v.str());
            }
        }
        for (size_t i = 0; i < params.size(); ++i) values.push_back(params[i].is_null() ? nullptr : texts[i].c_str());
    }
    int size() const { return static_cast<int>(values.size()); }
};

Value pg_value(const PGresult* r, int row, int col) {
    if (PQgetisnull(r, row, col)) return Value();
    const char* text = PQgetvalue(r, row, col);
    switch (PQftype(r, col)) {
        case 16:  // bool: SQLite gives 1 and 0
            return Value(static_cast<std::int64_t>(text[0] == 't'));
        case 20:
        case 21:
        case 23:
        case 26:
            return Value(static_cast<std::int64_t>(std::strtoll(text, nullptr, 10)));
        case 700:
        case 701:
            return Value(std::strtod(text, nullptr));
        case 1700: {  // numeric: a whole number stays one, as SQLite's sum of integers does
            std::string_view t(text);
            if (t.find_first_of(".eEN") == std::string_view::npos && t.size() < 19)
                return Value(static_cast<std::int64_t>(std::strtoll(text, nullptr, 10)));
            return Value(std::strtod(text, nullptr));
        }
        default:
            return Value(std::string(text, static_cast<size_t>(PQgetlength(r, row, col))));
    }
}

PGresult* pg_run(std::string_view sql, const Params& params, const PgStatement** used = nullptr) {
    const PgStatement& st = pg_prepare(sql, params);
    if (used) *used = &st;
    PgParams p(params);
    PGresult* r = PQexecPrepared(here().pg->conn, st.name.c_str(), p.size(), p.values.data(), nullptr, nullptr, 0);
    ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        PgResult owned(r);
        pg_fail(r);
    }
    return r;
}

Rows pg_query(std::string_view sql, const Params& params, bool first_only) {
    PgResult r(pg_run(sql, params));
    Rows rows;
    int n = PQntuples(r.r), cols = PQnfields(r.r);
    if (n == 0) return rows;
    auto columns = std::make_shared<std::vector<std::string>>();
    for (int i = 0; i < cols; ++i) columns->emplace_back(PQfname(r.r, i));
    for (int row = 0; row < n; ++row) {
        std::vector<Value> values;
        values.reserve(cols);
        for (int i = 0; i < cols; ++i) values.push_back(pg_value(r.r, row, i));
        rows.emplace_back(columns, std::move(values));
        if (first_only) break;
    }
    return rows;
}

// Where the books on a server are, as a person reads it: never the password.
std::string server_label(const std::string& uri) {
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(uri.c_str(), &err);
    if (!opts) {
        PQfreemem(err);
        return "(a server whose address cannot be read)";
    }
    std::string user, host, port, db;
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
        if (!o->val) continue;
        std::string_view k(o->keyword);
        if (k == "user") user = o->val;
        if (k == "host") host = o->val;
        if (k == "port") port = o->val;
        if (k == "dbname") db = o->val;
    }
    PQconninfoFree(opts);
    std::string label = user.empty() ? "" : user + "@";
    label += host.empty() ? "localhost" : host;
    if (!port.empty()) label += ":" + port;
    return label + "/" + db;
}

// Whether the server is this computer (a socket, or a loopback address).
bool local_host(const std::string& uri) {
    PQconninfoOption* opts = PQconninfoParse(uri.c_str(), nullptr);
    if (!opts) return true;
    std::string host, hostaddr, sslmode;
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
        if (!o->val) continue;
        std::string_view k(o->keyword);
        if (k == "host") host = o->val;
        if (k == "hostaddr") hostaddr = o->val;
    }
    PQconninfoFree(opts);
    std::string h = hostaddr.empty() ? host : hostaddr;
    return h.empty() || h.front() == '/' || h == "localhost" || h == "127.0.0.1" || h == "::1";
}

// Names this connection after the user signed in and takes the shared claim (waits BUSY_TIMEOUT_MS
// while someone holds the books to themselves).
void pg_claim_signed_in() {
    const char* values[] = {nullptr};
    std::string name = "tavelo:" + g_signed_in;
    values[0] = name.c_str();
    PgResult named(PQexecParams(here().pg->conn, "SELECT set_config('application_name', $1, false)", 1, nullptr, values,
                                nullptr, nullptr, 0));
    if (PQresultStatus(named.r) != PGRES_TUPLES_OK) pg_fail(named.r);
    pg_plain(strf("SELECT pg_advisory_lock_shared(%lld)", static_cast<long long>(SIGNED_IN_LOCK)).c_str());
}

constexpr std::pair<const char*, const char*> SERVER_TIMEOUTS[] = {
    {"connect_timeout", "10"}, {"keepalives_idle", "30"}, {"keepalives_interval", "10"}, {"keepalives_count", "3"}};

void pg_open(const std::string& uri) {
    // A server elsewhere on the network is spoken to only over TLS with its certificate checked, unless the
    // address says otherwise (an office that chose sslmode on purpose).
    bool verify = !local_host(uri) && uri.find("sslmode=") == std::string::npos;
    // An unreachable server is said within seconds rather than after the system's minutes-long wait, and a
    // server that vanished mid-statement (its computer switched off) is noticed by the keepalives rather
    // than waited on for ever; the address's own values win, as they come after.
    std::vector<const char*> keys, values;
    for (const auto& [key, value] : SERVER_TIMEOUTS) {
        keys.push_back(key);
        values.push_back(value);
    }
    keys.push_back("dbname");
    values.push_back(uri.c_str());
    if (verify) {
        keys.push_back("sslmode");
        values.push_back("verify-full");
    }
    const std::string password = server_password();
    if (!password.empty()) {
        keys.push_back("password");
        values.push_back(password.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        std::string why = conn ? PQerrorMessage(conn) : "out of memory";
        if (conn) PQfinish(conn);
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        if (here().pg_lost) throw DbError(SERVER_LOST, 0);
        throw DbError(strf("Cannot open the books on the server %s: %s", server_label(uri).c_str(), why.c_str()), 0);
    }
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    here().pg = std::make_unique<PgConnection>(conn);
    here().pg_lost = false;
    ++here().pg_opened;
    // The reports' passes over the books are planned as costly enough for compiling them, which costs more
    // than it saves on books of this size; and their sorts and hashes fit in memory rather than on disk.
    pg_plain(strf("SET lock_timeout = %d; SET client_min_messages = warning; SET jit = off; SET work_mem = '32MB'",
                  BUSY_TIMEOUT_MS)
                 .c_str());
    // A worker's connection only reads, and stays out of the claims of the signed-in (it would stand in
    // the way of this very program's work that needs the books to itself).
    if (here().read_only)
        pg_plain("SET default_transaction_read_only = on");
    else if (!g_signed_in.empty())
        pg_claim_signed_in();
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

namespace {
std::string chosen_location() {
    std::lock_guard lock(g_books_mutex);
    return g_location.empty() ? env("TAVELO_FIN_DB") : g_location;
}
}  // namespace

void mark_signed_in(std::string_view username) {
    g_signed_in = std::string(username);
    if (!here().pg) return;  // the next connection takes the claim
    // Only the signed-in claim goes (taken once per sign-in, and it stacks); a queue row being sent
    // keeps its own.
    while (true) {
        auto let_go = q1(strf("SELECT pg_advisory_unlock_shared(%lld)", static_cast<long long>(SIGNED_IN_LOCK)));
        if (!let_go || !(*let_go)[0].i64()) break;
    }
    if (g_signed_in.empty())
        pg_plain("SELECT set_config('application_name', 'tavelo', false)");
    else
        pg_claim_signed_in();
}

SoleUser::SoleUser() {
    connect();
    if (!here().pg) return;
    // Our own shared claim does not stand in the way; another program's does.
    auto got = q1(strf("SELECT pg_try_advisory_lock(%lld)", static_cast<long long>(SIGNED_IN_LOCK)));
    if (got && (*got)[0].i64()) {
        held_ = true;
        return;
    }
    std::string names;
    for (const Row& r : q("SELECT DISTINCT substr(application_name, 8) FROM pg_stat_activity "
                          "WHERE datname = current_database() AND pid <> pg_backend_pid() "
                          "AND application_name LIKE 'tavelo:%' ORDER BY 1"))
        names += (names.empty() ? "" : ", ") + r[0].str();
    throw Error("Other users are signed in to these books: " + (names.empty() ? std::string("(names not shown)") : names) +
                ". Ask them to sign out, then try again.");
}

SoleUser::~SoleUser() {
    if (!held_ || !here().pg) return;
    PQclear(PQexec(here().pg->conn, strf("SELECT pg_advisory_unlock(%lld)", static_cast<long long>(SIGNED_IN_LOCK)).c_str()));
}

namespace {
// The first key of a row claim's advisory lock: the two-key locks live apart from the single-key claim on
// the books (SIGNED_IN_LOCK), and this number keeps them apart from any other program's.
constexpr std::int32_t ROW_CLAIM_CLASS = 7411100;

std::int32_t row_claim_class(RowClaim::Kind kind) {
    return ROW_CLAIM_CLASS + static_cast<std::int32_t>(kind);
}
// The second key holds 32 bits: rows 2^32 apart would share a claim, which only delays one of them.
std::int32_t row_claim_key(std::int64_t id) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(id));
}
}  // namespace

RowClaim::RowClaim(Kind kind, std::int64_t id) : kind_(kind), id_(id) {
    connect();
    if (!here().pg) {
        held_ = true;
        return;
    }
    on_server_ = true;
    auto got = q1("SELECT pg_try_advisory_lock(?, ?)", {row_claim_class(kind), row_claim_key(id)});
    held_ = got && (*got)[0].i64();
    connection_ = here().pg_opened;
}

std::int64_t _writer_slot(std::int64_t spread) {
    connect();
    auto& pg = here().pg;
    if (!pg) return 0;
    // Session locks, let go with the connection: the programs connected at once hold different slots.
    constexpr std::int64_t FIRST_SLOT_LOCK = 7411100;
    if (!pg->slot_tried) {
        pg->slot_tried = true;
        for (int k = 0; k < WRITER_SLOTS && pg->slot < 0; ++k) {
            auto got = q1("SELECT pg_try_advisory_lock(?)", {FIRST_SLOT_LOCK + k});
            if (got && (*got)[0].i64()) pg->slot = k;
        }
    }
    return pg->slot >= 0 ? pg->slot : WRITER_SLOTS + spread % WRITER_SLOTS;
}

RowClaim::~RowClaim() {
    if (!held_ || !on_server_ || !here().pg || connection_ != here().pg_opened) return;
    std::string sql = strf("SELECT pg_advisory_unlock(%d, %d)", row_claim_class(kind_), row_claim_key(id_));
    PQclear(PQexec(here().pg->conn, sql.c_str()));
}

void use_books(std::string_view location, std::string_view server_password) {
    close_db();
    std::lock_guard lock(g_books_mutex);
    g_location = std::string(location);
    g_server_password = std::string(server_password);
}

std::vector<std::pair<std::string, std::string>> _server_params(std::string_view uri) {
    std::string text(uri);
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(text.c_str(), &err);
    if (!opts) {
        std::string why = err ? err : "out of memory";
        PQfreemem(err);
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        throw Error(strf("The server address cannot be read: %s", why.c_str()));
    }
    std::vector<std::pair<std::string, std::string>> params;
    bool has_sslmode = false, has_timeout = false;
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
        if (!o->val) continue;
        params.emplace_back(o->keyword, o->val);
        if (std::string_view(o->keyword) == "sslmode") has_sslmode = true;
        if (std::string_view(o->keyword) == "connect_timeout") has_timeout = true;
    }
    PQconninfoFree(opts);
    if (!has_timeout) params.emplace_back(SERVER_TIMEOUTS[0].first, SERVER_TIMEOUTS[0].second);
    // The same rule as the shared connection's (pg_open).
    if (!has_sslmode && !local_host(text)) params.emplace_back("sslmode", "verify-full");
    if (std::string password = server_password(); !password.empty() && text == chosen_location())
        params.emplace_back("password", password);
    return params;
}

bool on_server() {
    return !g_demo && is_server_uri(chosen_location());
}

std::string data_dir() {
    if (std::string file = chosen_location(); !file.empty() && !is_server_uri(file))
        return fs::absolute(fs::path(file)).parent_path().string();
    if (std::string android = env("ANDROID_ARGUMENT"); !android.empty()) return android;
    fs::path dir = fs::path(home_dir()) / ".tavelo-finance";
    make_private_dir(dir);
    return dir.string();
}

std::string db_path() {
    if (g_demo) return (fs::path(data_dir()) / "finance-demo.db").string();
    if (std::string file = chosen_location(); !file.empty()) return file;
    return (fs::path(data_dir()) / "finance.db").string();
}

std::string books_label() {
    std::string path = db_path();
    return is_server_uri(path) ? server_label(path) : path;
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
    detail::Link& link = here();
    if (link.conn) return link.conn->db;
    if (link.pg) return nullptr;
    std::string path = db_path();
    if (is_server_uri(path)) {
        pg_open(path);
        return nullptr;
    }
    // A worker reads books that the window has opened (and made) already.
    if (!link.read_only) {
        make_dirs(fs::absolute(fs::path(path)).parent_path());
        make_private_file(path);
    }
    // A savepoint keeps the pages it changes in a statement journal, which SQLite writes to a temporary
    // file beyond 64 KB: a row of an import (an entry, its lines and their indexes) is just over that. Up
    // to 1 MB stays in memory; a larger one still goes to the disk. It can only be set before SQLite
    // starts, which the first connection does.
    static const int stmt_spill = sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, STMT_JOURNAL_IN_MEMORY);
    (void)stmt_spill;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db,
                             link.read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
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
    // No memory map: the reports add monthly balances and read few pages, and a map made every page a
    // pass touched count as the program's memory (three times as much on a large book) for no gain now.
    rc = sqlite3_exec(db, "PRAGMA foreign_keys = ON; SELECT count(*) FROM sqlite_master;", nullptr, nullptr,
                      nullptr);
    if (rc != SQLITE_OK) open_failed(db, path, rc);
    rc = sqlite3_create_function_v2(db, "nsum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                    nullptr, nsum_step, nsum_final, nullptr);
    if (rc != SQLITE_OK) open_failed(db, path, rc);
    if (!link.read_only && sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close_v2(db);
        throw DbError(strf("Cannot open the book file \"%s\": it is read-only", path.c_str()),
                      SQLITE_READONLY);
    }
    link.conn = std::make_unique<Connection>(db);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        link.conn->dev = st.st_dev;
        link.conn->ino = st.st_ino;
        link.conn->path = path;
    }
    return db;
}

OwnConnection::OwnConnection() : link_(std::make_unique<detail::Link>()), outer_(t_own) {
    link_->read_only = true;
    t_own = link_.get();
}

OwnConnection::~OwnConnection() {
    t_own = outer_;
    // A scope left open by a failure is rolled back as the connection closes.
}

void close_db() {
    here().conn.reset();
    here().pg.reset();
    here().pg_lost = false;
}

bool Cursor::is_null(int i) const {
    if (server_) return PQgetisnull(static_cast<PGresult*>(stmt_), 0, i);
    return sqlite3_column_type(static_cast<sqlite3_stmt*>(stmt_), i) == SQLITE_NULL;
}
std::int64_t Cursor::i64(int i) const {
    if (server_) return pg_value(static_cast<PGresult*>(stmt_), 0, i).i64();
    return sqlite3_column_int64(static_cast<sqlite3_stmt*>(stmt_), i);
}
double Cursor::num(int i) const {
    if (server_) {
        auto* r = static_cast<PGresult*>(stmt_);
        if (PQgetisnull(r, 0, i)) return 0.0;
        if (PQftype(r, i) == 16) return PQgetvalue(r, 0, i)[0] == 't' ? 1.0 : 0.0;
        return std::strtod(PQgetvalue(r, 0, i), nullptr);
    }
    return sqlite3_column_double(static_cast<sqlite3_stmt*>(stmt_), i);
}
std::string_view Cursor::text(int i) const {
    if (server_) {
        auto* r = static_cast<PGresult*>(stmt_);
        return std::string_view(PQgetvalue(r, 0, i), static_cast<size_t>(PQgetlength(r, 0, i)));
    }
    auto* st = static_cast<sqlite3_stmt*>(stmt_);
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(st, i))) : std::string_view();
}

namespace {

// Streams a server result row by row, so that a scan of many lines never holds them all at once. Every
// row is read off the connection even when fn stops the scan by throwing, so the connection stays usable.
void pg_each(std::string_view sql, const Params& params, const std::function<void(const Cursor&)>& fn) {
    const PgStatement& st = pg_prepare(sql, params);
    PgParams p(params);
    PGconn* conn = here().pg->conn;
    if (!PQsendQueryPrepared(conn, st.name.c_str(), p.size(), p.values.data(), nullptr, nullptr, 0)) pg_fail(nullptr);
    PQsetSingleRowMode(conn);
    std::exception_ptr failed;
    PGresult* error = nullptr;
    while (PGresult* r = PQgetResult(conn)) {
        ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_SINGLE_TUPLE && !failed && !error) {
            try {
                fn(Cursor(r, true));
            } catch (...) {
                failed = std::current_exception();
            }
        } else if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK && !error) {
            error = r;
            continue;
        }
        PQclear(r);
    }
    if (error) {
        PgResult owned(error);
        pg_fail(error);
    }
    if (failed) std::rethrow_exception(failed);
}

}  // namespace

void each(std::string_view sql, const Params& params, const std::function<void(const Cursor&)>& fn) {
    connect();
    if (here().pg) return pg_each(sql, params, fn);
    Bound b(here().conn->prepare(sql), params);
    Cursor cursor(b.stmt);
    while (b.step() == SQLITE_ROW) fn(cursor);
}

Rows q(std::string_view sql, const Params& params) {
    connect();
    if (here().pg) return pg_query(sql, params, false);
    return run_query(sql, params, false);
}

std::optional<Row> q1(std::string_view sql, const Params& params) {
    connect();
    Rows rows = here().pg ? pg_query(sql, params, true) : run_query(sql, params, true);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

std::int64_t ex(std::string_view sql, const Params& params) {
    sqlite3* db = connect();
    if (here().pg) {
        const PgStatement* st = nullptr;
        PgResult r(pg_run(sql, params, &st));
        const char* n = PQcmdTuples(r.r);
        here().pg->changes = (n && *n) ? std::strtoll(n, nullptr, 10) : 0;
        return st->returns_id && PQntuples(r.r) > 0 ? std::strtoll(PQgetvalue(r.r, 0, 0), nullptr, 10) : 0;
    }
    Bound b(here().conn->prepare(sql), params);
    while (b.step() == SQLITE_ROW) {
    }
    // Outside a scope SQLite's autocommit has already made the write durable.
    return sqlite3_last_insert_rowid(db);
}

namespace {

// One value in COPY's text form: \N for NULL, backslash escapes for the characters that separate fields
// and rows, reals written so they read back to the same bits.
void copy_field(std::string& out, const Value& v) {
    if (v.is_null()) {
        out += "\\N";
        return;
    }
    if (v.is_real()) {
        double d = std::get<double>(v.variant());
        out += std::isnan(d) ? "NaN" : std::isinf(d) ? (d > 0 ? "Infinity" : "-Infinity") : strf("%.17g", d);
        return;
    }
    if (v.is_int()) {
        out += v.str();
        return;
    }
    for (char c : std::get<std::string>(v.variant())) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
}

}  // namespace

void _copy_into(std::string_view table, const std::vector<std::string>& columns,
                const std::function<bool(std::vector<Value>&)>& next) {
    connect();
    if (!here().pg) throw Error("Rows are streamed in bulk only into books on a server.");
    PGconn* conn = here().pg->conn;
    std::string sql = "COPY " + std::string(table) + " (";
    for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + columns[i];
    sql += ") FROM STDIN";
    {
        PgResult started(PQexec(conn, sql.c_str()));
        if (PQresultStatus(started.r) != PGRES_COPY_IN) pg_fail(started.r);
    }
    // Rows go out in pieces of about a megabyte: few calls, little memory.
    std::string buffer;
    std::vector<Value> row;
    bool sent = true;
    auto put = [&] {
        if (sent && !buffer.empty()) sent = PQputCopyData(conn, buffer.data(), static_cast<int>(buffer.size())) == 1;
        buffer.clear();
    };
    std::exception_ptr failed;
    try {
        while (sent && next(row)) {
            for (size_t i = 0; i < row.size(); ++i) {
                if (i) buffer += '\t';
                copy_field(buffer, row[i]);
            }
            buffer += '\n';
            if (buffer.size() >= (1u << 20)) put();
        }
        put();
    } catch (...) {
        failed = std::current_exception();
    }
    // A failure on our side ends the copy with an error, so the server keeps none of its rows.
    PQputCopyEnd(conn, failed ? "the rows could not be read" : nullptr);
    PGresult* error = nullptr;
    while (PGresult* r = PQgetResult(conn)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && !error) {
            error = r;
            continue;
        }
        PQclear(r);
    }
    if (failed) {
        PQclear(error);
        std::rethrow_exception(failed);
    }
    if (error || !sent) {
        PgResult owned(error);
        pg_fail(error);
    }
}

std::int64_t changes() {
    if (here().pg) return here().pg->changes;
    return here().conn ? sqlite3_changes64(here().conn->db) : 0;
}

namespace {
// How a scope begins on a book file. A read-only connection cannot take the write lock: its scope is a
// read transaction, which sees one commit's books throughout.
const char* file_begin() {
    return here().read_only ? "BEGIN" : "BEGIN IMMEDIATE";
}
}  // namespace

void commit() {
    sqlite3* db = connect();
    if (here().pg) {
        if (PQtransactionStatus(here().pg->conn) != PQTRANS_IDLE) pg_plain("COMMIT");
        if (here().in_tx) pg_plain("BEGIN ISOLATION LEVEL SERIALIZABLE");
        return;
    }
    if (!sqlite3_get_autocommit(db)) exec_plain("COMMIT");
    if (here().in_tx) exec_plain(file_begin());
}

void _exec_script(const char* sql) {
    connect();
    if (here().pg) {
        // Tables and indexes change under the prepared statements.
        pg_plain("DEALLOCATE ALL");
        here().pg->cache.clear();
        return pg_plain(_server_ddl(sql).c_str());
    }
    exec_plain(sql);
}

bool in_tx() {
    return here().in_tx;
}

namespace detail {

// Lets go of the turn of scopes that collided (a lost connection has let go of it already).
void pg_release_turn() noexcept {
    here().take_turn = false;
    if (!here().pg || !here().pg->turn) return;
    here().pg->turn = false;
    PQclear(PQexec(here().pg->conn, strf("SELECT pg_advisory_unlock(%lld)", static_cast<long long>(RETRY_TURN_LOCK)).c_str()));
}

bool tx_enter() {
    bool was_open = here().in_tx;
    connect();
    if (here().pg) {
        // Several users write at once: the server keeps each scope as if it ran alone, and says when
        // one collided with another (the scope then runs again, see tx()).
        if (!was_open) {
            // The turn is taken before the transaction begins, so that what the attempt reads is what
            // the attempt before it wrote.
            if (here().take_turn && !here().pg->turn) {
                here().take_turn = false;  // a turn not had (BOOKS_BUSY) ends the attempts with the caller
                pg_plain(strf("SELECT pg_advisory_lock(%lld)", static_cast<long long>(RETRY_TURN_LOCK)).c_str());
                here().pg->turn = true;
            }
            pg_plain("BEGIN ISOLATION LEVEL SERIALIZABLE");
            here().pg->conflict = false;
        }
        here().in_tx = true;
        return was_open;
    }
    // Taking the write lock at the start: a scope that began by reading and then had to upgrade its lock
    // could meet another program doing the same, and SQLite would fail one of them at once, unwaited.
    if (!was_open) exec_plain(file_begin());
    here().in_tx = true;
    return was_open;
}

void tx_finish(bool was_open) {
    here().in_tx = was_open;
    if (was_open) return;
    if (here().pg) {
        PGTransactionStatusType st = PQtransactionStatus(here().pg->conn);
        if (here().pg->conflict || st == PQTRANS_INERROR) {
            bool conflict = here().pg->conflict;
            pg_plain("ROLLBACK");
            if (conflict) throw Conflict();
            throw Error("The change was not saved: the database cancelled it. Please try again.");
        }
        if (st != PQTRANS_INTRANS) throw Error("The change was not saved: the database cancelled it. Please try again.");
        pg_plain("COMMIT");
        pg_release_turn();
        return;
    }
    if (!here().conn && !here().pg) throw DbError(SERVER_LOST, 0);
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
    here().in_tx = was_open;
    if (was_open) return;
    if (here().pg) {
        if (PQtransactionStatus(here().pg->conn) != PQTRANS_IDLE) PQclear(PQexec(here().pg->conn, "ROLLBACK"));
        pg_release_turn();
        pg_reset_lost();
        return;
    }
    here().take_turn = false;
    if (!here().conn) return;
    if (!sqlite3_get_autocommit(here().conn->db)) sqlite3_exec(here().conn->db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void tx_retry(int attempt) {
    if (!here().pg) return;
    // A pause of a random few milliseconds, longer after each collision, so that the scopes that
    // collided do not meet again at once; then the turn (see tx_enter).
    thread_local std::minstd_rand jitter(std::random_device{}());
    int most = 2 << std::min(attempt, 6);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(1, most)(jitter)));
    here().take_turn = true;
}

bool tx_lost() {
    if (here().pg) return PQtransactionStatus(here().pg->conn) == PQTRANS_IDLE;
    if (!here().conn) return here().in_tx;
    return sqlite3_get_autocommit(here().conn->db) != 0;
}

}  // namespace detail

void _add_col(std::string_view table, std::string_view column, std::string_view clause) {
    sqlite3* db = connect();
    if (here().pg) {
        if (q1("SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema() AND table_name = ? "
               "AND column_name = ?",
               {table, column}))
            return;
        pg_plain(("ALTER TABLE " + std::string(table) + " ADD COLUMN IF NOT EXISTS " + std::string(column) + " " +
                  _server_ddl(clause))
                     .c_str());
        pg_plain("DEALLOCATE ALL");
        here().pg->cache.clear();
        return;
    }
    if (q1("SELECT 1 FROM pragma_table_info(?) WHERE name = ?", {table, column})) return;
    // Identifiers cannot be bound; callers pass fixed names of the schema only.
    std::string sql = "ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column) + " " +
                      std::string(clause);
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return;
    // A refused statement leaves an open scope as it was, and that refusal is ignored. A book that
    // another program holds, or a failure that made SQLite end the scope's transaction, is no refusal.
    if (busy(rc) || (here().in_tx && sqlite3_get_autocommit(db))) fail(db, rc);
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
