#include "core/search.h"

#include "core/csv.h"
#include "core/db.h"
#include "core/numbers.h"
#include "core/text.h"

namespace core {
namespace {

// The columns of a history row, as recent_journals gives them.
constexpr const char* ROW_COLUMNS =
    "SELECT j.id, j.entry_date, j.reference, j.memo, j.source, j.contact_id, j.created_at, j.created_by, "
    "j.voided, j.void_reason, j.voided_by, j.voided_at, j.currency, j.fx_rate, "
    "j.amount AS amount, "
    "c.name AS contact_name FROM journal j LEFT JOIN contacts c ON c.id = j.contact_id";

constexpr const char* HISTORY_ORDER = " ORDER BY j.entry_date DESC, j.id DESC";

// "%", "_" and the escape character itself stand for themselves in the pattern.
std::string like_pattern(std::string_view text) {
    std::string out = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out + "%";
}

std::size_t utf8_length(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// A set of entry ids that a filter's condition stands for, as a subquery with its values.
struct IdSet {
    std::string select;
    Params params;
};

// The sets of entries that the account and the typed text leave; each part of a set reads an index.
std::vector<IdSet> id_sets(const JournalFilter& f) {
    std::vector<IdSet> sets;
    if (f.account_id)
        sets.push_back({"SELECT journal_id FROM journal_lines WHERE account_id = ?", {*f.account_id}});
    const std::string text = trim(f.text);
    if (text.empty()) return sets;
    IdSet found;
    auto part = [&](const std::string& select) {
        found.select += (found.select.empty() ? "" : " UNION ALL ") + select;
    };
    const std::string pattern = like_pattern(text);
    if (utf8_length(text) >= 3 && !on_server()) {
        // The words index finds any three or more characters, as typed, inside a memo or reference. A server
        // has no such index: there the memo and the reference are read with LIKE, which it takes as ILIKE.
        std::string phrase = "\"";
        for (char c : text) phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
        part("SELECT rowid FROM journal_text WHERE journal_text MATCH ?");
        found.params.emplace_back(phrase + "\"");
    } else {
        part("SELECT id FROM journal WHERE memo LIKE ? ESCAPE '\\' OR reference LIKE ? ESCAPE '\\'");
        found.params.insert(found.params.end(), {pattern, pattern});
    }
    // Contacts and accounts are few: their ids are found first.
    auto ids_of = [&](const char* select, const Params& values) {
        std::string ids;
        for (const Row& r : q(select, values)) {
            ids += ids.empty() ? "?" : ", ?";
            found.params.push_back(r[size_t(0)]);
        }
        return ids;
    };
    if (std::string ids = ids_of("SELECT id FROM contacts WHERE name LIKE ? ESCAPE '\\'", {pattern}); !ids.empty())
        part("SELECT id FROM journal WHERE contact_id IN (" + ids + ")");
    if (std::string ids = ids_of("SELECT id FROM accounts WHERE name LIKE ? ESCAPE '\\' OR code = ?", {pattern, text});
        !ids.empty())
        part("SELECT journal_id FROM journal_lines WHERE account_id IN (" + ids + ")");
    // An amount matches what the history shows: the entry's total to the cent.
    if (auto amount = parse_amount(text)) {
        part("SELECT id FROM journal WHERE amount BETWEEN ? AND ?");
        found.params.emplace_back(round2(*amount) - 0.005);
        found.params.emplace_back(round2(*amount) + 0.005);
    }
    sets.push_back(std::move(found));
    return sets;
}

// Sets this large fill a page within the first few thousand entries by date: a page walks the dates and
// looks each entry up in the sets, rather than sorting every entry found.
constexpr int DENSE_SET = 5000;

bool dense(const IdSet& set) {
    return _amt("SELECT count(*) FROM (" + set.select + " LIMIT " + std::to_string(DENSE_SET) + ") AS s",
                set.params) >= DENSE_SET;
}

// " WHERE ..." for the filter (alias j for the entry), its values added to params. With walk_dates, the
// sets are only looked up (the unary plus keeps SQLite from reading the entries through them).
std::string where_sql(const JournalFilter& f, Params& params, bool walk_dates = false) {
    std::string sql = " WHERE 1 = 1";
    if (!f.with_void) sql += " AND j.voided = 0";
    sql += _date_range_sql("j.entry_date", f.date_from, f.date_to, params);
    if (!f.source.empty()) {
        sql += " AND j.source = ?";
        params.emplace_back(f.source);
    }
    for (IdSet& set : id_sets(f)) {
        sql += std::string(walk_dates ? " AND +j.id IN (" : " AND j.id IN (") + set.select + ")";
        params.insert(params.end(), set.params.begin(), set.params.end());
    }
    return sql;
}

// Whether a page of the filter is best read by walking the dates: when every set it narrows by is dense.
bool walk_dates(const JournalFilter& f) {
    const std::vector<IdSet> sets = id_sets(f);
    if (sets.empty()) return false;
    for (const IdSet& set : sets)
        if (!dense(set)) return false;
    return true;
}

RecentJournal to_history_row(const Row& r) {
    RecentJournal e;
    static_cast<JournalEntry&>(e) = _journal_entry(r);
    e.amount = r["amount"].num();
    e.contact_name = r["contact_name"].opt_str();
    return e;
}

}  // namespace

std::vector<RecentJournal> find_journals(const JournalFilter& filter, int offset, int limit) {
    Params params;
    std::string sql =
        std::string(ROW_COLUMNS) + where_sql(filter, params, walk_dates(filter)) + HISTORY_ORDER + " LIMIT ? OFFSET ?";
    params.emplace_back(limit);
    params.emplace_back(offset);
    std::vector<RecentJournal> out;
    for (const Row& r : q(sql, params)) out.push_back(to_history_row(r));
    return out;
}

JournalTotals journal_totals(const JournalFilter& filter) {
    Params params;
    const std::string where = where_sql(filter, params);
    JournalTotals t;
    if (auto r = q1("SELECT count(*), count(CASE WHEN j.voided <> 0 THEN 1 END), "
                    "nsum(CASE WHEN j.voided = 0 THEN j.amount END) "
                    "FROM journal j" + where, params)) {
        t.count = (*r)[size_t(0)].i64();
        t.void_count = (*r)[size_t(1)].i64();
        t.total = (*r)[size_t(2)].num();
    }
    return t;
}

std::vector<std::string> journal_sources() {
    std::vector<std::string> out;
    // One step through the source index per tag, not a pass over the journal.
    for (const Row& r : q("WITH RECURSIVE s(tag) AS (SELECT min(source) FROM journal WHERE source > '' "
                          "UNION ALL SELECT (SELECT min(source) FROM journal WHERE source > s.tag) FROM s "
                          "WHERE s.tag IS NOT NULL) SELECT tag FROM s WHERE tag IS NOT NULL"))
        out.push_back(r[size_t(0)].str());
    return out;
}

std::string export_journals_csv(const std::string& path, const JournalFilter& filter) {
    Params params;
    const std::string sql = std::string(ROW_COLUMNS) + where_sql(filter, params) + HISTORY_ORDER;
    return export_csv_rows(path, {"date", "description", "type", "ref", "amount"}, [&](const CsvRowWriter& write) {
        std::vector<Value> cells(5);
        each(sql, params, [&](const Cursor& c) {
            std::string memo(c.text(3));
            // A void entry reads as the list shows it, so the file never passes it off as standing.
            if (c.i64(8) != 0)
                memo = (c.is_null(9) ? std::string("VOID") : "VOID: " + std::string(c.text(9))) + " — " + memo;
            cells[0] = std::string(c.text(1));
            cells[1] = memo;
            cells[2] = std::string(c.text(4));
            cells[3] = std::string(c.text(2));
            cells[4] = round2(c.num(14));
            write(cells);
        });
    });
}

}  // namespace core
