#pragma once
// The dashboard's six figures and the financial ratios that owners and lenders read.
#include <string>
#include <string_view>
#include <vector>

#include "core/enterprises.h"

namespace core {

struct DashboardFigures {
    double cash = 0;                          // active cash accounts, today
    double income = 0, expense = 0, profit = 0;  // financial year to date, rounded
    double receivable = 0, payable = 0;       // ledger balances of 1100 and 2000, today
    std::vector<GrossMargin> margins;         // each enterprise's, year to date; none without enterprises
};

struct RatioRow {
    std::string name, value, note;  // value is the display text
};

DashboardFigures dashboard();
// Seven rows, always in the same order; flows over the period, positions at date_to.
std::vector<RatioRow> financial_ratios(std::string_view date_from, std::string_view date_to);

}  // namespace core
