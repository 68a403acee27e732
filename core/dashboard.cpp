/*
 * Builds the dashboard figures and the financial ratios from the books. Each starts from one pass
 * of per-account activity up to a day (_activity_by_account), from which both the cash in the
 * active cash accounts and single account balances are read. Flows come from income_statement and
 * positions from a balance sheet. financial_ratios turns every value into display text, with "n/a"
 * where a ratio's denominator is zero.
 */
#include "core/dashboard.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <unordered_map>

#include "core/chart.h"
#include "core/clock.h"
#include "core/ledger.h"
#include "core/numbers.h"
#include "core/statements.h"
#include "core/sum.h"
#include "core/text.h"

namespace core {
namespace {

// The balance on the account's normal side: debit minus credit for a normal-debit type, credit
// minus debit otherwise, and 0 for an account with no activity. An asset with debits of 700 and
// credits of 200 gives 500.
double normal_balance(const Account& a, const std::unordered_map<std::int64_t, Activity>& activity) {
    auto it = activity.find(a.id);
    if (it == activity.end()) return 0;
    return is_normal_debit(a.type) ? it->second.debit - it->second.credit
                                   : it->second.credit - it->second.debit;
}

// Cash in the active cash accounts, from activity up to the day in question.
double active_cash(const std::unordered_map<std::int64_t, Activity>& activity) {
    // Adds through Sum, the compensated sum that SQL's nsum also uses, so many small balances add
    // up to the same figure a database total gives.
    Sum cash;
    for (const Account& a : accounts(true))
        if (a.is_cash == 1) cash += normal_balance(a, activity);
    return cash.value();
}

double current_part(const std::vector<StatementLine>& lines) {
    Sum s;
    // A line counts as current only when its subtype contains "Current" (case matters); a line
    // without a subtype counts as not current.
    for (const auto& l : lines)
        if (l.subtype.value_or("").find("Current") != std::string::npos) s += l.amount;
    return s.value();
}

// The format is chosen in order: a note with '%' gives one decimal and a percent sign ("Expense
// ratio" 12.345 gives "12.3%"), then a name holding "ratio" or "equity" in any case gives two
// decimals ("Current ratio" 1.6667 gives "1.67"), and anything else is money.
std::string display(const std::string& name, const std::string& note, std::optional<double> value) {
    if (!value) return "n/a";
    if (note.find('%') != std::string::npos) return strf("%.1f%%", *value);
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower.find("ratio") != std::string::npos || lower.find("equity") != std::string::npos)
        return strf("%.2f", *value);
    return money(*value);
}

// A zero denominator gives nothing, which display shows as "n/a". A scale of 100 gives a
// percentage: 25 / 200 * 100 = 12.5.
std::optional<double> ratio(double numerator, double denominator, double scale = 1) {
    if (denominator == 0) return std::nullopt;
    return numerator / denominator * scale;
}

}  // namespace

DashboardFigures dashboard() {
    std::string day = today();
    // Both accounts are looked up before any figure is read, and _required_account is called for
    // one that is missing.
    auto receivable = account_by_code("1100"), payable = account_by_code("2000");
    if (!receivable) _required_account("1100");
    if (!payable) _required_account("2000");
    // One pass up to today gives the cash and both ledger balances.
    auto to_date = _activity_by_account("", day);
    DashboardFigures d;
    d.cash = active_cash(to_date);
    // Flows run from the start of the financial year to today, while cash and the two ledger
    // balances are positions at today.
    IncomeStatement is = income_statement(fy_start(), day);
    d.income = is.total_income;
    d.expense = is.total_expense;
    d.profit = is.net_profit;
    d.receivable = normal_balance(*receivable, to_date);
    d.payable = normal_balance(*payable, to_date);
    // Margins stay empty unless the books have enterprises.
    if (have_enterprises()) d.margins = gross_margins(fy_start(), day);
    return d;
}

std::vector<RatioRow> financial_ratios(std::string_view date_from, std::string_view date_to) {
    // One pass up to the end of the period gives both the balance sheet and the cash (with no end, the
    // balance sheet is at today while the cash takes every entry, so each makes its own).
    auto to_date = _activity_by_account("", date_to);
    BalanceSheet bs =
        date_to.empty() ? balance_sheet("") : _balance_sheet_from(to_date, std::string(date_to));
    IncomeStatement is = income_statement(date_from, date_to);
    double current_assets = current_part(bs.assets), current_liabilities = current_part(bs.liabilities);
    double cash = active_cash(to_date);

    // The order of this table is the order of the seven rows returned.
    struct Ratio {
        const char *name, *note;
        std::optional<double> value;
    } rows[] = {
        {"Current ratio", "Current assets \u00f7 current liabilities (\u22651.5 is healthy)",
         ratio(current_assets, current_liabilities)},
        {"Working capital", "Current assets \u2212 current liabilities",
         current_assets - current_liabilities},
        {"Net profit margin", "Net profit as % of income", ratio(is.net_profit, is.total_income, 100)},
        {"Expense ratio", "Expenses as % of income", ratio(is.total_expense, is.total_income, 100)},
        {"Debt-to-equity", "Total liabilities \u00f7 equity (lower is safer)",
         ratio(bs.total_liabilities, bs.total_equity)},
        {"Cash on hand", "Cash + bank + mobile money today", cash},
        {"Return on assets", "Net profit as % of total assets", ratio(is.net_profit, bs.total_assets, 100)},
    };
    std::vector<RatioRow> out;
    for (const Ratio& r : rows) out.push_back({r.name, display(r.name, r.note, r.value), r.note});
    return out;
}

}  // namespace core
