#pragma once
// Journal posting and the everyday recorders: money in and out, transfers, capital, drawings, loans and
// opening balances, each written as one balanced entry.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// One line of a posting request. Missing amounts count as 0; a missing account fails on the database's
// not-null rule.
struct PostingLine {
    std::optional<std::int64_t> account_id;
    std::optional<double> debit;
    std::optional<double> credit;
    std::string description;
    // The enterprise (crop, herd, line of the mill) an income or expense line belongs to; none: the whole farm.
    std::optional<std::int64_t> enterprise_id = {};
};

// Posts one balanced entry atomically (joining the caller's scope when one is open) and returns its id.
// Fails with "Entry is not balanced: debits %.2f ≠ credits %.2f" or "Entry has no amounts." and writes
// nothing. An entry dated in a closed period is refused as require_open_period says.
std::int64_t post_journal(std::string_view entry_date, std::string_view memo,
                          const std::vector<PostingLine>& lines, std::string_view reference = "",
                          std::string_view source = "Manual",
                          std::optional<std::int64_t> contact_id = std::nullopt,
                          std::string_view created_by = "");

// While one lives, the entries this thread posts leave their words out of the history's search index (and,
// on a file, their lines out of the monthly balances), and add() then indexes every entry posted since it
// began in one statement (and adds their months from one read of their lines), in the same scope. An import
// needs it: the search index writes out what it holds at every savepoint, and a savepoint per row made
// the index cost more than the rows themselves. Meanwhile a file's page cache holds 16 MB rather than
// SQLite's 2 MB, so that the pages the rows write are not read back from the file row after row; it goes
// back to the usual size (and frees what it held) at the end.
class EntryWordsLater {
  public:
    EntryWordsLater();
    ~EntryWordsLater();
    EntryWordsLater(const EntryWordsLater&) = delete;
    EntryWordsLater& operator=(const EntryWordsLater&) = delete;
    void add();

  private:
    std::int64_t after_ = 0;
    std::int64_t page_cache_ = 0;  // the file's page cache size before (PRAGMA cache_size)
    bool outer_ = false;
};

// Marks the entry voided; its lines stay but no longer count anywhere. An entry dated in a closed period
// is refused as require_open_period says.
void void_journal(std::int64_t journal_id);

// The enterprise a line on this account carries: the given one on an Income or Expense account, none on
// any other (cash, receivables, VAT, inventory and payables belong to the whole business).
std::optional<std::int64_t> _line_enterprise(std::int64_t account_id, std::optional<std::int64_t> enterprise_id);

struct FxResult {
    double amount;
    std::string memo;
    std::string currency;
    double rate;
};
// Converts a foreign-currency amount to the base currency (the `currency` setting) when a different
// currency is given; otherwise the amount, memo, base code and rate 1. A different currency without a
// rate, or at a rate of 1 or not above 0, is refused: "Enter the exchange rate: UGX for 1 USD."
FxResult _fx_to_base(double amount, const std::optional<std::string>& currency, std::optional<double> rate,
                     std::string_view memo);

std::int64_t record_income(std::string_view entry_date, double amount, std::int64_t income_account_id,
                           std::int64_t deposit_account_id, std::string_view memo = "",
                           std::optional<std::int64_t> contact_id = std::nullopt,
                           std::string_view created_by = "",
                           const std::optional<std::string>& currency = std::nullopt,
                           std::optional<double> rate = std::nullopt,
                           std::optional<std::int64_t> enterprise_id = std::nullopt);
std::int64_t record_expense(std::string_view entry_date, double amount, std::int64_t expense_account_id,
                            std::int64_t paid_from_account_id, std::string_view memo = "",
                            std::optional<std::int64_t> contact_id = std::nullopt,
                            std::string_view created_by = "",
                            const std::optional<std::string>& currency = std::nullopt,
                            std::optional<double> rate = std::nullopt,
                            std::optional<std::int64_t> enterprise_id = std::nullopt);
std::int64_t record_transfer(std::string_view entry_date, double amount, std::int64_t from_account_id,
                             std::int64_t to_account_id, std::string_view memo = "",
                             std::string_view created_by = "");
std::int64_t record_capital(std::string_view entry_date, double amount, std::int64_t deposit_account_id,
                            std::string_view memo = "Owner investment", std::string_view created_by = "");
std::int64_t record_drawings(std::string_view entry_date, double amount, std::int64_t paid_from_account_id,
                             std::string_view memo = "Owner drawings", std::string_view created_by = "");
std::int64_t record_loan(std::string_view entry_date, double amount, std::int64_t deposit_account_id,
                         std::string_view memo = "Loan received", std::string_view created_by = "");
// Against 3000 Owner's Capital, on the account's normal side.
std::int64_t record_opening_balance(std::int64_t account_id, double amount, std::string_view as_at);

}  // namespace core
