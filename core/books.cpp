#include "core/books.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "core/chart.h"
#include "core/clock.h"
#include "core/db.h"
#include "core/files.h"
#include "core/monthly.h"
#include "core/savepoint.h"
#include "core/tax.h"
#include "core/text.h"
#include "core/users.h"

namespace fs = std::filesystem;

namespace core {
namespace {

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
CREATE TABLE IF NOT EXISTS production_batches (
    id INTEGER PRIMARY KEY, batch_date TEXT NOT NULL, note TEXT, recipe_id INTEGER, total_cost REAL DEFAULT 0,
    created_at TEXT);
CREATE TABLE IF NOT EXISTS recipes (
    id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL, main_item_id INTEGER, created_at TEXT);
CREATE TABLE IF NOT EXISTS recipe_lines (
    id INTEGER PRIMARY KEY, recipe_id INTEGER NOT NULL REFERENCES recipes(id), role TEXT NOT NULL,
    item_id INTEGER, per_unit REAL, share REAL);
CREATE TABLE IF NOT EXISTS assets (
    id INTEGER PRIMARY KEY, name TEXT NOT NULL, acquired TEXT, cost REAL, life_years REAL DEFAULT 5,
    salvage REAL DEFAULT 0, accum_dep REAL DEFAULT 0, last_dep_period TEXT, active INTEGER DEFAULT 1);
CREATE TABLE IF NOT EXISTS statement_mappings (account_id INTEGER PRIMARY KEY, mapping TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS statement_rules (
    id INTEGER PRIMARY KEY, pattern TEXT UNIQUE NOT NULL, kind TEXT, account_id INTEGER, contact_id INTEGER,
    used_at TEXT);
CREATE TABLE IF NOT EXISTS statement_rows (
    id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL, row_date TEXT NOT NULL, amount REAL NOT NULL,
    reference TEXT, description TEXT, line_id INTEGER, imported_at TEXT);
CREATE TABLE IF NOT EXISTS payroll_payments (
    id INTEGER PRIMARY KEY, payroll_id INTEGER NOT NULL, kind TEXT NOT NULL, amount REAL NOT NULL,
    journal_id INTEGER NOT NULL, paid_on TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS document_lines (
    id INTEGER PRIMARY KEY, document_id INTEGER NOT NULL REFERENCES documents(id), line_no INTEGER NOT NULL,
    item_id INTEGER, account_id INTEGER, description TEXT, qty REAL NOT NULL, unit_price REAL NOT NULL,
    vat_code TEXT NOT NULL, net REAL NOT NULL, vat REAL NOT NULL, cost REAL DEFAULT 0);
CREATE TABLE IF NOT EXISTS enterprises (
    id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL, kind TEXT NOT NULL, unit TEXT, active INTEGER DEFAULT 1);
CREATE TABLE IF NOT EXISTS enterprise_years (
    enterprise_id INTEGER NOT NULL, year TEXT NOT NULL, budget REAL, quantity REAL,
    PRIMARY KEY(enterprise_id, year));
CREATE TABLE IF NOT EXISTS employee_enterprises (
    employee_id INTEGER NOT NULL, enterprise_id INTEGER NOT NULL, share REAL NOT NULL,
    PRIMARY KEY(employee_id, enterprise_id));
CREATE TABLE IF NOT EXISTS monthly_balances (
    account_id INTEGER NOT NULL, month TEXT NOT NULL, enterprise_id INTEGER NOT NULL, kind INTEGER NOT NULL,
    slot INTEGER NOT NULL DEFAULT 0, debit_cents INTEGER NOT NULL, credit_cents INTEGER NOT NULL,
    debit_rest REAL NOT NULL, credit_rest REAL NOT NULL, lines INTEGER NOT NULL,
    PRIMARY KEY(account_id, month, enterprise_id, kind, slot));
CREATE TABLE IF NOT EXISTS monthly_cash_flow (
    month TEXT NOT NULL, account_id INTEGER NOT NULL, inflow INTEGER NOT NULL, slot INTEGER NOT NULL DEFAULT 0,
    cents INTEGER NOT NULL, rest REAL NOT NULL, lines INTEGER NOT NULL,
    PRIMARY KEY(month, account_id, inflow, slot));
CREATE INDEX IF NOT EXISTS ix_lines_journal ON journal_lines(journal_id);
CREATE INDEX IF NOT EXISTS ix_lines_account ON journal_lines(account_id);
CREATE INDEX IF NOT EXISTS ix_journal_date ON journal(entry_date);
CREATE INDEX IF NOT EXISTS ix_lines_account_entry ON journal_lines(account_id, journal_id, debit, credit);
CREATE INDEX IF NOT EXISTS ix_journal_voided ON journal(id) WHERE voided IS NOT 0;
CREATE INDEX IF NOT EXISTS ix_journal_source ON journal(source, entry_date);
CREATE INDEX IF NOT EXISTS ix_lines_entry_debit ON journal_lines(journal_id, id, debit);
CREATE INDEX IF NOT EXISTS ix_statement_rows ON statement_rows(account_id, row_date, amount);
CREATE INDEX IF NOT EXISTS ix_payroll_payments ON payroll_payments(payroll_id, kind);
CREATE VIRTUAL TABLE IF NOT EXISTS journal_text USING fts5(memo, reference, tokenize = 'trigram');
CREATE INDEX IF NOT EXISTS ix_journal_contact ON journal(contact_id) WHERE contact_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS ix_document_lines ON document_lines(document_id, line_no);
)SQL";

// Kept out of the table script: an older book gains the column first, and then the totals of its entries.
constexpr const char* ENTRY_AMOUNT_INDEX = "CREATE INDEX IF NOT EXISTS ix_journal_amount ON journal(amount)";
// The words of every entry, for the history's search: an older book gains those of its entries, and so
// does a book that an older version of the program wrote entries into (entries only ever follow).
constexpr const char* ENTRY_TEXT_FILL =
    "INSERT INTO journal_text(rowid, memo, reference) SELECT id, memo, reference FROM journal "
    "WHERE id > coalesce((SELECT rowid FROM journal_text ORDER BY rowid DESC LIMIT 1), 0)";
// Shares written before they carried their place keep the order they were written in.
constexpr const char* SHARE_ORDER_FILL = "UPDATE employee_enterprises SET line_no = rowid WHERE line_no IS NULL";
constexpr const char* ENTRY_AMOUNT_FILL =
    "UPDATE journal SET amount = (SELECT round(total(debit), 2) FROM journal_lines WHERE journal_id = journal.id) "
    "WHERE amount IS NULL";

// The columns that later versions added, in the order they were added: an older book gains them at its
// next start, and a backup of an older book is checked as it will be once it has them.
struct AddedColumn {
    const char* table;
    const char* column;
    const char* clause;
};
constexpr AddedColumn ADDED_COLUMNS[] = {
    {"journal", "currency", "TEXT"},
    {"journal", "fx_rate", "REAL DEFAULT 1"},
    {"journal_lines", "reconciled", "INTEGER DEFAULT 0"},
    {"journal", "void_reason", "TEXT"},
    {"journal", "voided_by", "TEXT"},
    {"journal", "voided_at", "TEXT"},
    // The document a payment, refund or credit entry is for; older payments name it only in their memo.
    {"journal", "document_id", "INTEGER"},
    // What credit and debit notes took off an invoice or bill, kept apart from what was paid in money.
    {"documents", "credited", "REAL DEFAULT 0"},
    // A credit or debit note's invoice or bill.
    {"documents", "ref_doc_id", "INTEGER"},
    // When a fixed asset left the business and what it fetched.
    {"assets", "disposed_on", "TEXT"},
    {"assets", "proceeds", "REAL"},
    // A credit note is queued for fiscalisation beside invoices, naming the invoice it corrects.
    {"efris_queue", "kind", "TEXT DEFAULT 'Invoice'"},
    {"efris_queue", "original_doc_id", "INTEGER"},
    {"efris_queue", "original_no", "TEXT"},
    // The entry's total (its debits), written with its lines, so the history finds an amount by index.
    {"journal", "amount", "REAL"},
    // A production batch's moves name their batch and carry their value to the cent.
    {"stock_moves", "batch_id", "INTEGER"},
    {"stock_moves", "value", "REAL"},
    // The invoice, bill or credit note a stock move belongs to.
    {"stock_moves", "document_id", "INTEGER"},
    // The enterprise an income or expense line, a document line or a standing item belongs to.
    {"journal_lines", "enterprise_id", "INTEGER"},
    {"document_lines", "enterprise_id", "INTEGER"},
    {"assets", "enterprise_id", "INTEGER"},
    {"recurring", "enterprise_id", "INTEGER"},
    // The place of a staff member's share in the order the shares were given (a server keeps no row order).
    {"employee_enterprises", "line_no", "INTEGER"},
};

// The book itself refuses a second invoice, or a second quotation, under one number (an empty number is
// no number). Kept out of the table script: books of earlier versions, when two programs numbered at
// once, may already hold such a pair, and those must still open; they go on without the index.
constexpr const char* DOCUMENT_NUMBER_INDEX =
    "CREATE UNIQUE INDEX IF NOT EXISTS ux_documents_number ON documents(doctype, number) "
    "WHERE doctype IN ('Invoice', 'Quote') AND number <> ''";

// SQLite's functions that the engine's statements use, given to a server under the same names and with the
// same answers: total() is 0.0 over no rows and counts true as 1, round(x, n) rounds halves away from zero.
constexpr const char* SERVER_FUNCTIONS = R"SQL(
CREATE OR REPLACE FUNCTION instr(a text, b text) RETURNS bigint LANGUAGE sql IMMUTABLE PARALLEL SAFE
    AS 'SELECT strpos(a, b)::bigint';
CREATE OR REPLACE FUNCTION round(x double precision, n integer) RETURNS double precision LANGUAGE sql
    IMMUTABLE PARALLEL SAFE AS 'SELECT round(x::numeric, n)::double precision';
CREATE OR REPLACE FUNCTION tavelo_total_bool(s double precision, x boolean) RETURNS double precision
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS 'SELECT s + CASE WHEN x THEN 1 ELSE 0 END';
CREATE OR REPLACE AGGREGATE total(double precision) (SFUNC = float8pl, STYPE = double precision, INITCOND = '0');
CREATE OR REPLACE AGGREGATE total(boolean) (SFUNC = tavelo_total_bool, STYPE = double precision, INITCOND = '0');
)SQL";

// A killed restore or export leaves its half-made file; one that has sat this long is no one's work.
constexpr std::chrono::seconds LEFTOVER_AGE{300};

// Refuses the file before anything is written to it.
void refuse_foreign_code() {
    Rows found = q(FOREIGN_CODE_SQL);
    if (found.empty()) return;
    std::string path = db_path();
    close_db();
    throw Error(strf("The book file \"%s\" holds a %s (\"%s\") that this program did not create, so it was not "
                     "opened. Use a copy of the books from a backup.",
                     path.c_str(), found[0][0].str().c_str(), found[0][1].str().c_str()));
}

// Books made by earlier versions were readable by everyone on the machine; they become the owner's alone.
void make_book_private() {
    struct stat st {};
    std::string path = db_path();
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077))
        ::chmod(path.c_str(), st.st_mode & 0700);
}

void remove_leftovers() {
    fs::path book = fs::absolute(fs::path(db_path()));
    std::string name = book.filename().string();
    remove_leftover_temps(book.parent_path(), {name, name + ".before-restore"}, LEFTOVER_AGE);
    // A backup is written under a temporary name and renamed once complete: a power cut during one
    // leaves that half copy, as large as the books.
    remove_leftover_temps(book.parent_path() / BACKUPS_FOLDER, {}, LEFTOVER_AGE);
}

// The second backup folder is named in the books, so it is cleared once they can be read.
void remove_second_folder_leftovers() {
    std::string second = get_setting(BACKUP_SECOND_FOLDER_KEY, "");
    if (!second.empty() && fs::path(second).is_absolute()) remove_leftover_temps(second, {}, LEFTOVER_AGE);
}

}  // namespace

namespace {

// Everything a book must have, made where it is missing: tables, first data, later columns and indexes.
// Without `seed`, the first data of a new book is left out (books copied from elsewhere bring their own).
void prepare_tables(bool server, bool seed = true) {
    if (server) {
        // Two programs starting on new books at once would both create the tables. Clerks starting together
        // wait their turn here (a preparation takes a fraction of a second) rather than be told the books are
        // busy after the statements' usual wait.
        q1("SELECT set_config('lock_timeout', '30s', true)");
        q1("SELECT pg_advisory_xact_lock(7411001)");
        _exec_script(SERVER_FUNCTIONS);
    }
    _exec_script(TABLE_SCRIPT);
    if (seed && !q1("SELECT 1 FROM accounts LIMIT 1")) seed_chart_of_accounts();
    if (seed && !q1("SELECT 1 FROM users LIMIT 1")) {
        ex("INSERT INTO users(username, full_name, password_hash, role, active) VALUES(?, ?, ?, ?, 1)",
           {"admin", "Administrator", hash_pw(initial_admin_password()), "Admin"});
    }
    if (seed && !q1("SELECT 1 FROM taxes LIMIT 1")) seed_taxes();
    if (seed && !get_setting("fy_start")) {
        set_setting("fy_start", strf("%d-01-01", current_year()));
        set_setting("currency", "UGX");
        set_setting("invoice_prefix", "INV-");
        set_setting("next_invoice_no", "1");
    }
    for (const AddedColumn& c : ADDED_COLUMNS) _add_col(c.table, c.column, c.clause);
    _exec_script(ENTRY_AMOUNT_INDEX);
    ex(ENTRY_AMOUNT_FILL);
    // A file's date index ends in the row id and hands out the newest entries in order; a server's needs
    // the id spelt out, or it sorts the whole of the last day's entries for the first page.
    if (server) _exec_script("CREATE INDEX IF NOT EXISTS ix_journal_date_id ON journal(entry_date, id)");
    // A server searches the entries' own columns; only the file keeps a separate index of their words.
    if (!server) {
        ex(ENTRY_TEXT_FILL);
        ex(SHARE_ORDER_FILL);
    }
    try {
        savepoint([] { _exec_script(DOCUMENT_NUMBER_INDEX); });
    } catch (const TransactionLost&) {
        throw;
    } catch (const Error&) {
        // Numbers already taken twice: the books open without the index (see above).
    }
    if (seed && !account_by_code("1590")) add_account("1590", "Accumulated Depreciation", ASSET, "Fixed Asset", false);
    // A book from before the monthly balances gains them from its lines, in this same commit.
    if (!q1("SELECT 1 FROM monthly_balances LIMIT 1") && q1("SELECT 1 FROM journal WHERE voided = 0 LIMIT 1"))
        _rebuild_monthly_balances();
}

// The newest month's balances against its lines at every start: a program of an older version, or a hand
// that changed the file, is found out where it most likely wrote.
void check_newest_month() {
    if (auto found = _check_monthly_balances(false)) log_audit("", "Monthly balances rebuilt", *found);
}

}  // namespace

void init_db() {
    connect();
    if (on_server()) {
        tx([] { prepare_tables(true); });
        check_newest_month();
        return;
    }
    refuse_foreign_code();
    make_book_private();
    remove_leftovers();
    // A new book is made in one commit: a kill on the first start leaves an empty file or a whole book.
    tx([] { prepare_tables(false); });
    check_newest_month();
    remove_second_folder_leftovers();
}

void _prepare_empty_books() {
    connect();
    tx([] { prepare_tables(on_server(), false); });
}

std::string set_demo(bool on) {
    _use_demo_file(on);
    init_db();
    return db_path();
}

namespace {

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, SqliteCloser>;

Db memory_db() {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) throw Error("The table script could not be read.");
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    return db;
}

// The text column of every row of a query that takes at most one value; nothing when it fails.
std::optional<std::vector<std::string>> texts(sqlite3* db, const char* sql, const char* value = nullptr) {
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return std::nullopt;
    if (value) sqlite3_bind_text(stmt, 1, value, -1, SQLITE_TRANSIENT);
    int step;
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
        auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        out.emplace_back(t ? t : "");
    }
    sqlite3_finalize(stmt);
    if (step != SQLITE_DONE) return std::nullopt;
    return out;
}

// What the book start's migrations do to a table: the columns it lacks are added.
bool add_missing_columns(sqlite3* db, const std::string& table) {
    for (const AddedColumn& c : ADDED_COLUMNS) {
        if (upper(table) != upper(c.table)) continue;
        auto has = texts(db, "SELECT name FROM pragma_table_info(?)", c.table);
        if (!has) return false;
        if (std::find(has->begin(), has->end(), c.column) != has->end()) continue;
        std::string sql = strf("ALTER TABLE %s ADD COLUMN %s %s", c.table, c.column, c.clause);
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    }
    return true;
}

// A definition with its blanks evened out, so that only what it says is compared.
std::string normalised(std::string_view sql) {
    std::string out;
    bool blank = false;
    for (char c : sql) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            blank = true;
            continue;
        }
        bool tight = c == '(' || c == ')' || c == ',';
        if (blank && !out.empty() && !tight && out.back() != '(' && out.back() != ',') out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// The definitions of everything that the program makes in a book, by name in capitals (SQLite matches
// names in any capitals): tables and indexes.
struct Definition {
    std::string type, table, sql;
};
std::map<std::string, Definition> book_definitions() {
    Db db = memory_db();
    if (sqlite3_exec(db.get(), TABLE_SCRIPT, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db.get(), DOCUMENT_NUMBER_INDEX, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw Error("The table script could not be read.");
    for (const AddedColumn& c : ADDED_COLUMNS)
        if (!add_missing_columns(db.get(), c.table)) throw Error("The table script could not be read.");
    if (sqlite3_exec(db.get(), ENTRY_AMOUNT_INDEX, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw Error("The table script could not be read.");
    std::map<std::string, Definition> out;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE sql IS NOT NULL", -1,
                       &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        auto col = [&](int i) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i))); };
        out[upper(col(1))] = {col(0), col(2), normalised(col(3))};
    }
    sqlite3_finalize(stmt);
    return out;
}

// A table of a file from elsewhere as the book start would leave it: its definition made in a database of
// its own, the missing columns added. Nothing when the definition is not one plain table.
std::optional<std::string> migrated_definition(const std::string& table, const std::string& sql) {
    Db db = memory_db();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &stmt, &tail) != SQLITE_OK || !stmt) return std::nullopt;
    bool one = tail && std::string_view(tail).find_first_not_of(" \t\r\n;") == std::string_view::npos;
    int rc = one ? sqlite3_step(stmt) : SQLITE_ERROR;
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE || !add_missing_columns(db.get(), table)) return std::nullopt;
    auto made = texts(db.get(), "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?", table.c_str());
    if (!made || made->size() != 1) return std::nullopt;
    return normalised(made->front());
}

}  // namespace

std::vector<std::pair<std::string, std::vector<std::string>>> _book_tables() {
    // The script itself, run on an empty database in memory, says what it makes.
    Db db = memory_db();
    sqlite3* raw = db.get();
    if (sqlite3_exec(raw, TABLE_SCRIPT, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw Error("The table script could not be read.");
    std::vector<std::pair<std::string, std::vector<std::string>>> tables;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(raw,
                       "SELECT m.name, c.name FROM sqlite_master m, pragma_table_info(m.name) c "
                       "WHERE m.type = 'table' ORDER BY m.rowid, c.cid",
                       -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::string table = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        if (tables.empty() || tables.back().first != table) tables.push_back({table, {}});
        tables.back().second.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
    }
    sqlite3_finalize(stmt);
    return tables;
}

void _check_book_file(const std::string& path, std::string_view subject) {
    const std::string what(subject);
    {
        std::ifstream in(path, std::ios::binary);
        char header[16] = {};
        in.read(header, sizeof header);
        if (!in || std::memcmp(header, "SQLite format 3", 16) != 0)
            throw Error((what + " is not a book database.") + BOOKS_KEPT);
    }
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) throw Error((what + " is not a book database.") + BOOKS_KEPT);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_exec(raw, "PRAGMA cell_size_check = ON; PRAGMA mmap_size = 0", nullptr, nullptr, nullptr);

    auto rows = [&](const char* sql) { return texts(raw, sql); };
    auto check = rows("PRAGMA integrity_check");
    if (!check) throw Error((what + " is not a book database.") + BOOKS_KEPT);
    if (check->size() != 1 || (*check)[0] != "ok")
        throw Error((what + " is damaged (its integrity check failed).") + BOOKS_KEPT);
    auto tables = rows("SELECT name FROM sqlite_schema WHERE type = 'table'");
    if (!tables) throw Error((what + " is not a book database.") + BOOKS_KEPT);
    for (const char* needed : {"settings", "accounts", "journal", "journal_lines"})
        if (std::find(tables->begin(), tables->end(), needed) == tables->end())
            throw Error((what + " does not hold books (no table \"") + needed + "\")." +
                        BOOKS_KEPT);
    // Books of another shape would fail on every screen; a table missing from an older file is made at
    // the next start, and extra columns do no harm.
    for (const auto& [table, columns] : _book_tables()) {
        if (std::find(tables->begin(), tables->end(), table) == tables->end()) continue;
        std::vector<std::string> has;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(raw, "SELECT name FROM pragma_table_info(?)", -1, &stmt, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(stmt) == SQLITE_ROW)
                has.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
        sqlite3_finalize(stmt);
        for (const std::string& column : columns)
            if (std::find(has.begin(), has.end(), column) == has.end())
                throw Error(what + " is not books of this program (table \"" + table +
                            "\" has no column \"" + column + "\")." + BOOKS_KEPT);
    }
    // Beyond the columns, every table and index must be defined as this program defines it (once the
    // start's migrations have run): a constraint or a conflict clause of another's making would change
    // what a posting does, such as a unique account that silently replaces the lines before it.
    const std::map<std::string, Definition> ours = book_definitions();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(raw,
                           "SELECT type, name, tbl_name, sql FROM sqlite_schema "
                           "WHERE type IN ('table', 'index') AND sql IS NOT NULL",
                           -1, &stmt, nullptr) != SQLITE_OK)
        throw Error((what + " is not a book database.") + BOOKS_KEPT);
    std::optional<std::string> foreign;
    int step = SQLITE_DONE;
    while (!foreign && (step = sqlite3_step(stmt)) == SQLITE_ROW) {
        auto col = [&](int i) {
            auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            return std::string(t ? t : "");
        };
        const std::string type = col(0), name = col(1), table = col(2), sql = col(3);
        auto known = ours.find(upper(table));
        if (known == ours.end() || known->second.type != "table") continue;  // not a table of the books
        if (type == "table") {
            if (migrated_definition(name, sql) != known->second.sql) foreign = "table \"" + name + "\"";
        } else {
            auto index = ours.find(upper(name));
            if (index == ours.end() || index->second.type != "index" || index->second.sql != normalised(sql))
                foreign = "index \"" + name + "\"";
        }
    }
    sqlite3_finalize(stmt);
    if (!foreign && step != SQLITE_DONE) throw Error((what + " is not a book database.") + BOOKS_KEPT);
    if (foreign)
        throw Error(what + " is not books of this program (its " + *foreign +
                    " is not defined as this program defines it)." + BOOKS_KEPT);
    // Nothing in a restored file may run as code when the books are used.
    auto code = rows("SELECT type || ' \"' || name || '\"' FROM sqlite_schema WHERE type IN ('trigger', 'view')");
    if (!code) throw Error((what + " is not a book database.") + BOOKS_KEPT);
    if (!code->empty())
        throw Error(what + " holds a " + code->front() + " that this program did not create." +
                    BOOKS_KEPT);
}


void _replace_books(ReplacingFile& incoming) {
    if (in_tx()) throw Error(std::string("Finish the work in progress before restoring.") + BOOKS_KEPT);
    fs::path books = db_path();
    close_db();
    // A journal left beside the books belongs to the file being replaced; SQLite would play it back
    // into the restored one.
    std::error_code ec;
    for (const char* side : {"-journal", "-wal"})
        if (fs::exists(books.string() + side, ec))
            throw Error(std::string("The books are in use by another program; close it and try again.") + BOOKS_KEPT);
    if (fs::exists(books, ec)) {
        ReplacingFile copy(books.string() + ".before-restore", ReplacingFile::Target::Own,
                           "Cannot keep a copy of the books");
        copy.copy_from(books);
        copy.commit();
    }
    incoming.commit();
}

}  // namespace core
