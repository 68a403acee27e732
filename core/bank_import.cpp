#include "core/bank_import.h"

#include "core/error.h"

namespace core {

ImportedStatement import_statement_rows(std::int64_t, const StatementRead&) { throw Error("Not built yet."); }
BalanceCheck check_statement_balance(std::int64_t, std::string_view, double) { throw Error("Not built yet."); }
std::optional<RowProposal> propose_row_entry(std::string_view) { return std::nullopt; }
std::vector<std::int64_t> post_statement_rows(std::int64_t, const std::vector<RowEntry>&, std::string_view) {
    throw Error("Not built yet.");
}

}  // namespace core
