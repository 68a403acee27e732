#pragma once
// Every report of a period worked out twice: from the monthly balances (as the program does) and from
// every posting line (as it did before them), which must agree to the cent.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "core/monthly.h"

namespace testsupport {

// A report's figures as text, each amount to the cent, so that one comparison shows every difference.
struct Figures {
    std::vector<std::string> items;
    void add(const std::string& what, double amount) { items.push_back(what + " " + core::strf("%.2f", amount)); }
    void lines(const std::string& what, const std::vector<core::StatementLine>& lines) {
        for (const auto& l : lines) add(what + " " + l.code, l.amount);
    }
    void flows(const std::string& what, std::vector<core::CashFlowLine> lines) {
        // The order of lines with equal totals is the report's own choice.
        std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
            return std::pair(-a.amount, a.name) < std::pair(-b.amount, b.name);
        });
        for (const auto& l : lines) add(what + " " + l.name, l.amount);
    }
};

inline Figures period_figures(const std::string& from, const std::string& to, std::int64_t ledger_account) {
    Figures f;
    auto grouped = core::_activity_by_account(from, to);
    for (const core::Account& a : core::accounts(false)) {
        core::Activity one = core::account_activity(a.id, from, to);
        f.add("activity debit " + a.code, one.debit);
        f.add("activity credit " + a.code, one.credit);
        auto it = grouped.find(a.id);
        f.add("grouped " + a.code + (it == grouped.end() ? " none" : " debit"), it == grouped.end() ? 0 : it->second.debit);
        f.add("grouped credit " + a.code, it == grouped.end() ? 0 : it->second.credit);
    }
    core::IncomeStatement is = core::income_statement(from, to);
    f.lines("income", is.income);
    f.lines("expense", is.expense);
    f.add("net profit", is.net_profit);
    core::CashFlow cf = core::cash_flow(from, to);
    f.flows("in", cf.inflows);
    f.flows("out", cf.outflows);
    f.add("cash opening", cf.opening);
    f.add("cash net", cf.net);
    f.add("cash closing", cf.closing);
    core::VatReturn vat = core::vat_return(from, to);
    f.add("output VAT", vat.output_vat);
    f.add("input VAT", vat.input_vat);
    core::IncomeStatementByEnterprise by = core::income_statement_by_enterprise(from, to);
    for (size_t i = 0; i < by.columns.size(); ++i) {
        f.add("enterprise income " + by.columns[i].name, by.total_income[i]);
        f.add("enterprise expense " + by.columns[i].name, by.total_expense[i]);
    }
    for (const auto& t : core::applicable_taxes(from, to)) f.add("tax " + t.name, t.amount);
    core::LedgerListing gl = core::general_ledger(ledger_account, from, to);
    f.add("ledger opening", gl.opening);
    f.add("ledger closing", gl.closing);
    f.add("ledger rows", static_cast<double>(gl.rows.size()));
    return f;
}

inline Figures date_figures(const std::string& as_of) {
    Figures f;
    core::TrialBalance tb = core::trial_balance(as_of);
    for (const auto& r : tb.rows) f.add("trial " + r.code, r.debit - r.credit);
    f.add("trial debit", tb.total_debit);
    core::BalanceSheet bs = core::balance_sheet(as_of);
    f.lines("assets", bs.assets);
    f.lines("liabilities", bs.liabilities);
    f.lines("equity", bs.equity);
    return f;
}

// Runs `figures` from every line and from the monthly balances, and expects the same to the cent.
template <typename F>
void expect_both_ways(const std::string& what, F figures) {
    SCOPED_TRACE(what);
    core::_use_monthly_balances(false);
    Figures lines = figures();
    core::_use_monthly_balances(true);
    Figures months = figures();
    EXPECT_EQ(months.items, lines.items);
    EXPECT_FALSE(lines.items.empty());
}

}  // namespace testsupport
