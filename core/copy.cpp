#include "core/copy.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/books.h"
#include "core/db.h"
#include "core/monthly.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace core {
namespace {

using Values = std::vector<Value>;

// The rows of one query, read one at a time so that a book of a million lines never sits in memory.
class Scan {
  public:
    virtual ~Scan() = default;
    virtual bool next(Values& row) = 0;
};

// One place of books read through a handle of its own, beside the engine's connection (which writes the
// destination).
class Side {
  public:
    virtual ~Side() = default;
    virtual std::vector<std::string> tables() = 0;
    virtual std::vector<std::string> columns(const std::string& table) = 0;
    virtual std::unique_ptr<Scan> scan(const std::string& sql) = 0;
    // All rows of a small query.
    std::vector<Values> all(const std::string& sql) {
        std::vector<Values> rows;
        auto s = scan(sql);
        for (Values row; s->next(row);) rows.push_back(row);
        return rows;
    }
};

// ---- A book file ----

class FileScan : public Scan {
  public:
    FileScan(sqlite3* db, const std::string& sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) throw Error(sqlite3_errmsg(db));
    }
    ~FileScan() override { sqlite3_finalize(stmt_); }
    bool next(Values& row) override {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_DONE) return false;
        if (rc != SQLITE_ROW) throw Error(sqlite3_errmsg(db_));
        int n = sqlite3_column_count(stmt_);
        row.clear();
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(stmt_, i)) {
                case SQLITE_INTEGER: row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i))); break;
                case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(stmt_, i)); break;
                case SQLITE_NULL: row.emplace_back(); break;
                default: {
                    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
                    row.emplace_back(std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, i))));
                }
            }
        }
        return true;
    }

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class FileSide : public Side {
  public:
    // Nothing when there is no file to open; a file from anywhere is read with SQLite's defences on.
    static std::unique_ptr<FileSide> open(const std::string& path) {
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) return nullptr;
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
            sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
            sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
            rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        }
        if (rc != SQLITE_OK) {
            std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            sqlite3_close_v2(db);
            throw Error(strf("Cannot read the book file \"%s\": %s", path.c_str(), why.c_str()));
        }
        return std::unique_ptr<FileSide>(new FileSide(db));
    }
    ~FileSide() override { sqlite3_close_v2(db_); }
    std::vector<std::string> tables() override { return texts("SELECT name FROM sqlite_master WHERE type = 'table'"); }
    std::vector<std::string> columns(const std::string& table) override {
        // Identifiers cannot be bound; only the names of the book's own tables come here.
        return texts("SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid");
    }
    std::unique_ptr<Scan> scan(const std::string& sql) override { return std::make_unique<FileScan>(db_, sql); }

  private:
    explicit FileSide(sqlite3* db) : db_(db) {}
    std::vector<std::string> texts(const std::string& sql) {
        std::vector<std::string> out;
        for (const Values& r : all(sql)) out.push_back(r[0].str());
        return out;
    }
    sqlite3* db_;
};

// ---- A database on a server ----

// A value as SQLite would give it: integers (bool as 0/1), reals, text, NULL.
Value server_value(const PGresult* r, int col) {
    if (PQgetisnull(r, 0, col)) return Value();
    const char* text = PQgetvalue(r, 0, col);
    switch (PQftype(r, col)) {
        case 16: return Value(static_cast<std::int64_t>(text[0] == 't'));
        case 20:
        case 21:
        case 23: return Value(static_cast<std::int64_t>(std::strtoll(text, nullptr, 10)));
        case 700:
        case 701: return Value(std::strtod(text, nullptr));
        default: return Value(std::string(text, static_cast<size_t>(PQgetlength(r, 0, col))));
    }
}

std::string trimmed(std::string why) {
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    return why;
}

class ServerScan : public Scan {
  public:
    ServerScan(PGconn* conn, const std::string& sql) : conn_(conn) {
        if (!PQsendQuery(conn, sql.c_str())) throw Error(trimmed(PQerrorMessage(conn)));
        PQsetSingleRowMode(conn);
    }
    // The rest of the result is read off, so that the connection can take the next query.
    ~ServerScan() override {
        while (PGresult* r = PQgetResult(conn_)) PQclear(r);
    }
    bool next(Values& row) override {
        while (!done_) {
            PGresult* r = PQgetResult(conn_);
            if (!r) {
                done_ = true;
                break;
            }
            ExecStatusType st = PQresultStatus(r);
            if (st == PGRES_SINGLE_TUPLE) {
                row.clear();
                for (int i = 0; i < PQnfields(r); ++i) row.push_back(server_value(r, i));
                PQclear(r);
                return true;
            }
            if (st != PGRES_TUPLES_OK) {
                std::string why = trimmed(PQresultErrorMessage(r));
                PQclear(r);
                throw Error(why);
            }
            PQclear(r);
        }
        return false;
    }

  private:
    PGconn* conn_;
    bool done_ = false;
};

// Opens a connection of its own to a server, with the engine's rules for TLS; the server's words when it
// cannot.
PGconn* connect_server(const std::string& uri) {
    auto params = _server_params(uri);
    std::vector<const char*> keys, values;
    for (const auto& [k, v] : params) {
        keys.push_back(k.c_str());
        values.push_back(v.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        std::string why = conn ? trimmed(PQerrorMessage(conn)) : "out of memory";
        PQfinish(conn);
        throw Error(strf("Cannot reach the server: %s", why.c_str()));
    }
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    return conn;
}

class ServerSide : public Side {
  public:
    explicit ServerSide(const std::string& uri) : conn_(connect_server(uri)) {}
    ~ServerSide() override { PQfinish(conn_); }
    std::vector<std::string> tables() override {
        return texts("SELECT table_name::text FROM information_schema.tables WHERE table_schema = current_schema()");
    }
    std::vector<std::string> columns(const std::string& table) override {
        return texts("SELECT column_name::text FROM information_schema.columns WHERE table_schema = current_schema() "
                     "AND table_name = '" + table + "' ORDER BY ordinal_position");
    }
    std::unique_ptr<Scan> scan(const std::string& sql) override { return std::make_unique<ServerScan>(conn_, sql); }
    PGconn* conn() const { return conn_; }

  private:
    std::vector<std::string> texts(const std::string& sql) {
        std::vector<std::string> out;
        for (const Values& r : all(sql)) out.push_back(r[0].str());
        return out;
    }
    PGconn* conn_;
};

// Nothing for a book file that does not exist.
std::unique_ptr<Side> open_side(const std::string& location) {
    if (is_server_uri(location)) return std::make_unique<ServerSide>(location);
    return FileSide::open(location);
}

// The place as it can be shown, a server as user@host:port/database: never a password.
std::string label(const std::string& location) {
    if (!is_server_uri(location)) return location;
    std::string user, host = "localhost", port, db;
    for (const auto& [k, v] : _server_params(location)) {
        if (k == "user") user = v + "@";
        if (k == "host") host = v;
        if (k == "port") port = ":" + v;
        if (k == "dbname") db = v;
    }
    return user + host + port + "/" + db;
}

std::string join(const std::vector<std::string>& parts, const char* between) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : between) + p;
    return out;
}

// The tables that make up a book, in the order of the table script (a table named by another comes
// after it); the file's word index and the monthly balances are rebuilt from the entries rather than
// copied (a book from before the balances has none to copy).
std::vector<std::string> book_tables() {
    std::vector<std::string> names;
    for (const auto& [table, columns] : _book_tables())
        if (!table.starts_with("journal_text") &&
            std::find(std::begin(DERIVED_TABLES), std::end(DERIVED_TABLES), table) == std::end(DERIVED_TABLES))
            names.push_back(table);
    return names;
}

bool holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The columns that both sides have, in the destination's order.
std::vector<std::string> shared_columns(const std::vector<std::string>& wanted, const std::vector<std::string>& other) {
    std::vector<std::string> out;
    for (const std::string& c : wanted)
        if (holds(other, c)) out.push_back(c);
    return out;
}

// A query of the whole table in one order on both sides: by id, or by every column for the few tables
// keyed otherwise (their keys lead).
std::string select_all(const std::string& table, const std::vector<std::string>& columns) {
    std::string order;
    if (holds(columns, "id")) {
        order = "id";
    } else {
        for (size_t i = 1; i <= columns.size(); ++i) order += (i > 1 ? ", " : "") + std::to_string(i);
    }
    return "SELECT " + join(columns, ", ") + " FROM " + table + " ORDER BY " + order;
}

std::vector<std::string> dest_columns(const std::string& table) {
    std::vector<std::string> out;
    Rows rows = on_server() ? q("SELECT column_name::text FROM information_schema.columns "
                                "WHERE table_schema = current_schema() AND table_name = ? ORDER BY ordinal_position",
                                {table})
                            : q("SELECT name FROM pragma_table_info(?) ORDER BY cid", {table});
    for (const Row& r : rows) out.push_back(r[0].str());
    return out;
}

// Into a server the rows stream through one COPY; into a file, many rows a statement.
void copy_table(Side& source, const std::string& table, const std::vector<std::string>& columns, std::int64_t& rows) {
    if (on_server()) {
        auto scan = source.scan(select_all(table, columns));
        _copy_into(table, columns, [&](Values& row) {
            if (!scan->next(row)) return false;
            ++rows;
            return true;
        });
        return;
    }
    const size_t per_batch = std::max<size_t>(1, 4000 / columns.size());
    std::string one = "(" + join(std::vector<std::string>(columns.size(), "?"), ", ") + ")";
    std::string head = "INSERT INTO " + table + "(" + join(columns, ", ") + ") VALUES ";
    Params params;
    size_t pending = 0;
    auto flush = [&] {
        if (pending == 0) return;
        std::string sql = head;
        for (size_t i = 0; i < pending; ++i) sql += (i ? ", " : "") + one;
        ex(sql, params);
        params.clear();
        pending = 0;
    };
    auto scan = source.scan(select_all(table, columns));
    for (Values row; scan->next(row);) {
        params.insert(params.end(), row.begin(), row.end());
        ++rows;
        if (++pending == per_batch) flush();
    }
    flush();
}

}  // namespace

CopiedTables copy_books(const std::string& source, const std::string& dest) {
    const std::vector<std::string> tables = book_tables();
    auto from = open_side(source);
    if (!from) throw Error(strf("There is no book file at \"%s\".", source.c_str()));
    const std::vector<std::string> present = from->tables();
    for (const std::string& t : tables)
        if (!holds(present, t))
            throw Error(strf("The source %s holds no books: the table \"%s\" is missing.", label(source).c_str(), t.c_str()));
    if (auto to = open_side(dest)) {
        const std::vector<std::string> there = to->tables();
        for (const std::string& t : tables)
            if (holds(there, t))
                throw Error(strf("The destination %s already holds books (the table \"%s\"). Copy only into a new book file or an "
                                 "empty database. Nothing was changed.",
                                 label(dest).c_str(), t.c_str()));
    }
    CopiedTables copied;
    use_books(dest);
    try {
        tx([&] {
            copied.clear();
            _prepare_empty_books();
            // The new tables hold nothing of a new book's first data, but a later column's fill may
            // have written; the copy starts from nothing either way, children first.
            for (auto t = tables.rbegin(); t != tables.rend(); ++t) ex("DELETE FROM " + *t);
            for (const std::string& t : tables) {
                auto columns = shared_columns(dest_columns(t), from->columns(t));
                std::int64_t rows = 0;
                copy_table(*from, t, columns, rows);
                copied.emplace_back(t, rows);
            }
            if (on_server()) {
                // New rows take ids after the copied ones.
                for (const std::string& t : tables)
                    if (holds(dest_columns(t), "id"))
                        q1("SELECT setval(pg_get_serial_sequence('" + t + "', 'id'), max(id)) FROM " + t +
                           " HAVING max(id) IS NOT NULL");
            } else {
                ex("DELETE FROM journal_text");
                ex("INSERT INTO journal_text(rowid, memo, reference) SELECT id, memo, reference FROM journal");
            }
            _rebuild_monthly_balances();
        });
    } catch (...) {
        use_books({});
        throw;
    }
    // The server plans its queries from statistics that a bulk load leaves unmade until autovacuum
    // comes by, and reads an index alone only for pages its visibility map marks: a large book would be
    // read with poor plans, and through the table, meanwhile.
    if (on_server()) {
        try {
            ex("VACUUM (ANALYZE)");
        } catch (...) {
            use_books({});
            throw;
        }
    }
    use_books({});
    from.reset();
    compare_books(source, dest);
    return copied;
}

void compare_books(const std::string& a, const std::string& b) {
    auto left = open_side(a), right = open_side(b);
    if (!left) throw Error(strf("There is no book file at \"%s\".", a.c_str()));
    if (!right) throw Error(strf("There is no book file at \"%s\".", b.c_str()));
    for (const std::string& t : book_tables()) {
        auto columns = shared_columns(right->columns(t), left->columns(t));
        std::string sql = select_all(t, columns);
        auto x = left->scan(sql), y = right->scan(sql);
        std::int64_t n = 0;
        for (Values rx, ry;;) {
            bool more_x = x->next(rx), more_y = y->next(ry);
            if (!more_x && !more_y) break;
            ++n;
            if (more_x != more_y || rx != ry)
                throw Error(strf("The copy differs in the table \"%s\" at its row %lld.", t.c_str(),
                                 static_cast<long long>(n)));
        }
    }
}

std::vector<std::string> check_books(const std::string& location) {
    std::vector<std::string> out;
    std::unique_ptr<Side> side;
    if (is_server_uri(location)) {
        auto server = std::make_unique<ServerSide>(location);
        PGconn* c = server->conn();
        out.push_back("server: " + label(location));
        out.push_back("server version: " + server->all("SHOW server_version")[0][0].str());
        out.push_back("database: " + std::string(PQdb(c)) + " \u00b7 user: " + PQuser(c));
        std::string sslmode;
        PQconninfoOption* opts = PQconninfo(c);
        for (PQconninfoOption* o = opts; o && o->keyword; ++o)
            if (std::string_view(o->keyword) == "sslmode" && o->val) sslmode = o->val;
        PQconninfoFree(opts);
        if (!PQsslInUse(c))
            out.push_back("TLS: not in use");
        else
            out.push_back(std::string("TLS: in use, ") + PQsslAttribute(c, "protocol") + ", " +
                          (sslmode == "verify-full" ? "certificate and server name verified"
                           : sslmode == "verify-ca" ? "certificate verified (not the server name)"
                                                    : "certificate NOT verified"));
        side = std::move(server);
    } else {
        std::error_code ec;
        if (!fs::is_regular_file(location, ec)) throw Error(strf("There is no book file at \"%s\".", location.c_str()));
        _check_book_file(location, "The book file");
        out.push_back("book file: " + location);
        side = open_side(location);
    }
    std::vector<std::string> present = side->tables(), missing;
    const std::vector<std::string> tables = book_tables();
    for (const std::string& t : tables)
        if (!holds(present, t)) missing.push_back(t);
    if (missing.empty())
        out.push_back(strf("book tables: all %zu present", tables.size()));
    else if (missing.size() == tables.size())
        out.push_back("book tables: none (empty: books can be copied here with tavelo-core copy)");
    else
        out.push_back("book tables missing: " + join(missing, ", "));
    std::string counts;
    for (auto [table, what] : {std::pair{"accounts", "accounts"}, std::pair{"users", "users"},
                               std::pair{"journal", "entries"}, std::pair{"journal_lines", "lines"}}) {
        if (!holds(present, table)) continue;
        std::int64_t n = side->all(std::string("SELECT count(*) FROM ") + table)[0][0].i64();
        counts += strf("%s%s: %lld", counts.empty() ? "" : " \u00b7 ", what, static_cast<long long>(n));
    }
    if (!counts.empty()) out.push_back(counts);
    // The monthly balances are recomputed from the lines in full, and rebuilt when they differ.
    bool derived = std::all_of(std::begin(DERIVED_TABLES), std::end(DERIVED_TABLES),
                               [&](const char* t) { return holds(present, t); });
    if (missing.empty() && derived) {
        side.reset();
        use_books(location);
        try {
            auto found = _check_monthly_balances(true);
            out.push_back(found ? *found : "monthly balances: agree with the posting lines");
        } catch (...) {
            use_books({});
            throw;
        }
        use_books({});
    } else if (missing.empty()) {
        out.push_back("monthly balances: not made yet (the program makes them at its next start)");
    }
    return out;
}

}  // namespace core
