#pragma once
// Bank and mobile-money statements as banks and providers write them: CSV files with their own columns,
// lines of account details above the header, local dates and amounts; and OFX files. Reading a file
// changes nothing in the books.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// Where each field of a statement row is read. A column is named by its header text as the file has it
// (found again without regard to case and surrounding blanks); empty when the file has no such column.
// Either `amount` (one signed amount) or `money_in` and `money_out` (two columns, each read as a size)
// is set. `direction` names a column whose words give the direction of an unsigned amount (a type such
// as "Cash In" / "Payment", or "CR" / "DR").
struct StatementMapping {
    std::string preset;     // "MTN Mobile Money", "Airtel Money", or empty for a mapping of the user's own
    char separator = ',';   // ',', ';' or '\t'
    int header_row = 0;     // the header's record, counting from 0; the records above it are skipped
    std::string date, description, reference;
    std::string amount;
    std::string money_in, money_out;
    std::string direction;
    std::string fee, tax, balance;
    bool day_first = true;  // 05/07/2026 is 5 July
};

// The mapping as a JSON object, and back; a text that is not such an object fails with a message.
std::string statement_mapping_json(const StatementMapping& mapping);
StatementMapping statement_mapping_from_json(std::string_view json);

// The ready-made mappings, by name: "MTN Mobile Money" and "Airtel Money".
std::vector<StatementMapping> statement_presets();

// The mapping last used for an account, and keeping it (in the book) for the next time.
std::optional<StatementMapping> saved_statement_mapping(std::int64_t account_id);
void save_statement_mapping(std::int64_t account_id, const StatementMapping& mapping);

// A statement row as read.
struct BankRow {
    int line = 0;                        // its record in the file, counting from 1 (the header included)
    std::string date;                    // ISO
    std::string description, reference;  // reference: the transaction ID when the file has one
    double amount = 0;                   // signed, money in positive; without the fee and the tax
    double fee = 0, tax = 0;             // charged on top, as sizes (never negative)
    std::optional<double> balance;       // the running balance after the row, when the file has one
};

// The account's movement for the row: the amount less what was charged on top.
inline double bank_row_movement(const BankRow& r) { return r.amount - r.fee - r.tax; }

// A record that could not be read, and why ("The date \"31/02/2026\" cannot be read.").
struct BadRow {
    int line = 0;
    std::string text;  // the record as it stands, its cells joined by the separator
    std::string reason;
};

// What choosing a file shows before anything is imported.
struct StatementPreview {
    std::string format;    // "CSV" or "OFX"
    std::string encoding;  // as found: "UTF-8", "UTF-16", "Latin-1", or what the file declares
    bool own_format = false;  // the header is exactly date, description, amount: the simple import applies
    std::vector<std::vector<std::string>> records;  // the first records (at most 60), in UTF-8
    StatementMapping mapping;  // guessed: a preset when the header is one, else from the header's words
};

// Reads the start of a statement file. A file that cannot be read at all fails with a message.
StatementPreview preview_statement(const std::string& path);

// Guesses the header row and the columns of CSV records from the header's words.
StatementMapping guess_statement_mapping(const std::vector<std::vector<std::string>>& records, char separator);

// The saved mapping made to fit a file: with the file's separator and its header row found again, when
// that row holds every column the mapping names (by header text); nothing otherwise, and for OFX.
std::optional<StatementMapping> fit_statement_mapping(const StatementMapping& saved,
                                                     const StatementPreview& preview);

struct StatementRead {
    std::vector<BankRow> rows;  // in file order
    std::vector<BadRow> bad;    // in file order; never silently dropped
    // False when some date of the date column reads only day first (a day over 12): the choice of order
    // is then not the user's to make.
    bool order_ambiguous = true;
    // The statement's closing balance and its date, when the file gives balances (or OFX a ledger balance).
    std::optional<double> closing_balance;
    std::string closing_date;
};

// Reads the whole file with the mapping (OFX files read their own fields and ignore it). A file that
// cannot be read, or a mapping that names no date or no amount column, fails with a message.
StatementRead read_statement(const std::string& path, const StatementMapping& mapping);

// The dates and amounts that statements write: 05/07/2026 (day first unless day_first is false),
// 5/7/26, 2026-07-05, 05-Jul-2026, 5 July 2026, with or without a time; "UGX 1,250,000", -500,
// (500), "1,000 CR" (plus), "1,000 DR" (minus).
std::optional<std::string> parse_statement_date(std::string_view text, bool day_first = true);
std::optional<double> parse_statement_amount(std::string_view text);

}  // namespace core
