/*
 * Keeps the farm's enterprises, the percentage shares that spread a staff member's cost over them,
 * and the enterprise tags on the income and expense lines of journal entries. It also builds an
 * income statement with one column per enterprise, and gross margins with yearly budgets and
 * quantities on top of it. Every function that writes first calls require_corrector, then
 * validates, then does its reads and writes inside one tx, so a failure part way leaves nothing
 * changed. Updates compare old and new values through a ChangeList and return without writing or
 * auditing when nothing differs. The income statement reads either the monthly balances or the
 * journal lines themselves, whichever _monthly_balances_used selects.
 */
#include "core/enterprises.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <unordered_map>

#include "core/changes.h"
#include "core/chart.h"
#include "core/db.h"
#include "core/error.h"
#include "core/ledger.h"
#include "core/monthly.h"
#include "core/numbers.h"
#include "core/periods.h"
#include "core/sum.h"
#include "core/text.h"

namespace core {
namespace {

// The refusal message shared by the functions that add, change or budget enterprises.
constexpr const char* VIEWER_REFUSAL = "A Viewer cannot change enterprises.";

// Expects the columns id, name, kind, unit, active in that order; a NULL unit becomes an empty
// string, the reverse of unit_value.
Enterprise enterprise_from(const Row& r) {
    return {r[0].i64(), r[1].str(), r[2].str(), r[3].is_null() ? "" : r[3].str(), static_cast<int>(r[4].i64())};
}

// Gives nullopt when no row has the id; enterprise_or_fail below turns that into an Error.
std::optional<Enterprise> enterprise_by_id(std::int64_t id) {
    auto r = q1("SELECT id, name, kind, unit, active FROM enterprises WHERE id = ?", {id});
    if (!r) return std::nullopt;
    return enterprise_from(*r);
}

Enterprise enterprise_or_fail(std::int64_t id) {
    auto e = enterprise_by_id(id);
    if (!e) throw Error("Enterprise not found.");
    return *e;
}

// The name trimmed and free (other than for the enterprise itself), the kind one of the list.
std::string checked_name(std::string_view name_in, std::int64_t own_id) {
    // A name that is empty or only spaces is refused before the database is asked; add_enterprise
    // passes 0 as own_id, so the duplicate check then sees all rows with a nonzero id.
    std::string name = trim(name_in);
    if (name.empty()) throw Error("Enter a name.");
    // Told apart without regard to case: "Maize" and "maize" would be one crop to anyone reading a report.
    if (q1("SELECT 1 FROM enterprises WHERE lower(name) = lower(?) AND id <> ?", {name, own_id}))
        throw Error("That enterprise already exists.");
    return name;
}

// The kind must equal one of ENTERPRISE_KINDS exactly, case included; "crop" is refused where
// "Crop" passes.
void check_kind(std::string_view kind) {
    if (std::find_if(std::begin(ENTERPRISE_KINDS), std::end(ENTERPRISE_KINDS),
                     [&](const char* k) { return kind == k; }) == std::end(ENTERPRISE_KINDS))
        throw Error("Choose a kind: Crop, Livestock, Processing, Trading or Other.");
}

// An empty unit is stored as NULL rather than as an empty string.
Value unit_value(const std::string& unit) {
    return unit.empty() ? Value() : Value(unit);
}

// Audit text for a share list, such as "Maize 60%, Beans 40%"; an empty list reads as WHOLE_FARM,
// and an enterprise that cannot be found shows its id. The same shares in the same order always
// give the same text, which set_employee_enterprises relies on.
std::string shares_text(const std::vector<EnterpriseShare>& shares) {
    if (shares.empty()) return WHOLE_FARM;
    std::string out;
    for (const EnterpriseShare& s : shares) {
        auto e = enterprise_by_id(s.enterprise_id);
        out += (out.empty() ? "" : ", ") + (e ? e->name : std::to_string(s.enterprise_id)) + " " +
               quantity_text(s.share) + "%";
    }
    return out;
}

std::string optional_text(const std::optional<double>& x) {
    return x ? quantity_text(*x) : "none";
}

}  // namespace

// Sorted by name without regard to case, then by id, so two names differing only in case still
// come in a fixed order.
std::vector<Enterprise> enterprises(bool active_only) {
    std::vector<Enterprise> out;
    for (const Row& r : q(std::string("SELECT id, name, kind, unit, active FROM enterprises") +
                          (active_only ? " WHERE active = 1" : "") + " ORDER BY lower(name), id"))
        out.push_back(enterprise_from(r));
    return out;
}

bool have_enterprises() {
    return q1("SELECT 1 FROM enterprises WHERE active = 1 LIMIT 1").has_value();
}

// The kind is checked before the transaction, but the name check runs inside it, so the duplicate
// test and the insert happen in one transaction.
std::int64_t add_enterprise(std::string_view name_in, std::string_view kind, std::string_view unit_in,
                            const SignedInUser& user) {
    require_corrector(user, VIEWER_REFUSAL);
    check_kind(kind);
    std::string unit = trim(unit_in);
    return tx([&] {
        std::string name = checked_name(name_in, 0);
        std::int64_t id = ex("INSERT INTO enterprises(name, kind, unit, active) VALUES(?, ?, ?, 1)",
                             {name, std::string(kind), unit_value(unit)});
        log_audit(user.username, "Added enterprise",
                  name + " (" + std::string(kind) + (unit.empty() ? "" : ", per " + unit) + ")");
        return id;
    });
}

// The stored row is read inside the transaction; the name check skips this enterprise's own id, so
// keeping the same name is allowed. Any nonzero active becomes 1.
void update_enterprise(const Enterprise& e, const SignedInUser& user) {
    require_corrector(user, VIEWER_REFUSAL);
    check_kind(e.kind);
    std::string unit = trim(e.unit);
    tx([&] {
        Enterprise old = enterprise_or_fail(e.id);
        std::string name = checked_name(e.name, e.id);
        int active = e.active ? 1 : 0;
        ChangeList changes;
        changes.add("name", old.name, name);
        changes.add("kind", old.kind, e.kind);
        // An empty unit shows as "none" on both sides, so clearing a unit reads clearly in the
        // audit.
        changes.add("unit", old.unit.empty() ? "none" : old.unit, unit.empty() ? "none" : unit);
        changes.add("active", std::to_string(old.active), std::to_string(active));
        if (changes.empty()) return;
        ex("UPDATE enterprises SET name = ?, kind = ?, unit = ?, active = ? WHERE id = ?",
           {name, e.kind, unit_value(unit), active, e.id});
        log_audit(user.username, "Changed enterprise", changes.text("Enterprise " + old.name));
    });
}

std::vector<EnterpriseShare> employee_enterprises(std::int64_t employee_id) {
    std::vector<EnterpriseShare> out;
    // In the order they were given: the last share takes what rounding leaves.
    for (const Row& r : q("SELECT enterprise_id, share FROM employee_enterprises WHERE employee_id = ? ORDER BY line_no",
                          {employee_id}))
        out.push_back({r[0].i64(), r[1].num()});
    return out;
}

// Each share must be finite and above 0, each enterprise may appear once, and a non-empty list
// must total 100 within 1e-6. For example 33.3, 33.3 and 33.4 pass. An empty list is allowed: it
// removes every share and the staff member falls back to the whole farm.
void set_employee_enterprises(std::int64_t employee_id, const std::vector<EnterpriseShare>& shares,
                              const SignedInUser& user) {
    require_corrector(user, "A Viewer cannot change staff.");
    Sum total;
    std::set<std::int64_t> seen;
    for (const EnterpriseShare& s : shares) {
        if (!std::isfinite(s.share) || s.share <= 0) throw Error("Each share must be above 0%.");
        if (!seen.insert(s.enterprise_id).second) throw Error("Name each enterprise only once.");
        total += s.share;
    }
    if (!shares.empty() && std::fabs(total.value() - 100) > 1e-6) throw Error("The shares must add up to 100%.");
    tx([&] {
        auto emp = q1("SELECT name FROM employees WHERE id = ?", {employee_id});
        if (!emp) throw Error("Staff member not found.");
        // Every named enterprise must exist; one missing id throws and undoes the whole call.
        for (const EnterpriseShare& s : shares) enterprise_or_fail(s.enterprise_id);
        std::string before = shares_text(employee_enterprises(employee_id)), after = shares_text(shares);
        // Identical text means nothing changed, so there is no write and no audit. The same shares
        // in a new order give different text and are saved, because the order decides which share
        // takes the rounding.
        if (before == after) return;
        // The rows are replaced as a whole; line_no starts at 1 and keeps the given order for
        // employee_enterprises.
        ex("DELETE FROM employee_enterprises WHERE employee_id = ?", {employee_id});
        for (std::size_t i = 0; i < shares.size(); ++i)
            ex("INSERT INTO employee_enterprises(employee_id, enterprise_id, share, line_no) VALUES(?, ?, ?, ?)",
               {employee_id, shares[i].enterprise_id, shares[i].share, static_cast<std::int64_t>(i + 1)});
        ChangeList changes;
        changes.add("enterprises", before, after);
        log_audit(user.username, "Changed staff enterprises", changes.text("Staff " + (*emp)[0].str()));
    });
}

// Gives one part per share, in the order given. For example, 10.00 over 33.3, 33.3 and 33.4 is
// 1000 cents. The first two parts are 333 cents each, 3.33. The last takes 1000 - 666 = 334 cents,
// 3.34. With no shares the whole amount, rounded to cents, is the only part.
std::vector<double> split_by_shares(double amount, const std::vector<EnterpriseShare>& shares) {
    // In whole cents, so the parts are exact and add up to the whole.
    double cents = std::nearbyint(amount * 100);
    if (shares.empty()) return {cents / 100};
    std::vector<double> parts;
    double given = 0;
    for (size_t i = 0; i + 1 < shares.size(); ++i) {
        double part = std::nearbyint(cents * shares[i].share / 100);
        parts.push_back(part / 100);
        given += part;
    }
    parts.push_back((cents - given) / 100);
    return parts;
}

// A missing enterprise_id untags the lines back to the whole farm. Only lines on Income and
// Expense accounts are changed. One failing entry undoes every entry in the call.
void tag_entries(const std::vector<std::int64_t>& journal_ids, std::optional<std::int64_t> enterprise_id,
                 const SignedInUser& user) {
    require_corrector(user, "A Viewer cannot tag entries.");
    // Voided entries may be tagged like any other: they count in no report either way, and a selection
    // from the history that holds one is not refused for it.
    tx([&] {
        // The target enterprise is resolved before any entry is touched, so an unknown id throws
        // at once.
        std::string new_name = enterprise_id ? enterprise_or_fail(*enterprise_id).name : WHOLE_FARM;
        std::set<std::int64_t> done;
        for (std::int64_t jid : journal_ids) {
            // An id given twice is handled only once.
            if (!done.insert(jid).second) continue;
            auto entry = q1("SELECT entry_date, reference FROM journal WHERE id = ?", {jid});
            if (!entry) throw Error(strf("Entry %lld not found.", static_cast<long long>(jid)));
            // The entry's date is checked by require_open_period before any of its lines change.
            require_open_period((*entry)[0].str());
            const char* tagged_lines =
                " FROM journal_lines WHERE journal_id = ? AND account_id IN "
                "(SELECT id FROM accounts WHERE type IN ('Income', 'Expense'))";
            std::string old_names;
            bool changed = false;
            // The whole farm (no enterprise) first, as SQLite sorts it and a server does only when told.
            for (const Row& r :
                 q(std::string("SELECT DISTINCT enterprise_id") + tagged_lines + " ORDER BY 1 NULLS FIRST", {jid})) {
                // The entry counts as changed if any of its current tags differs from the target.
                // An entry with no income or expense lines gives no rows and is skipped without an
                // audit.
                std::optional<std::int64_t> old_id = r[0].opt_i64();
                changed = changed || old_id != enterprise_id;
                std::string name = WHOLE_FARM;
                if (old_id)
                    if (auto e = enterprise_by_id(*old_id)) name = e->name;
                old_names += (old_names.empty() ? "" : ", ") + name;
            }
            if (!changed) continue;
            // _monthly_retag is called for each line while the line still holds its old
            // enterprise_id, before the UPDATE below overwrites it.
            for (const Row& line : q(std::string("SELECT id") + tagged_lines, {jid}))
                _monthly_retag(line[0].i64(), enterprise_id);
            ex(std::string("UPDATE journal_lines SET enterprise_id = ? WHERE id IN (SELECT id") + tagged_lines + ")",
               {enterprise_id ? Value(*enterprise_id) : Value(), jid});
            ChangeList changes;
            changes.add("enterprise", old_names, new_name);
            // The audit names the entry by id, followed by its reference when it has one.
            std::string ref = (*entry)[1].is_null() ? "" : (*entry)[1].str();
            log_audit(user.username, "Tagged entry",
                      changes.text(strf("Entry %lld", static_cast<long long>(jid)) + (ref.empty() ? "" : " " + ref)));
        }
    });
}

IncomeStatementByEnterprise income_statement_by_enterprise(std::string_view date_from, std::string_view date_to) {
    // One pass over the period's lines, as the income statement reads them, summed by account and, within
    // it, by enterprise (0: untagged). The account's own total is summed as the income statement sums it,
    // so the total column is its figures exactly.
    struct Part {
        std::int64_t enterprise_id;
        Sum debit, credit;
    };
    struct AccountSums {
        Sum debit, credit;
        std::vector<Part> parts;
    };
    // Only income and expense accounts count: the lines of the others are passed over at once.
    std::vector<Account> accts = accounts(false, {INCOME, EXPENSE});
    // sums runs parallel to accts by index; slot_of maps an account id to that index, and ids not
    // in it are not income or expense.
    std::vector<AccountSums> sums(accts.size());
    std::unordered_map<std::int64_t, size_t> slot_of;
    for (size_t i = 0; i < accts.size(); ++i) slot_of[accts[i].id] = i;
    // The period's figures come from the monthly sums when those are in use; otherwise they come
    // from a scan of the journal lines.
    if (_monthly_balances_used()) {
        std::map<std::int64_t, std::map<std::int64_t, Split>> by_account;
        for (const auto& [key, s] : _period_sums(date_from, date_to))
            if (slot_of.count(key.account_id)) by_account[key.account_id][key.enterprise_id].add(s);
        for (const auto& [account, parts] : by_account) {
            AccountSums& a = sums[slot_of[account]];
            Split whole;
            for (const auto& [eid, s] : parts) {
                // A part with no lines is dropped, so an enterprise with no activity in the period
                // adds no column through `used`.
                if (s.lines == 0) continue;
                // whole gathers every part's Split, and the account total is taken from it once,
                // not from the sum of the parts' rounded activities.
                whole.add(s);
                Activity act = s.activity();
                Part part{eid, {}, {}};
                part.debit += act.debit;
                part.credit += act.credit;
                a.parts.push_back(part);
            }
            Activity act = whole.activity();
            a.debit += act.debit;
            a.credit += act.credit;
        }
    } else {
    // _lines_in_range supplies the FROM and WHERE parts for the dates and fills params to match.
    Params params;
    std::string sql = "SELECT l.account_id, l.enterprise_id, l.debit, l.credit " + _lines_in_range(date_from, date_to, params);
    each(sql, params, [&](const Cursor& c) {
        auto slot = slot_of.find(c.i64(0));
        if (slot == slot_of.end()) return;
        AccountSums& a = sums[slot->second];
        // An untagged line counts under enterprise 0.
        std::int64_t eid = c.is_null(1) ? 0 : c.i64(1);
        double debit = c.num(2), credit = c.num(3);
        a.debit += debit;
        a.credit += credit;
        // The parts keep the order in which each enterprise was first met; the search is linear
        // over one account's parts.
        auto it = std::find_if(a.parts.begin(), a.parts.end(), [&](const Part& p) { return p.enterprise_id == eid; });
        if (it == a.parts.end()) it = a.parts.insert(a.parts.end(), Part{eid, {}, {}});
        it->debit += debit;
        it->credit += credit;
    });
    }

    // Enterprises with lines on income or expense accounts in the period.
    std::set<std::int64_t> used;
    // Inactive enterprises still get a column when they had activity in the period, so their
    // figures are not moved to the whole farm.
    for (const AccountSums& a : sums)
        for (const Part& p : a.parts)
            if (p.enterprise_id != 0) used.insert(p.enterprise_id);

    IncomeStatementByEnterprise out;
    std::unordered_map<std::int64_t, size_t> column_of;
    // Columns follow the order of enterprises(). With two enterprises, whole_farm is 2, total is 3
    // and n is 4.
    for (const Enterprise& e : enterprises(false)) {
        if (!e.active && !used.count(e.id)) continue;
        column_of[e.id] = out.columns.size();
        out.columns.push_back({e.id, e.name});
    }
    // Lines that name no enterprise of the list belong to the whole farm with the untagged ones.
    const size_t whole_farm = out.columns.size(), total = whole_farm + 1, n = total + 1;
    out.columns.push_back({std::nullopt, WHOLE_FARM});
    out.columns.push_back({std::nullopt, "Total"});

    std::vector<Sum> income(n), expense(n);
    for (size_t ai = 0; ai < accts.size(); ++ai) {
        const Account& a = accts[ai];
        const AccountSums& acc = sums[ai];
        // An account with no lines in the period gets no row.
        if (acc.parts.empty()) continue;
        bool is_income = a.type == INCOME;
        // Income is credit minus debit, expense is debit minus credit, so both are usually
        // positive.
        auto signed_amount = [&](const Sum& debit, const Sum& credit) {
            return is_income ? credit.value() - debit.value() : debit.value() - credit.value();
        };
        std::vector<Sum> cells(total);
        for (const Part& p : acc.parts) {
            auto col = column_of.find(p.enterprise_id);
            // Untagged parts (0), and parts whose enterprise has no column, go to the whole-farm
            // cell.
            cells[col == column_of.end() ? whole_farm : col->second] += signed_amount(p.debit, p.credit);
        }
        std::vector<double> amounts(n);
        bool any = false;
        for (size_t i = 0; i < total; ++i) {
            amounts[i] = cells[i].value();
            // Any cell beyond half a cent makes the row worth showing.
            any = any || std::fabs(amounts[i]) > 0.005;
        }
        amounts[total] = signed_amount(acc.debit, acc.credit);
        // The total column takes an account exactly when the income statement shows it.
        bool shown = std::fabs(amounts[total]) > 0.005;
        // A row is kept when its total shows or any cell does. For example, +50 on Maize and −50
        // on Beans gives a row whose total is 0.
        if (!shown && !any) continue;
        std::vector<Sum>& side = is_income ? income : expense;
        for (size_t i = 0; i < total; ++i) side[i] += amounts[i];
        // The total column adds only accounts the income statement shows, so its totals match that
        // statement's; the other columns add every kept row.
        if (shown) side[total] += amounts[total];
        EnterpriseRow row{a.code, a.name, {}};
        // Cells are rounded to cents one by one, while the column totals are rounded from
        // unrounded sums, so a column's rows may differ from its total by a cent.
        for (double x : amounts) row.amounts.push_back(round2(x));
        (is_income ? out.income : out.expense).push_back(std::move(row));
    }
    // Net profit is income minus expense per column, including the whole farm and Total.
    for (size_t i = 0; i < n; ++i) {
        out.total_income.push_back(round2(income[i].value()));
        out.total_expense.push_back(round2(expense[i].value()));
        Sum net = income[i];
        net += -expense[i].value();
        out.net_profit.push_back(round2(net.value()));
    }
    return out;
}

std::vector<GrossMargin> gross_margins(std::string_view date_from, std::string_view date_to,
                                       const std::map<std::int64_t, double>& quantities) {
    IncomeStatementByEnterprise is = income_statement_by_enterprise(date_from, date_to);
    // Years are the first four characters of the dates; an empty date leaves that end of the range
    // open.
    std::string year_from = date_from.empty() ? "" : std::string(date_from.substr(0, 4));
    std::string year_to = date_to.empty() ? "" : std::string(date_to.substr(0, 4));
    std::optional<std::string> one_year;
    // A quantity is looked up only when both dates fall in the same year.
    if (!year_from.empty() && year_from == year_to) one_year = year_from;

    std::vector<GrossMargin> out;
    for (size_t i = 0; i < is.columns.size(); ++i) {
        // The whole-farm and Total columns carry no enterprise id and get no margin.
        if (!is.columns[i].enterprise_id) continue;
        Enterprise e = enterprise_or_fail(*is.columns[i].enterprise_id);
        GrossMargin m;
        m.enterprise_id = e.id;
        m.name = e.name;
        m.kind = e.kind;
        m.unit = e.unit;
        m.income = is.total_income[i];
        m.direct_costs = is.total_expense[i];
        m.margin = is.net_profit[i];
        // A quantity passed in by the caller wins over the stored yearly quantity.
        if (auto it = quantities.find(e.id); it != quantities.end())
            m.quantity = it->second;
        else if (one_year) {
            auto r = q1("SELECT quantity FROM enterprise_years WHERE enterprise_id = ? AND year = ?", {e.id, *one_year});
            if (r && !(*r)[0].is_null()) m.quantity = (*r)[0].num();
        }
        // The per-unit margin needs a unit and a positive quantity; for example, a margin of 1200
        // over 400 units gives 3.00.
        if (!e.unit.empty() && m.quantity && *m.quantity > 0) m.margin_per_unit = round2(m.margin / *m.quantity);
        // The budgets of every year the period touches.
        Params params{e.id};
        // count(budget) counts only non-NULL budgets, so the budget stays unset when no year in
        // the range has one, rather than showing total()'s 0.
        std::string sql = "SELECT count(budget), total(budget) FROM enterprise_years WHERE enterprise_id = ?";
        if (!year_from.empty()) {
            sql += " AND year >= ?";
            params.emplace_back(year_from);
        }
        if (!year_to.empty()) {
            sql += " AND year <= ?";
            params.emplace_back(year_to);
        }
        // An aggregate query without GROUP BY always returns exactly one row, so the result is
        // dereferenced directly.
        auto b = *q1(sql, params);
        if (b[0].i64() > 0) m.budget = round2(b[1].num());
        out.push_back(std::move(m));
    }
    return out;
}

void set_enterprise_year(std::int64_t enterprise_id, std::string_view year_in, std::optional<double> budget,
                         std::optional<double> quantity, const SignedInUser& user) {
    require_corrector(user, VIEWER_REFUSAL);
    std::string year = trim(year_in);
    // The year must be exactly four ASCII digits after trimming.
    if (year.size() != 4 || !std::all_of(year.begin(), year.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw Error("Enter the year as four digits, like 2026.");
    // A budget may be zero or negative; only a quantity must be above 0.
    if (budget && !std::isfinite(*budget)) throw Error("Enter the budget as a number.");
    if (quantity && (!std::isfinite(*quantity) || *quantity <= 0)) throw Error("The quantity must be above 0.");
    tx([&] {
        Enterprise e = enterprise_or_fail(enterprise_id);
        std::optional<double> old_budget, old_quantity;
        if (auto r = q1("SELECT budget, quantity FROM enterprise_years WHERE enterprise_id = ? AND year = ?",
                        {enterprise_id, year})) {
            if (!(*r)[0].is_null()) old_budget = (*r)[0].num();
            if (!(*r)[1].is_null()) old_quantity = (*r)[1].num();
        }
        ChangeList changes;
        changes.add("budget", optional_text(old_budget), optional_text(budget));
        changes.add("quantity", optional_text(old_quantity), optional_text(quantity));
        // Values that are unchanged, as shown by optional_text, cause no write and no audit.
        if (changes.empty()) return;
        // When both values are cleared, the year's row is deleted; otherwise it is inserted or
        // overwritten, with a missing value stored as NULL.
        if (!budget && !quantity)
            ex("DELETE FROM enterprise_years WHERE enterprise_id = ? AND year = ?", {enterprise_id, year});
        else
            ex("INSERT INTO enterprise_years(enterprise_id, year, budget, quantity) VALUES(?, ?, ?, ?) "
               "ON CONFLICT(enterprise_id, year) DO UPDATE SET budget = excluded.budget, quantity = excluded.quantity",
               {enterprise_id, year, budget ? Value(*budget) : Value(), quantity ? Value(*quantity) : Value()});
        log_audit(user.username, "Changed enterprise year", changes.text(e.name + " " + year));
    });
}

}  // namespace core
