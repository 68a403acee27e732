#pragma once
// CSV files in the common spreadsheet dialect: the export writer, the general journal export, and the
// imports of a chart of accounts and of a transaction history. The bank statement reader of the
// reconciliation builds on the same reader.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/value.h"

namespace core {

// Files to import are read whole; anything larger is refused before a byte of it is used. A history of
// 10,000 transactions takes about half a megabyte.
inline constexpr std::size_t MAX_IMPORT_BYTES = 20 * 1024 * 1024;

// Writes the header and the rows to `path` (created or replaced) and returns `path`: UTF-8 without a
// byte-order mark, CR LF after every row, a cell quoted only when it holds a comma, a double quote or a
// line break. Text is written as it is, nothing as an empty cell, integers in decimal and reals in
// their shortest form (500000.0). The file is written beside the target and moved over it when
// complete, so a failure leaves any earlier file as it was; the failure carries the system's reason.
std::string export_csv(const std::string& path, const std::vector<std::string>& header,
                       const std::vector<std::vector<Value>>& rows);

// The same file as export_csv with the rows handed over one at a time: `rows` calls `write` once per row,
// in order, so a long list is never held in memory whole. Returns `path`.
using CsvRowWriter = std::function<void(const std::vector<Value>& row)>;
std::string export_csv_rows(const std::string& path, const std::vector<std::string>& header,
                            const std::function<void(const CsvRowWriter& write)>& rows);

// Every posting line of the entries that are not voided, by entry date, entry and line: date, memo,
// source, ref, account_code, account, debit, credit. Returns `path`.
std::string export_journal_csv(const std::string& path);

// Adds the accounts of a chart of accounts file (code, name, type, subtype) and returns how many were
// added. Records with no code or name, a type other than the five (compared without regard to case), or
// a code that the chart or an earlier record already has are left out without notice. The accounts are
// added all at once: a failure adds none.
int import_accounts_csv(const std::string& path);

// Posts a transaction history file (date, kind, amount, account_code, cash_code, memo) as money in and
// money out, and returns the number posted and the row numbers skipped, in file order (the first record
// after the header is row 2; blank lines are not counted). A record is skipped when its date is not a
// real ISO date, its kind is neither income nor expense, its amount is not a number above 0, an account
// code is unknown, an `enterprise` given (optional column, matched by name, case aside; empty: the whole
// farm) is not one of the books' enterprises, or its posting fails; the others are posted all the same, committed together at the
// end. A failure that ends the import (the file cannot be read, the database fails) posts nothing.
// `reasons`, when given, receives why each skipped row was skipped, in the same order: the posting's own
// refusal (a row dated in a closed period: "The books are closed up to ...") or that the row is not valid.
std::pair<int, std::vector<int>> import_transactions_csv(const std::string& path,
                                                         std::vector<std::string>* reasons = nullptr);

// The reading and writing machinery, shared with the bank statement import.

// The bytes of a file to import, refused with a message when it cannot be read or is over
// MAX_IMPORT_BYTES (reading stops one byte past the limit, so an endless device is refused too).
std::string _read_import_file(const std::string& path);

// Reads a CSV file to import: a byte-order mark is dropped, any line ends, quoted cells may hold
// commas, doubled quotes and line breaks. Calls `on_record` with the cells of every record in order,
// the header first; wholly empty lines are left out. The whole file is checked before the first call:
// a file that cannot be read, is over MAX_IMPORT_BYTES, is not UTF-8, or has a quoted cell that is
// never closed or is followed by other text (which the reader would take as swallowing the lines after
// it) fails with a message saying so, and no record is handed on.
void _read_csv(const std::string& path,
               const std::function<void(std::vector<std::string>& cells)>& on_record);

// The header of a file being imported: columns are found by their exact names.
class CsvColumns {
  public:
    explicit CsvColumns(const std::vector<std::string>& header) : header_(header) {}
    // The position of the column, or nothing when the header lacks it. A name written twice means the
    // later column, as spreadsheet readers that build a record per row take it.
    std::optional<std::size_t> find(std::string_view name) const;
    // The cell of that column trimmed of white space (Unicode blanks included); empty when the header
    // lacks the column or the record is too short to reach it.
    std::string cell(const std::vector<std::string>& record, std::string_view name) const;

  private:
    std::vector<std::string> header_;
};

// White space of any kind trimmed from both ends of UTF-8 text: ASCII blanks and the Unicode spaces
// that spreadsheets write (no-break space and its kin).
std::string _trim_cell(std::string_view s);

}  // namespace core
