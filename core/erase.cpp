#include "core/erase.h"

#include <filesystem>
#include <set>

#include "core/clock.h"
#include "core/backups.h"
#include "core/db.h"
#include "core/files.h"
#include "core/text.h"
#include "core/users.h"

namespace fs = std::filesystem;

namespace core {
namespace {

constexpr const char* ACTIVITY_TABLES[] = {"journal_lines",  "journal",          "documents",   "efris_queue",
                                           "payroll",        "payroll_payments", "stock_moves", "production_batches",
                                           "audit_log",      "statement_rows",   "journal_text", "document_lines",
                                           "monthly_balances", "monthly_cash_flow"};
constexpr const char* MASTER_TABLES[] = {"contacts", "items", "employees", "assets", "recurring", "budgets",
                                         "statement_rules", "recipe_lines", "recipes", "enterprises", "enterprise_years", "employee_enterprises"};

// A free name for the safety copy. Two erases within one second would otherwise share a name, and the
// second copy (of books already erased) would replace the only copy of the data.
fs::path safety_copy_path() {
    std::string stamp = now();  // YYYY-MM-DDTHH:MM:SS
    std::string compact = stamp.substr(0, 4) + stamp.substr(5, 2) + stamp.substr(8, 2) + "-" + stamp.substr(11, 2) +
                          stamp.substr(14, 2) + stamp.substr(17, 2);
    fs::path dir = data_dir();
    fs::path path = dir / ("before-erase-" + compact + ".db");
    for (int n = 2; fs::exists(path); ++n) path = dir / strf("before-erase-%s-%d.db", compact.c_str(), n);
    return path;
}

// The copy appears whole or not at all (no half copy that looks like a backup), readable by its owner only.
void copy_books(const fs::path& to) {
    ReplacingFile copy(to, ReplacingFile::Target::Own, "The safety copy could not be made, so nothing was erased");
    copy.copy_from(db_path());
    copy.commit();
}

// Foreign keys off for the clearing (the tables refer to each other), and on again whatever happens.
class ForeignKeysOff {
public:
    ForeignKeysOff() { ex("PRAGMA foreign_keys = OFF"); }
    ~ForeignKeysOff() {
        try {
            ex("PRAGMA foreign_keys = ON");
        } catch (...) {
        }
    }
    ForeignKeysOff(const ForeignKeysOff&) = delete;
    ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;
};

}  // namespace

std::string erase_data(bool keep_masters, std::string_view username) {
    // The pragma that lifts the foreign keys is ignored inside a transaction.
    if (in_tx()) throw Error("The books cannot be erased in the middle of another change.");
    SoleUser alone;
    fs::path copy = safety_copy_path();
    commit();
    if (on_server()) {
        copy.replace_extension(".dump");
        try {
            _dump_server_books(copy.string());
        } catch (const Error& e) {
            std::error_code ec;
            fs::remove(copy, ec);
            throw Error(std::string("The safety copy could not be made, so nothing was erased: ") + e.what());
        }
    } else {
        copy_books(copy);
    }

    std::set<std::string> existing;
    for (const Row& r : q(on_server() ? "SELECT CAST(tablename AS text) FROM pg_tables "
                                        "WHERE schemaname = current_schema()"
                                      : "SELECT name FROM sqlite_master WHERE type = 'table'"))
        existing.insert(r[0].str());
    std::vector<std::string> tables(std::begin(ACTIVITY_TABLES), std::end(ACTIVITY_TABLES));
    if (!keep_masters) tables.insert(tables.end(), std::begin(MASTER_TABLES), std::end(MASTER_TABLES));
    if (on_server()) {
        // One statement empties the tables together, so their foreign keys hold throughout, and starts their
        // numbering again. No CASCADE: a table that still refers to an erased one stops the erase rather
        // than losing its rows unasked.
        std::string list;
        for (const std::string& t : tables)
            if (existing.count(t)) list += (list.empty() ? "" : ", ") + t;
        tx([&] { ex("TRUNCATE " + list + " RESTART IDENTITY"); });
    } else {
        ForeignKeysOff fk_off;
        tx([&] {
            for (const std::string& t : tables) {
                if (!existing.count(t)) continue;
                // Table names come from the fixed lists above, never from outside.
                ex("DELETE FROM " + t);
                if (existing.count("sqlite_sequence")) ex("DELETE FROM sqlite_sequence WHERE name = ?", {t});
            }
        });
    }
    if (keep_masters) {
        ex("UPDATE items SET qty = 0");
        ex("UPDATE assets SET accum_dep = 0, last_dep_period = NULL");
        ex("UPDATE recurring SET last_applied = NULL");
    }
    set_setting("next_invoice_no", "1");
    ex("UPDATE settings SET value = '1' WHERE key = 'next_quote_no'");
    log_audit(username, "Erased data", keep_masters ? "keep_masters=True" : "keep_masters=False");
    return copy.string();
}

}  // namespace core
