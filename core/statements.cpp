/*
 * Builds the income statement, balance sheet and direct cash flow from each account's debit and
 * credit activity read through _activity_by_account, and for the cash flow from the journal lines
 * themselves. income_statement_from and _balance_sheet_from both walk the chart and turn each
 * account's activity into an amount signed by its normal side. They drop anything under half a
 * cent and sum the rest in Sum accumulators, rounding only the totals. The balance sheet reuses
 * the same activity pass for current earnings when it can. The cash flow picks one of three ways
 * to group each entry's non-cash lines by counter-account name, and NamedTotals then orders them
 * largest first.
 */
#include "core/statements.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "core/chart.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/db.h"
#include "core/ledger.h"
#include "core/monthly.h"
#include "core/numbers.h"
#include "core/sum.h"

namespace core {
namespace {

using ActivityMap = std::unordered_map<std::int64_t, Activity>;

// An account with no posted activity reads as zero debit and credit, so its caller's
// under-half-cent filter leaves it off.
Activity activity_of(const ActivityMap& m, std::int64_t id) {
    auto it = m.find(id);
    return it == m.end() ? Activity{} : it->second;
}

// The income statement over activity that has already been read.
IncomeStatement income_statement_from(const ActivityMap& activity) {
    IncomeStatement is;
    Sum income, expense;
    for (const Account& a : accounts(false, {INCOME, EXPENSE})) {
        Activity act = activity_of(activity, a.id);
        bool is_income = a.type == INCOME;
        // Income is credit-normal and expense debit-normal, so both come out positive in the usual
        // case; a contra balance shows as a negative line.
        double amount = is_income ? act.credit - act.debit : act.debit - act.credit;
        // Anything that would round to 0.00 is left off the statement and out of the totals.
        if (std::fabs(amount) <= 0.005) continue;
        (is_income ? is.income : is.expense).push_back({a.code, a.name, amount, a.subtype});
        (is_income ? income : expense) += amount;
    }
    is.total_income = round2(income.value());
    is.total_expense = round2(expense.value());
    // Net profit comes from the unrounded sums, not from the two rounded totals: income 10.004 and
    // expense 5.006 show as 10.00 and 5.01 but give a net profit of 5.00, not 4.99.
    Sum net = income;
    net += -expense.value();
    is.net_profit = round2(net.value());
    return is;
}

// Totals by counter-account name, in the order names were first met.
struct NamedTotals {
    std::vector<std::string> order;
    std::unordered_map<std::string, Sum> sums;
    void add(const std::string& name, double x) {
        // try_emplace inserts a zero Sum only for a new name, and only then is the name appended
        // to order; a repeated name just adds to its sum.
        auto [it, fresh] = sums.try_emplace(name);
        if (fresh) order.push_back(name);
        it->second += x;
    }
    std::vector<CashFlowLine> lines() const {
        // The pointers refer into order, which a const call cannot change, so they stay valid
        // while the lines are built.
        std::vector<std::pair<double, const std::string*>> totals;
        for (const auto& name : order) totals.emplace_back(sums.at(name).value(), &name);
        // A stable sort keeps names with equal totals in the order they were first added, which
        // each caller sets by the order it feeds rows in.
        std::stable_sort(totals.begin(), totals.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<CashFlowLine> out;
        // Totals are rounded only here, after sorting on the unrounded figures.
        for (const auto& [total, name] : totals) out.push_back({*name, round2(total)});
        return out;
    }
};

}  // namespace

IncomeStatement income_statement(std::string_view date_from, std::string_view date_to) {
    return income_statement_from(_activity_by_account(date_from, date_to));
}

double net_income(std::string_view date_from, std::string_view date_to) {
    // Empty bounds are widened to the widest ISO dates, so an entry dated before 0000-01-01 falls
    // outside even the all-books figure.
    return income_statement(date_from.empty() ? "0000-01-01" : date_from,
                            date_to.empty() ? "9999-12-31" : date_to)
        .net_profit;
}

BalanceSheet balance_sheet(std::string_view as_of) {
    // The second argument lets an empty as_of through, which then means today.
    require_iso_date(as_of, true);
    std::string date = as_of.empty() ? today() : std::string(as_of);
    return _balance_sheet_from(_activity_by_account("", date), date);
}

BalanceSheet _balance_sheet_from(const ActivityMap& activity, const std::string& date) {
    BalanceSheet bs;
    Sum assets, liabilities, equity;
    for (const Account& a : accounts(false, {ASSET, LIABILITY, EQUITY})) {
        Activity act = activity_of(activity, a.id);
        // Assets take debit minus credit, and liabilities and equity take credit minus debit, so a
        // normal balance is positive in every section.
        double balance = is_normal_debit(a.type) ? act.debit - act.credit : act.credit - act.debit;
        if (std::fabs(balance) <= 0.005) continue;
        StatementLine line{a.code, a.name, balance, a.subtype};
        if (a.type == ASSET) {
            bs.assets.push_back(std::move(line));
            assets += balance;
        } else if (a.type == LIABILITY) {
            bs.liabilities.push_back(std::move(line));
            liabilities += balance;
        } else {
            bs.equity.push_back(std::move(line));
            equity += balance;
        }
    }
    // Current earnings run from "0000-01-01"; the same pass serves unless some entry is dated below that.
    bool early_entries =
        q1("SELECT 1 FROM journal WHERE entry_date < '0000-01-01' AND voided = 0 LIMIT 1").has_value();
    double earnings = early_entries ? net_income("", date) : income_statement_from(activity).net_profit;
    // Current earnings is not held in any account, so it carries an em dash for its code and is
    // always added, even at zero.
    bs.equity.push_back({"\u2014", "Current earnings", earnings, "Equity"});
    equity += earnings;
    bs.total_assets = round2(assets.value());
    bs.total_liabilities = round2(liabilities.value());
    bs.total_equity = round2(equity.value());
    // The check uses the unrounded sums and reports the books as balancing while the gap stays
    // under half a unit.
    Sum diff = assets;
    diff += -liabilities.value();
    diff += -equity.value();
    bs.balances = std::fabs(diff.value()) < 0.5;
    return bs;
}

CashFlow cash_flow(std::string_view date_from, std::string_view date_to) {
    CashFlow cf;
    std::vector<Account> cash_accounts;
    // Only accounts flagged is_cash = 1 count as cash; with none, the statement comes back empty
    // with every figure at zero.
    for (const Account& a : accounts(false))
        if (a.is_cash == 1) cash_accounts.push_back(a);
    if (cash_accounts.empty()) return cf;

    Sum opening;
    // Without a start date the period runs from the start of the books, so opening cash stays
    // zero. Otherwise it is each cash account's balance at the end of the day before date_from.
    if (!date_from.empty()) {
        ActivityMap before = _activity_by_account("", _prev_day(date_from));
        for (const Account& a : cash_accounts) {
            Activity act = activity_of(before, a.id);
            opening += is_normal_debit(a.type) ? act.debit - act.credit : act.credit - act.debit;
        }
    }

    NamedTotals inflows, outflows;
    struct Counter {
        std::string name;
        double share;
    };
    // State for the row-by-row branch: the entry being read, its net change in cash, whether any
    // of its lines is a cash account, and its non-cash lines waiting for a side.
    std::int64_t current = -1;
    Sum movement;
    bool touches_cash = false;
    std::vector<Counter> counters;
    // Closes the entry being read, and an entry with no cash line adds nothing. A rise in cash
    // sends each counter line to inflows; a fall, or a net movement of exactly zero, sends it to
    // outflows, always as an absolute amount.
    auto settle = [&] {
        if (current < 0 || !touches_cash) {
            counters.clear();
            return;
        }
        NamedTotals& side = movement.value() > 0 ? inflows : outflows;
        for (const Counter& c : counters) side.add(c.name, std::fabs(c.share));
        counters.clear();
        movement = Sum();
        touches_cash = false;
    };
    if (_monthly_balances_used()) {
        // Names in alphabetical order, for equal totals.
        auto flows = _flow_sums(date_from, date_to);
        std::vector<Account> named = accounts(false);
        std::stable_sort(named.begin(), named.end(), [](const Account& a, const Account& b) { return a.name < b.name; });
        for (const Account& a : named)
            for (bool in : {true, false}) {
                auto it = flows.find({a.id, in});
                // A pair with no lines is skipped; one with lines is added even when its amount is
                // zero.
                if (it == flows.end() || it->second.lines == 0) continue;
                NamedTotals& side = in ? inflows : outflows;
                // Whole cents and the remainder below a cent are added separately, so the cents
                // stay exact in the sum.
                side.add(a.name, static_cast<double>(it->second.debit_cents) / 100);
                side.add(a.name, it->second.debit_rest.value());
            }
    } else if (on_server()) {
        // The server works out each entry's movement of cash beside its lines and adds the other lines by
        // counter-account and side itself (cents as integers, as the activity pass does): sending the
        // period's lines one by one would cost several times that. The lines are read within the span of
        // the period's entry ids (entries are mostly posted in date order). Names come in the order they
        // are first met, for equal totals.
        Params range;
        std::string in_range = _date_range_sql("entry_date", date_from, date_to, range);
        // A period with no entries yields a null min and max, and the lines query is then skipped,
        // leaving both sides empty.
        auto span = *q1("SELECT min(id), max(id) FROM journal WHERE voided = 0" + in_range, range);
        // The span ids go first because BETWEEN ? AND ? precedes the date range in the SQL;
        // _date_range_sql appends its own values after them.
        Params params{span[0], span[1]};
        in_range = _date_range_sql("j.entry_date", date_from, date_to, params);
        std::string share = "abs(t.credit - t.debit)";
        // The window sum gives each entry's cash movement. Non-cash lines contribute NULL, which
        // sum ignores, so an entry with no cash line gets a NULL movement and is dropped. Each
        // counter line's size is split into integer cents and a rest: 10.126 gives 1013 cents and
        // -0.004.
        if (!span[0].is_null())
            each("SELECT t.movement > 0, t.name, sum(round(" + share + " * 100)::bigint)::bigint, sum(" + share +
                     " - round(" + share + " * 100) / 100) FROM (SELECT j.id, j.entry_date, a.name, a.is_cash, "
                     "l.debit, l.credit, sum(CASE WHEN a.is_cash = 1 THEN l.debit - l.credit END) "
                     "OVER (PARTITION BY l.journal_id) AS movement FROM journal j "
                     "JOIN journal_lines l ON l.journal_id = j.id JOIN accounts a ON a.id = l.account_id "
                     "WHERE l.journal_id BETWEEN ? AND ? AND j.voided = 0" + in_range + ") AS t "
                     "WHERE t.movement IS NOT NULL AND t.is_cash IS DISTINCT FROM 1 GROUP BY 1, 2 "
                     "ORDER BY min(t.entry_date), min(t.id)",
                 params, [&](const Cursor& c) {
                     // A movement of exactly zero counts as an outflow here, as it does in settle.
                     NamedTotals& side = c.i64(0) ? inflows : outflows;
                     side.add(std::string(c.text(1)), static_cast<double>(c.i64(2)) / 100);
                     side.add(std::string(c.text(1)), c.num(3));
                 });
    } else {
        // Entries in date order (the date index gives it without a sort), each with all of its lines.
        Params params;
        // Ordering by date and entry id keeps every line of an entry together, so settle sees each
        // entry whole before the next begins.
        std::string sql =
            "SELECT l.journal_id, a.is_cash, a.name, l.debit, l.credit FROM journal j "
            "JOIN journal_lines l ON l.journal_id = j.id JOIN accounts a ON a.id = l.account_id "
            "WHERE j.voided = 0" +
            _date_range_sql("j.entry_date", date_from, date_to, params) + " ORDER BY j.entry_date, j.id";
        each(sql, params, [&](const Cursor& c) {
            std::int64_t jid = c.i64(0);
            // A new journal id closes the previous entry; the -1 start makes the first close do
            // nothing.
            if (jid != current) {
                settle();
                current = jid;
            }
            double debit = c.num(3), credit = c.num(4);
            // A cash sale of 100 debits cash, so movement becomes +100, and holds the Sales credit
            // as +100, giving Sales 100 in inflows. Paying rent of 50 gives movement -50 and Rent
            // 50 in outflows.
            if (c.i64(1) == 1) {
                movement += debit - credit;
                touches_cash = true;
            } else
                counters.push_back({std::string(c.text(2)), credit - debit});
        });
        // The last entry has no following row to close it.
        settle();
    }

    cf.inflows = inflows.lines();
    cf.outflows = outflows.lines();
    Sum net;
    // Net is built from the rounded lines, so it matches what the statement shows, and closing is
    // opening plus that net.
    for (const auto& l : cf.inflows) net += l.amount;
    for (const auto& l : cf.outflows) net += -l.amount;
    cf.net = round2(net.value());
    cf.opening = round2(opening.value());
    cf.closing = round2(opening.value() + cf.net);
    return cf;
}

}  // namespace core
