#pragma once
// The book database: where the file lives, the one shared connection, statements, the transaction
// scope and the settings store. Preparing a book (tables, first data, migrations) is core/books.h.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/value.h"

struct sqlite3;

namespace core {

// One result row; columns are read by name or by position.
class Row {
  public:
    Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<Value> values)
        : columns_(std::move(columns)), values_(std::move(values)) {}
    const Value& operator[](size_t i) const { return values_.at(i); }
    const Value& operator[](std::string_view column) const;  // core::Error for an unknown column
    size_t size() const { return values_.size(); }
    const std::vector<std::string>& columns() const { return *columns_; }

  private:
    std::shared_ptr<const std::vector<std::string>> columns_;
    std::vector<Value> values_;
};

using Rows = std::vector<Row>;
using Params = std::vector<Value>;

// What a write or commit says when another program holds the book longer than the wait allows.
inline constexpr const char* BOOKS_BUSY = "The books are busy in another window; try again.";
// What a write says when a restore in another window has put other books in the place of the file this
// connection opened.
inline constexpr const char* BOOKS_REPLACED =
    "The books were replaced by a restore in another window. Close this window and open the program again.";
// What a change says when it met another user's change to the same books on a server too often to go on.
inline constexpr const char* BOOKS_CONFLICT = "Another user was changing the same books; please try again.";
// What a statement says when the connection to the books' server broke; the next statement reconnects.
inline constexpr const char* SERVER_LOST =
    "The connection to the books' server was lost; it is being restored. Please try again.";

// Another user's transaction on the server collided with this one. The outermost transaction scope runs
// its work again from the start; only when that keeps happening does the user see BOOKS_CONFLICT.
class Conflict : public DbError {
  public:
    Conflict() : DbError(BOOKS_CONFLICT, 0) {}
};
// How often the outermost scope runs its work when the server keeps reporting collisions.
inline constexpr int CONFLICT_ATTEMPTS = 8;

// How long a statement waits for another program to let go of the book.
inline constexpr int BUSY_TIMEOUT_MS = 3000;

// The data folder (the default one is created when it is chosen, readable by its owner only).
std::string data_dir();
// The book file in use: the demo file while demo mode is on.
std::string db_path();
bool in_demo();
// Whether the books in use are on a PostgreSQL server (TAVELO_FIN_DB is a postgresql:// or postgres://
// URI) rather than in a file. The demo books are always a file.
bool on_server();
// Chooses the books for the rest of the run (closing the connection): a file path or a server URI, with
// the server's password when it needs one (kept in memory only; the front end keeps it in the secret
// service). An empty location goes back to TAVELO_FIN_DB or the default file.
void use_books(std::string_view location, std::string_view server_password = {});
// Who is signed in through this program (empty: nobody). On a server the connection carries the name, so
// that work which needs the books to itself can name the others, and holds a shared claim on the books
// for as long as someone is signed in (taken again when the connection is restored).
void mark_signed_in(std::string_view username);

// Holds the books for work that needs every other user signed out (erasing, importing a chart): on a
// server, refused with "Other users are signed in to these books: …" (their names) while another program
// is signed in, and no one can sign in until it ends. On a file (one program at a time) it does nothing.
class SoleUser {
  public:
    SoleUser();
    ~SoleUser();
    SoleUser(const SoleUser&) = delete;
    SoleUser& operator=(const SoleUser&) = delete;

  private:
    bool held_ = false;
};

// Holds one row of work (kind: what sort of row; id: which) for this program while it acts on it outside
// the books, such as sending it to a service: on a server, another program asking for the same row is
// refused until this one lets go, and a program that dies lets go with its connection. The holder reads
// the row again after taking it, since another program may have finished with it just before. On a file
// (one program at a time) it is always had.
class RowClaim {
  public:
    // EfrisQueue: a row of the EFRIS queue while it is sent or exported.
    enum class Kind : std::int32_t { EfrisQueue = 1 };
    RowClaim(Kind kind, std::int64_t id);
    ~RowClaim();
    RowClaim(const RowClaim&) = delete;
    RowClaim& operator=(const RowClaim&) = delete;
    // Whether this program holds the row (false: another program is working on it).
    bool held() const { return held_; }

  private:
    Kind kind_;
    std::int64_t id_;
    bool held_ = false;
    bool on_server_ = false;
    // The server connection the claim was taken on: one that was lost has let go of it already.
    std::uint64_t connection_ = 0;
};

// Rows that every writer adds to (the monthly balances) are spread over slots on a server, so that clerks
// writing at once never write the same row: each program's connection holds a slot of its own among the
// first WRITER_SLOTS, and when more programs than that are connected, the others spread over the next
// WRITER_SLOTS by `spread`. A file has one writer at a time and one slot, 0.
inline constexpr std::int64_t WRITER_SLOTS = 16;
std::int64_t _writer_slot(std::int64_t spread);

// Whether a place of books names a server rather than a file.
bool is_server_uri(std::string_view location);
// The connection parameters of a server URI as libpq takes them (keyword, value): the URI's own, TLS with
// the server's certificate verified for a server not on this computer (unless the URI chose a mode), and,
// for the books in use, the password held for this run. For the engine's tools that speak to a server
// outside the shared connection (copying books, checking a server, pg_dump).
std::vector<std::pair<std::string, std::string>> _server_params(std::string_view uri);
// Closes the connection and makes the demo file (or the real one) the file in use; set_demo (core/books.h)
// also prepares it.
void _use_demo_file(bool on);

// The books in use as they can be shown: the file's path, or user@host:port/database of a server (never
// a password that the URI may carry).
std::string books_label();

// The shared connection, opened on first use: a missing file is made readable by its owner only, and
// the connection runs with SQLite's defences for files from elsewhere (no trusted schema, defensive mode,
// no extensions) and waits BUSY_TIMEOUT_MS for a book that another program holds.
// For books on a server it opens the server connection and returns nullptr: the SQLite handle exists
// only for a book file.
sqlite3* connect();
// Closes the shared connection (a pending transaction is rolled back); the next statement reopens.
void close_db();

namespace detail {
struct Link;
}

// A connection of the calling thread's own, for a worker that reads figures while the window goes on
// with the shared one. While it lives, every statement of this thread goes to it: opened on the first
// statement, read-only (a book file opened so, with the shared connection's defences and wait; on a
// server a read-only session that takes no sign-in claim), with its own statements, transaction scope
// and lost-connection state. The books it opens are the ones in use at that moment. Made and ended on
// the same thread; scopes nest. Threads without one use the shared connection.
class OwnConnection {
  public:
    OwnConnection();
    ~OwnConnection();
    OwnConnection(const OwnConnection&) = delete;
    OwnConnection& operator=(const OwnConnection&) = delete;

  private:
    std::unique_ptr<detail::Link> link_;
    detail::Link* outer_ = nullptr;
};

// All rows of a query. Values are always bound, never pasted into the SQL.
Rows q(std::string_view sql, const Params& params = {});
// The first row of a query, or nothing.
std::optional<Row> q1(std::string_view sql, const Params& params = {});
// Read access to the current row of a query while it is being stepped (see each()).
class Cursor {
public:
    explicit Cursor(void* stmt) : stmt_(stmt) {}
    // A row of a server result (the row of a result in single-row mode).
    Cursor(void* result, bool server) : stmt_(result), server_(server) {}
    bool is_null(int i) const;
    std::int64_t i64(int i) const;
    double num(int i) const;
    std::string_view text(int i) const;  // valid until the next row

private:
    void* stmt_;
    bool server_ = false;
};

// Streams the rows of a query to fn without building row objects: for scans over many posting lines.
void each(std::string_view sql, const Params& params, const std::function<void(const Cursor&)>& fn);

// Runs one writing statement; commits at once unless a transaction scope is open.
// Returns the row id that an insert created.
std::int64_t ex(std::string_view sql, const Params& params = {});
// Streams rows into a table of books on a server in one COPY (inside the open scope, if any): next fills
// one row of values for `columns` in their order and returns false after the last. Far faster than
// inserts for a large book; core::Error on a book file.
void _copy_into(std::string_view table, const std::vector<std::string>& columns,
                const std::function<bool(std::vector<Value>&)>& next);
// Rows changed by the last writing statement.
std::int64_t changes();
// Commits whatever is pending, whether a scope is open or not; an open scope goes on in a new transaction.
void commit();
// Runs a fixed script of several statements that takes no values (the table script).
void _exec_script(const char* sql);

namespace detail {
bool tx_enter();
void tx_finish(bool was_open);
void tx_abort(bool was_open) noexcept;
// Before the outermost scope runs again after a collision on a server: a short pause, and the next
// attempt runs in the turn of scopes that collided, one at a time.
void tx_retry(int attempt);
// Whether the database itself ended the open transaction (a full disk, a lost server connection).
bool tx_lost();
}  // namespace detail

// Whether a transaction scope is open.
bool in_tx();

// Runs fn as one atomic piece of work. Scopes nest: only the outermost one commits (when fn returns)
// or rolls back (when an exception passes through, which then goes on to the caller). The outermost
// scope takes the book for writing when it begins, so two programs never wait on each other.
// On a server, where several users write at once, the outermost scope runs fn again when the server
// reports a collision with another user's transaction (Conflict), up to CONFLICT_ATTEMPTS times.
template <class F>
decltype(auto) tx(F&& fn) {
    using R = std::invoke_result_t<F&>;
    for (int attempt = 1;; ++attempt) {
        bool was_open = detail::tx_enter();
        try {
            if constexpr (std::is_void_v<R>) {
                fn();
                detail::tx_finish(was_open);
                return;
            } else {
                std::optional<R> result;
                result.emplace(fn());
                detail::tx_finish(was_open);
                return R(std::move(*result));
            }
        } catch (const Conflict&) {
            detail::tx_abort(was_open);
            if (was_open || attempt >= CONFLICT_ATTEMPTS) throw;
            detail::tx_retry(attempt);
        } catch (...) {
            detail::tx_abort(was_open);
            throw;
        }
    }
}

// A statement as it is sent to a server: `?` numbered, LIKE ignoring case as in SQLite, nsum() as an
// exact decimal sum; *params (if given) receives the number of parameters.
std::string _server_sql(std::string_view sql, int* params = nullptr);
// A table script as a server runs it: real column types, text compared byte by byte, no FTS tables.
std::string _server_ddl(std::string_view script);

// Adds a column when the table lacks it; any other refusal of the database is ignored. Inside a scope
// the change is part of the scope; outside one it commits at once. Writes nothing when the column exists.
void _add_col(std::string_view table, std::string_view column, std::string_view clause);

// The stored text, or nothing when the key is absent.
std::optional<std::string> get_setting(std::string_view key);
// The stored text, or the default when the key is absent (stored empty text stays empty).
std::string get_setting(std::string_view key, std::string_view default_value);
// Stores the value's text form under the key (insert or replace).
void set_setting(std::string_view key, const Value& value);

}  // namespace core
