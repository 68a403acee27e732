/*
 * Lists an account's open posting lines and ticks them, either by hand or from a statement file.
 * The open lines become candidates carrying a signed amount and a parsed date. The import reads
 * the file first, then takes one candidate for each row and marks it, all inside one transaction.
 */
#include "core/reconcile.h"

#include "core/csv.h"
#include "core/dates.h"
#include "core/db.h"
#include "core/ledger.h"
#include "core/numbers.h"
#include "core/statement_match.h"

namespace core {

std::vector<OpenLine> unreconciled_lines(std::int64_t account_id, std::string_view date_to) {
    // The account id comes first because it fills the first placeholder; the date range appends
    // its own values after it, in the order of its placeholders.
    Params params{account_id};
    // Older book files may hold an empty text for "not reconciled"; a server's column holds numbers only.
    const char* open = on_server() ? "COALESCE(l.reconciled, 0) = 0"
                                   : "(l.reconciled IS NULL OR l.reconciled IN (0, ''))";
    std::string sql =
        "SELECT l.id, j.entry_date, j.memo, l.debit, l.credit FROM journal_lines l "
        "JOIN journal j ON j.id = l.journal_id "
        "WHERE l.account_id = ? AND j.voided = 0 AND " +
        std::string(open) + _date_range_sql("j.entry_date", "", date_to, params) + " ORDER BY j.entry_date, l.id";
    std::vector<OpenLine> out;
    for (const Row& r : q(sql, params))
        out.push_back(OpenLine{r[0].i64(), r[1].str(), r[2].opt_str(), r[3].num(), r[4].num()});
    return out;
}

std::vector<Candidate> _open_line_candidates(std::int64_t account_id) {
    std::vector<Candidate> lines;
    for (const OpenLine& l : unreconciled_lines(account_id))
        lines.push_back({l.line_id, l.debit - l.credit, parse_iso_date(l.entry_date)});
    return lines;
}

void mark_reconciled(const std::vector<std::int64_t>& line_ids, bool on) {
    tx([&] {
        for (std::int64_t id : line_ids)
            ex("UPDATE journal_lines SET reconciled = ? WHERE id = ?", {on ? 1 : 0, id});
    });
}

StatementImport import_bank_statement(std::int64_t account_id, const std::string& path) {
    std::vector<StatementRow> rows;
    std::optional<CsvColumns> cols;
    bool has_amount = false;
    _read_csv(path, [&](std::vector<std::string>& record) {
        // The first record is the header, which only names the columns.
        if (!cols) {
            cols.emplace(record);
            has_amount = cols->find("amount").has_value();
            return;
        }
        // The amount starts at 0 and stays there when the file has no amount column.
        StatementRow row{cols->cell(record, "date"), cols->cell(record, "description"), 0.0};
        if (has_amount) {
            auto amount = parse_amount(cols->cell(record, "amount"));
            // A record whose amount cannot be read is dropped, so statement_rows does not count
            // it.
            if (!amount) return;
            row.amount = *amount;
        }
        rows.push_back(std::move(row));
    });

    // The candidates are the lines open before the transaction starts.
    Candidates candidates(_open_line_candidates(account_id));

    StatementImport result;
    result.statement_rows = static_cast<int>(rows.size());
    // The ticks of one statement commit together: an interrupted import ticks nothing, and importing the
    // statement again matches every row once.
    tx([&] {
        for (const StatementRow& row : rows) {
            auto line = candidates.take(row.amount, parse_iso_date(row.date));
            if (!line) {
                result.unmatched.push_back(row);
                continue;
            }
            ex("UPDATE journal_lines SET reconciled = 1 WHERE id = ?", {*line});
            ++result.matched;
        }
    });
    return result;
}

}  // namespace core
