#pragma once
// The read side of the ledger: account activity and balances, the trial balance, the general ledger,
// recent entries and the detail of one entry. Nothing is cached: every call reads the book file.
// Date bounds are ISO dates compared as text, inclusive; an empty bound is not applied.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/chart.h"
#include "core/db.h"

namespace core {

struct Activity {
    double debit = 0;   // sum of the debits
    double credit = 0;  // sum of the credits
};

struct TrialBalanceRow {
    std::string code, name, type;
    double debit = 0, credit = 0;
};
struct TrialBalance {
    std::vector<TrialBalanceRow> rows;
    double total_debit = 0, total_credit = 0;  // rounded to 2 decimals
};

struct LedgerRow {
    std::string date;
    std::optional<std::string> memo;
    std::string ref, source;
    double debit = 0, credit = 0;
    double balance = 0;  // running balance after this line, rounded to 2 decimals
};
struct LedgerListing {
    Account account;
    double opening = 0;
    std::vector<LedgerRow> rows;
    double closing = 0;
};

struct JournalEntry {
    std::int64_t id = 0;
    std::string entry_date, reference;
    std::optional<std::string> memo;
    std::string source;
    std::optional<std::int64_t> contact_id;
    std::string created_at, created_by;
    int voided = 0;
    // Who voided the entry, when and why; nothing for an entry that is not void (or one voided before
    // reasons were kept).
    std::optional<std::string> void_reason, voided_by, voided_at;
    std::optional<std::string> currency;
    double fx_rate = 1;
};
struct RecentJournal : JournalEntry {
    double amount = 0;  // the sum of the entry's debits
    std::optional<std::string> contact_name;
};
struct JournalDetailLine {
    std::int64_t id = 0, journal_id = 0, account_id = 0;
    double debit = 0, credit = 0;
    std::optional<std::string> description;
    int reconciled = 0;
    std::string code, name;
    std::string type;                           // the account's
    std::optional<std::int64_t> enterprise_id;  // none: the whole farm
    std::string enterprise;                     // its name; empty for none
};
struct JournalDetail {
    std::optional<JournalEntry> entry;  // nothing when no entry has that id
    std::vector<JournalDetailLine> lines;
};

// The first column of a one-row query as a real; 0.0 for no row or a null.
double _amt(std::string_view sql, const Params& params = {});
// A journal row (SELECT * FROM journal) as an entry.
JournalEntry _journal_entry(const Row& r);

Activity account_activity(std::int64_t account_id, std::string_view date_from = "", std::string_view date_to = "");
// The balance in the account's normal direction up to as_of (all of the books when empty).
double account_balance(std::int64_t account_id, std::string_view as_of = "");
TrialBalance trial_balance(std::string_view as_of = "");
LedgerListing general_ledger(std::int64_t account_id, std::string_view date_from = "", std::string_view date_to = "");
// The newest entries, newest first; voided ones too when asked (the transaction history shows them,
// marked, so a void is never a disappearance).
std::vector<RecentJournal> recent_journals(int limit = 50, bool with_void = false);
JournalDetail journal_detail(std::int64_t journal_id);
// The start of the financial year: the stored setting, else 1 January of this year.
std::string fy_start();

// " AND <column> >= ? AND <column> <= ?" for the bounds that are given, with their values added to params.
// Leaving absent bounds out of the SQL (rather than "? = '' OR ...") lets SQLite use the date index.
std::string _date_range_sql(std::string_view column, std::string_view date_from, std::string_view date_to,
                            Params& params);

// " FROM ... WHERE ..." over the posting lines (alias l) of one account in entries (alias j) that are not
// voided and lie within the bounds, with its values added to params. With a start date, the account's
// lines within the span of the period's entry ids are read when they are fewer than the period's entries,
// and otherwise the period is read entry by entry through the date index, so a month costs a month however
// long the books; with none, the account's own lines are read.
std::string _account_lines_sql(std::int64_t account_id, std::string_view date_from, std::string_view date_to,
                               Params& params);

// " FROM ... WHERE ..." over the posting lines (alias l) of entries (alias j) that are not voided and lie
// within the bounds, read the way _activity_by_account reads them, for other passes over a period's lines.
std::string _lines_in_range(std::string_view date_from, std::string_view date_to, Params& params);

// Activity of every account with posting lines in the range, in one pass over the books.
std::unordered_map<std::int64_t, Activity> _activity_by_account(std::string_view date_from = "",
                                                                std::string_view date_to = "");

}  // namespace core
