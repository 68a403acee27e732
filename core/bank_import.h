#pragma once
// Importing a statement read by the statement reader into an account: rows already imported are skipped,
// the rest are matched to the account's open lines and ticked, and the rows left over can be turned
// into entries of their own, with what the user chose for a description remembered for next time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/statement_reader.h"

namespace core {

// The statement's closing balance against the account's reconciled balance on that date.
struct BalanceCheck {
    std::string date;
    double statement = 0, books = 0;
    bool reconciled = false;  // within half a cent
};

struct ImportedStatement {
    int rows = 0;        // rows read
    int matched = 0;     // rows matched to an open line, which is now reconciled
    int duplicates = 0;  // rows imported or matched before: skipped
    std::vector<BankRow> unmatched;  // in file order
    std::optional<BalanceCheck> balance;
};

// Skips the rows already imported into the account (same date and amount, and the same transaction ID,
// or the same description when the row has none; as many times as they were imported), matches the others
// as the simple import does (the account's movement within 0.01, the date within 5 days) and ticks the
// lines matched, recording the matched rows as imported. All in one commit: a failure ticks nothing.
ImportedStatement import_statement_rows(std::int64_t account_id, const StatementRead& read);

// The account's balance of reconciled lines up to and including the date, against the statement's.
BalanceCheck check_statement_balance(std::int64_t account_id, std::string_view date, double statement_balance);

// What a row becomes: "Money in", "Money out" or "Transfer" (to or from another cash account).
struct RowEntry {
    BankRow row;
    std::string kind;
    std::int64_t account_id = 0;  // the category, or the other cash account of a transfer
    std::optional<std::int64_t> contact_id;
};

// What the user chose before for a description like this one; nothing when nothing fits.
struct RowProposal {
    std::string kind;
    std::int64_t account_id = 0;
    std::optional<std::int64_t> contact_id;
};
std::optional<RowProposal> propose_row_entry(std::string_view description);
// The same for many descriptions at once, in their order; the choices are read once for all of them.
std::vector<std::optional<RowProposal>> propose_row_entries(const std::vector<std::string>& descriptions);

// Posts each row as an entry of the statement's account (the fee to "Bank Charges & Interest", the tax to
// the mobile-money tax expense account), ticks the statement account's line of each, records the rows as
// imported and remembers each choice for its description. All in one commit. Returns the entries' ids.
std::vector<std::int64_t> post_statement_rows(std::int64_t account_id, const std::vector<RowEntry>& rows,
                                              std::string_view user);

}  // namespace core
