#pragma once
// The three statements: income statement, balance sheet and a direct cash flow. Flat: one line per
// account in code order, with the account's subtype carried on each line.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/ledger.h"

namespace core {

struct StatementLine {
    std::string code, name;
    double amount = 0;  // unrounded
    std::optional<std::string> subtype;
};

struct IncomeStatement {
    std::vector<StatementLine> income, expense;
    double total_income = 0, total_expense = 0, net_profit = 0;  // rounded to 2 decimals
};

struct BalanceSheet {
    std::vector<StatementLine> assets, liabilities, equity;  // equity ends with "Current earnings"
    double total_assets = 0, total_liabilities = 0, total_equity = 0;
    bool balances = false;  // assets = liabilities + equity within 0.5
};

struct CashFlowLine {
    std::string name;  // the counter-account's name
    double amount = 0;
};

struct CashFlow {
    std::vector<CashFlowLine> inflows, outflows;  // largest first
    double net = 0, opening = 0, closing = 0;
};

IncomeStatement income_statement(std::string_view date_from = "", std::string_view date_to = "");
// Net profit over the period; an empty bound means all of the books on that side.
double net_income(std::string_view date_from = "", std::string_view date_to = "");
// At the end of the day as_of (today when empty).
BalanceSheet balance_sheet(std::string_view as_of = "");
// The same from the activity of every account up to the end of `date` (`_activity_by_account("", date)`),
// for a caller that needs that pass for other figures too.
BalanceSheet _balance_sheet_from(const std::unordered_map<std::int64_t, Activity>& activity,
                                 const std::string& date);
CashFlow cash_flow(std::string_view date_from = "", std::string_view date_to = "");

}  // namespace core
