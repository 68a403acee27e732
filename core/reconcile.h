#pragma once
// Bank reconciliation: the posting lines of a cash, bank or mobile-money account that are not yet
// ticked off against the institution's statement, ticking them by hand, and importing a statement file
// that ticks the lines it matches by itself.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// A posting line not yet reconciled. Its signed amount, seen from the account, is debit - credit.
struct OpenLine {
    std::int64_t line_id = 0;
    std::string entry_date;
    std::optional<std::string> memo;  // the entry's memo
    double debit = 0, credit = 0;
};

// One record of a bank statement file: amount positive for money in, negative for money out.
struct StatementRow {
    std::string date, desc;
    double amount = 0;
};

struct StatementImport {
    int statement_rows = 0;               // records read (those whose amount could not be read left out)
    int matched = 0;                      // rows matched to a line, which is now reconciled
    std::vector<StatementRow> unmatched;  // in file order
};

// The account's open lines of entries that are not voided, by entry date (then in posting order); only
// those dated on or before date_to when it is given.
std::vector<OpenLine> unreconciled_lines(std::int64_t account_id, std::string_view date_to = "");

// Sets (or with on false clears) the reconciled flag of each line, all in one commit: a failure part-way
// changes none.
void mark_reconciled(const std::vector<std::int64_t>& line_ids, bool on = true);

// Reads a statement file (columns date, description, amount) and matches each row, in file order, to
// the first open line of the account, in entry date order, whose signed amount is within 0.01 of the
// row's and whose date is at most 5 days away (dates that are not ISO dates match any date). Each line
// matches one row at most, and is marked reconciled. A record whose amount cannot be read is left out;
// a file with no amount column reads every amount as 0. A file that cannot be read fails before any
// line is marked; the marks commit together, so a failure part-way marks none.
StatementImport import_bank_statement(std::int64_t account_id, const std::string& path);

}  // namespace core
