/*
 * Keeps two monthly summary tables of the posting lines and answers period totals from them.
 * monthly_balances holds each account's debits, credits and line count by month, enterprise, entry
 * kind and writer slot; monthly_cash_flow holds what cash entries moved by month, counter account,
 * direction and slot. Amounts are kept as whole cents plus a real rest, so summed cents stay
 * exact. Postings, _monthly_entry's signed adds, bulk additions and retags update the rows in
 * place, and a check compares them with lines summed afresh, rebuilding both tables on any
 * difference. A period is read as whole months from the tables plus date ranges of lines, each
 * added or taken off.
 */
#include "core/monthly.h"

#include <cmath>
#include <limits>

#include "core/dates.h"
#include "core/text.h"

namespace core {
namespace {

bool g_monthly = true;

// Clerks posting at once on a server each write a slot of a month's row of their own (see _writer_slot).
std::int64_t slot_of(std::int64_t journal_id) { return _writer_slot(journal_id); }

// Rounds halves away from zero at a scale, as SQLite's round() and the statements below do, so that the
// engine, a file's SQL and a server's SQL split every amount alike.
std::int64_t units(double x, double scale) {
    // Worked example: units(0.125, 100) is 13 and units(-0.125, 100) is -13, since the half is
    // pushed away from zero before the cast truncates toward zero.
    double y = x * scale;
    return y >= 0 ? static_cast<std::int64_t>(y + 0.5) : -static_cast<std::int64_t>(-y + 0.5);
}

// The same in SQL, on either backend (a server's cast to an integer would round halves to even).
std::string units_sql(const std::string& x, const char* scale) {
    // The CASE adds or takes off one half first; SQLite's CAST then truncates toward zero, and on
    // a server trunc() does so before the cast, so the result matches units().
    std::string y = "(" + x + ") * " + scale;
    std::string rounded = "CASE WHEN " + y + " >= 0 THEN " + y + " + 0.5 ELSE " + y + " - 0.5 END";
    return on_server() ? "trunc(" + rounded + ")::bigint" : "CAST(" + rounded + " AS INTEGER)";
}
std::string cents_sql(const std::string& x) { return units_sql(x, "100"); }
std::string rest_sql(const std::string& x) {
    // What is left of x beyond its whole cents, which can be negative. The server casts the cents
    // to float8 and SQLite divides by 100.0, so neither divides integers.
    return "(" + x + ") - " + (on_server() ? "(" + cents_sql(x) + ")::float8 / 100" : cents_sql(x) + " / 100.0");
}
// A server's sum of integers is a decimal.
std::string int_sum(const std::string& x) { return on_server() ? "sum(" + x + ")::bigint" : "sum(" + x + ")"; }

// The same split as _entry_kind below, in SQL; both fill the kind column, so a source must get the
// same number from each for rebuilt rows and posted rows to meet.
constexpr const char* KIND_SQL =
    "CASE WHEN j.source IN ('CreditNote', 'DebitNote') THEN 1 WHEN j.source = 'VAT Payment' THEN 2 ELSE 0 END";

// Every line's part, grouped by account, month, enterprise and kind (rows of the monthly table's form).
std::string balance_rows_sql(const std::string& where) {
    // The month is the first seven characters of the ISO date, and a line with no enterprise is
    // grouped under 0. where is appended after the void filter, so it must begin with " AND".
    return "SELECT l.account_id, substr(j.entry_date, 1, 7), coalesce(l.enterprise_id, 0), " + std::string(KIND_SQL) +
           ", " + int_sum(cents_sql("l.debit")) + ", " + int_sum(cents_sql("l.credit")) + ", sum(" +
           rest_sql("l.debit") + "), sum(" + rest_sql("l.credit") + "), count(*) FROM journal j JOIN journal_lines l "
           "ON l.journal_id = j.id WHERE j.voided = 0" + where + " GROUP BY 1, 2, 3, 4";
}

// The cash flow's part of every entry that moves cash, by month, counter account and direction. An entry
// is money in when its cash lines add to more than nothing (counted in millionths, exactly, so that the
// engine and either backend agree on an entry whose lines cancel out).
std::string flow_rows_sql(const std::string& where) {
    // Each counter line's share is the size of its net amount, whichever side it is on.
    std::string share = "abs(t.credit - t.debit)";
    // The window gives every line its entry's cash movement; it stays null for an entry with no
    // cash line, and the outer query drops those entries and the cash lines themselves. Example:
    // Bank debited 100 and Sales credited 100 gives a movement of 100000000, so Sales gets an
    // inflow share of 100.00. A movement of exactly 0 counts as money out.
    return "SELECT substr(t.entry_date, 1, 7), t.account_id, CASE WHEN t.movement > 0 THEN 1 ELSE 0 END, " +
           int_sum(cents_sql(share)) + ", sum(" + rest_sql(share) + "), count(*) FROM (SELECT j.entry_date, "
           "l.account_id, a.is_cash, l.debit, l.credit, sum(CASE WHEN a.is_cash = 1 THEN " +
           units_sql("l.debit - l.credit", "1000000") + " END) OVER (PARTITION BY l.journal_id) AS movement "
           "FROM journal j JOIN journal_lines l ON l.journal_id = j.id JOIN accounts a ON a.id = l.account_id "
           "WHERE j.voided = 0" + where + ") AS t WHERE t.movement IS NOT NULL AND t.is_cash " +
           (on_server() ? "IS DISTINCT FROM 1" : "IS NOT 1") + " GROUP BY 1, 2, 3";
}

// Like _date_range_sql but on j.entry_date and without checking the bounds; pieces() has already
// passed the caller's dates through that check.
std::string date_bounds(std::string_view from, std::string_view to, Params& params) {
    std::string sql;
    if (!from.empty()) {
        sql += " AND j.entry_date >= ?";
        params.emplace_back(from);
    }
    if (!to.empty()) {
        sql += " AND j.entry_date <= ?";
        params.emplace_back(to);
    }
    return sql;
}

// ---- Months of the calendar, on ISO text.

std::string month_of(std::string_view date) { return std::string(date.substr(0, 7)); }
std::string first_day(const std::string& month) { return month + "-01"; }
// month is "YYYY-MM"; February gains a day under the Gregorian leap rule, so "2024-02" ends on 29
// and "2100-02" on 28.
std::string last_day(const std::string& month) {
    int y = std::stoi(month.substr(0, 4)), m = std::stoi(month.substr(5, 2));
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int d = DAYS[m - 1];
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) d = 29;
    return strf("%s-%02d", month.c_str(), d);
}
// Rolls the year over: "2024-12" gives "2025-01", and prev_month of "2024-01" gives "2023-12".
std::string next_month(const std::string& month) {
    int y = std::stoi(month.substr(0, 4)), m = std::stoi(month.substr(5, 2));
    return m == 12 ? strf("%04d-01", y + 1) : strf("%04d-%02d", y, m + 1);
}
std::string prev_month(const std::string& month) {
    int y = std::stoi(month.substr(0, 4)), m = std::stoi(month.substr(5, 2));
    return m == 1 ? strf("%04d-12", y - 1) : strf("%04d-%02d", y, m - 1);
}
std::string next_day(const std::string& date) {
    auto d = parse_iso_date(date);
    return d ? iso_date(*d + 1) : date;
}

// A period as whole months of the table and ranges of lines, each added or taken off.
struct Piece {
    bool months;  // months from..to of the table (either may be empty: open), or else lines from..to
    std::string from, to;
    int sign;
};

// Counts journal rows dated from..to, voided ones included, stopping at cap through the LIMIT, so
// learning whether there are fewer than a number reads at most that many.
std::int64_t entries_between(const std::string& from, const std::string& to, std::int64_t cap) {
    if (from > to) return 0;
    auto r = q1("SELECT count(*) FROM (SELECT 1 FROM journal WHERE entry_date >= ? AND entry_date <= ? LIMIT ?) AS s",
                {from, to, cap});
    return r ? (*r)[0].i64() : 0;
}

// Days a..b of one month: its lines, or the whole month less the lines of its other days, whichever
// are fewer (today's figures take the month but for the days after today, which are none).
void part_month(const std::string& month, const std::string& a, const std::string& b, std::vector<Piece>& out) {
    const std::string first = first_day(month), last = last_day(month);
    if (a == first && b == last) {
        out.push_back({true, month, month, 1});
        return;
    }
    constexpr std::int64_t FEW = 2000;
    // With fewer than 2000 entries in the days asked for, their lines are read directly and no
    // further counts are made.
    std::int64_t inside = entries_between(a, b, FEW);
    if (inside >= FEW) {
        // Only now is the full count taken; the days outside are counted just far enough to learn
        // whether they are fewer, and the second span is skipped once they are not.
        inside = entries_between(a, b, std::numeric_limits<std::int64_t>::max());
        std::int64_t outside = 0;
        if (a > first) outside += entries_between(first, _prev_day(a), inside + 1);
        if (b < last && outside < inside) outside += entries_between(next_day(b), last, inside + 1);
        // Example: days 1 to 30 of a 31-day month with 5000 entries inside and 100 on the 31st
        // give the month's rows plus the 31st's lines taken off.
        if (outside < inside) {
            out.push_back({true, month, month, 1});
            if (a > first) out.push_back({false, first, _prev_day(a), -1});
            if (b < last) out.push_back({false, next_day(b), last, -1});
            return;
        }
    }
    out.push_back({false, a, b, 1});
}

std::vector<Piece> pieces(std::string_view date_from, std::string_view date_to) {
    Params check;
    _date_range_sql("entry_date", date_from, date_to, check);  // refuses a bound that is not a date
    std::vector<Piece> out;
    const std::string from(date_from), to(date_to);
    // A reversed range gives no pieces, so every sum over it is empty.
    if (!from.empty() && !to.empty() && from > to) return out;
    if (!from.empty() && !to.empty() && month_of(from) == month_of(to)) {
        part_month(month_of(from), from, to, out);
        return out;
    }
    std::string whole_from, whole_to;
    if (!from.empty()) {
        std::string m = month_of(from);
        if (from == first_day(m)) {
            whole_from = m;
        } else {
            part_month(m, from, last_day(m), out);
            whole_from = next_month(m);
        }
    }
    if (!to.empty()) {
        std::string m = month_of(to);
        if (to == last_day(m)) {
            whole_to = m;
        } else {
            part_month(m, first_day(m), to, out);
            whole_to = prev_month(m);
        }
    }
    // Example: 2024-01-15..2024-04-10 gives part pieces for 15 to 31 January and 1 to 10 April and
    // the months 2024-02..2024-03; 2024-01-15..2024-02-10 leaves the months reversed and adds
    // none. An open side leaves its month bound empty, so with no bounds one piece covers every
    // month.
    if (whole_from.empty() || whole_to.empty() || whole_from <= whole_to) out.push_back({true, whole_from, whole_to, 1});
    return out;
}

std::string month_bounds(const Piece& p, Params& params) {
    std::string sql;
    if (!p.from.empty()) {
        sql += " AND month >= ?";
        params.emplace_back(p.from);
    }
    if (!p.to.empty()) {
        sql += " AND month <= ?";
        params.emplace_back(p.to);
    }
    return sql;
}

// ---- Writing the tables.

// A row that is there already gains what is added (both backends take this form of upsert).
constexpr const char* ADD_TO_BALANCE =
    " ON CONFLICT(account_id, month, enterprise_id, kind, slot) DO UPDATE SET "
    "debit_cents = monthly_balances.debit_cents + excluded.debit_cents, "
    "credit_cents = monthly_balances.credit_cents + excluded.credit_cents, "
    "debit_rest = monthly_balances.debit_rest + excluded.debit_rest, "
    "credit_rest = monthly_balances.credit_rest + excluded.credit_rest, "
    "lines = monthly_balances.lines + excluded.lines";
constexpr const char* ADD_TO_FLOW =
    " ON CONFLICT(month, account_id, inflow, slot) DO UPDATE SET "
    "cents = monthly_cash_flow.cents + excluded.cents, rest = monthly_cash_flow.rest + excluded.rest, "
    "lines = monthly_cash_flow.lines + excluded.lines";

// Adds the split to the row of this key, creating the row when absent; a negative split takes off
// what an earlier call added.
void upsert_balance(std::int64_t account_id, const std::string& month, std::int64_t enterprise_id, EntryKind kind,
                    std::int64_t slot, const Split& s) {
    std::string sql = "INSERT INTO monthly_balances(account_id, month, enterprise_id, kind, slot, debit_cents, "
                      "credit_cents, debit_rest, credit_rest, lines) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    sql += ADD_TO_BALANCE;
    ex(sql,
       {account_id, month, enterprise_id, static_cast<int>(kind), slot, s.debit_cents, s.credit_cents,
        s.debit_rest.value(), s.credit_rest.value(), s.lines});
}

void upsert_flow(const std::string& month, std::int64_t account_id, bool inflow, std::int64_t slot, const Split& s) {
    std::string sql = "INSERT INTO monthly_cash_flow(month, account_id, inflow, slot, cents, rest, lines) "
                      "VALUES(?, ?, ?, ?, ?, ?, ?)";
    sql += ADD_TO_FLOW;
    // A flow's amount rides on the split's debit side, as add_entry and flow_rows put it there, so
    // only the debit cents and rest are written.
    ex(sql, {month, account_id, inflow ? 1 : 0, slot, s.debit_cents, s.debit_rest.value(), s.lines});
}

// Rows of the table form, summed over slots, by key.
using BalanceRows = std::map<std::tuple<std::int64_t, std::string, std::int64_t, int>, Split>;
using FlowRows = std::map<std::tuple<std::string, std::int64_t, int>, Split>;

// Rows that differ only in slot share a key here, so their splits add up; the query's columns must
// come as account, month, enterprise, kind, debit cents, credit cents, debit rest, credit rest,
// lines.
BalanceRows balance_rows(const std::string& sql, const Params& params) {
    BalanceRows out;
    each(sql, params, [&](const Cursor& c) {
        out[{c.i64(0), std::string(c.text(1)), c.i64(2), static_cast<int>(c.i64(3))}].add(
            c.i64(4), c.i64(5), c.num(6), c.num(7), c.i64(8));
    });
    return out;
}

FlowRows flow_rows(const std::string& sql, const Params& params) {
    FlowRows out;
    each(sql, params, [&](const Cursor& c) {
        out[{std::string(c.text(0)), c.i64(1), static_cast<int>(c.i64(2))}].add(c.i64(3), 0, c.num(4), 0, c.i64(5));
    });
    return out;
}

bool same(const Split& a, const Split& b) {
    // Cents and counts exactly; the rests were added in other orders.
    return a.debit_cents == b.debit_cents && a.credit_cents == b.credit_cents && a.lines == b.lines &&
           std::fabs(a.debit_rest.value() - b.debit_rest.value()) < 1e-6 &&
           std::fabs(a.credit_rest.value() - b.credit_rest.value()) < 1e-6;
}

// Keys missing on one side count as nothing (a month's row that its voided lines brought back to nothing).
template <typename Rows>
int differences(const Rows& kept, const Rows& computed) {
    // Each differing key counts once: kept keys first, then computed keys absent from kept that
    // are not zero.
    int n = 0;
    const Split none;
    for (const auto& [key, s] : kept) {
        auto it = computed.find(key);
        if (!same(s, it == computed.end() ? none : it->second)) ++n;
    }
    for (const auto& [key, s] : computed)
        if (!kept.count(key) && !same(none, s)) ++n;
    return n;
}

}  // namespace

// Any other source, including the empty text callers pass for a null one, is plain.
EntryKind _entry_kind(std::string_view source) {
    if (source == "CreditNote" || source == "DebitNote") return EntryKind::note;
    if (source == "VAT Payment") return EntryKind::vat_payment;
    return EntryKind::plain;
}

std::int64_t _cents_of(double amount) { return units(amount, 100); }
// Example: 0.125 gives 13 cents and a rest of -0.005; cents over 100 plus the rest gives the
// amount back.
double _rest_of(double amount, std::int64_t cents) { return amount - static_cast<double>(cents) / 100.0; }

// A line counts as one in lines; with sign -1 every part is taken off, so taking an entry off
// reverses exactly what adding it gave.
void Split::add_line(double debit, double credit, int sign) {
    std::int64_t dc = _cents_of(debit), cc = _cents_of(credit);
    add(dc, cc, _rest_of(debit, dc), _rest_of(credit, cc), 1, sign);
}

void Split::add(std::int64_t dc, std::int64_t cc, double dr, double cr, std::int64_t n, int sign) {
    debit_cents += sign * dc;
    credit_cents += sign * cc;
    debit_rest += sign * dr;
    credit_rest += sign * cr;
    lines += sign * n;
}

void Split::add(const Split& o) {
    debit_cents += o.debit_cents;
    credit_cents += o.credit_cents;
    debit_rest += o.debit_rest.value();
    credit_rest += o.credit_rest.value();
    lines += o.lines;
}

Activity Split::activity() const {
    Sum debit, credit;
    debit += static_cast<double>(debit_cents) / 100;
    debit += debit_rest.value();
    credit += static_cast<double>(credit_cents) / 100;
    credit += credit_rest.value();
    return {debit.value(), credit.value()};
}

void _use_monthly_balances(bool on) { g_monthly = on; }
bool _monthly_balances_used() { return g_monthly; }

// Sums every piece into one split per account, enterprise and kind, each with its piece's sign;
// slots and months are summed away, and account_id limits both the month rows and the lines.
PeriodSums _period_sums(std::string_view date_from, std::string_view date_to, std::optional<std::int64_t> account_id) {
    PeriodSums out;
    for (const Piece& p : pieces(date_from, date_to)) {
        Params params;
        if (p.months) {
            std::string sql = "SELECT account_id, enterprise_id, kind, debit_cents, credit_cents, debit_rest, "
                              "credit_rest, lines FROM monthly_balances WHERE 1 = 1" + month_bounds(p, params);
            if (account_id) {
                sql += " AND account_id = ?";
                params.emplace_back(*account_id);
            }
            each(sql, params, [&](const Cursor& c) {
                out[{c.i64(0), c.i64(1), static_cast<EntryKind>(c.i64(2))}].add(c.i64(3), c.i64(4), c.num(5),
                                                                                 c.num(6), c.i64(7), p.sign);
            });
            continue;
        }
        std::string from;
        // With one account the lines come through _account_lines_sql; otherwise every line of the
        // span's entries that are not voided is read.
        if (account_id) {
            from = _account_lines_sql(*account_id, p.from, p.to, params);
        } else {
            from = " FROM journal j JOIN journal_lines l ON l.journal_id = j.id WHERE j.voided = 0" +
                   date_bounds(p.from, p.to, params);
        }
        // A server sums the split in SQL; a book file reads each line and splits it here with
        // add_line, which gives the same cents as the SQL rounding.
        if (on_server()) {
            each("SELECT l.account_id, coalesce(l.enterprise_id, 0), " + std::string(KIND_SQL) + ", " +
                     int_sum(cents_sql("l.debit")) + ", " + int_sum(cents_sql("l.credit")) + ", sum(" +
                     rest_sql("l.debit") + "), sum(" + rest_sql("l.credit") + "), count(*)" + from + " GROUP BY 1, 2, 3",
                 params, [&](const Cursor& c) {
                     out[{c.i64(0), c.i64(1), static_cast<EntryKind>(c.i64(2))}].add(c.i64(3), c.i64(4), c.num(5),
                                                                                      c.num(6), c.i64(7), p.sign);
                 });
        } else {
            each("SELECT l.account_id, l.enterprise_id, j.source, l.debit, l.credit" + from, params,
                 [&](const Cursor& c) {
                     out[{c.i64(0), c.is_null(1) ? 0 : c.i64(1), _entry_kind(c.is_null(2) ? "" : c.text(2))}]
                         .add_line(c.num(3), c.num(4), p.sign);
                 });
        }
    }
    return out;
}

// Like _period_sums for the cash flow: one split per counter account and direction, months summed
// away, the amount on the debit side.
std::map<FlowKey, Split> _flow_sums(std::string_view date_from, std::string_view date_to) {
    std::map<FlowKey, Split> out;
    for (const Piece& p : pieces(date_from, date_to)) {
        Params params;
        if (p.months) {
            each("SELECT account_id, inflow, cents, rest, lines FROM monthly_cash_flow WHERE 1 = 1" +
                     month_bounds(p, params),
                 params, [&](const Cursor& c) {
                     out[{c.i64(0), c.i64(1) != 0}].add(c.i64(2), 0, c.num(3), 0, c.i64(4), p.sign);
                 });
            continue;
        }
        std::string where = date_bounds(p.from, p.to, params);
        each(flow_rows_sql(where), params, [&](const Cursor& c) {
            out[{c.i64(1), c.i64(2) != 0}].add(c.i64(3), 0, c.num(4), 0, c.i64(5), p.sign);
        });
    }
    return out;
}

namespace {

// The rows that some entries add to (or take from) their months, gathered so that each row is written
// once however many of the entries fall in it.
class MonthRows {
  public:
    void add_entry(std::int64_t journal_id, const std::string& entry_date, std::string_view source,
                   const std::vector<MonthlyLine>& lines, int sign) {
        // An entry with no lines, such as an id _monthly_entry found nothing for, changes nothing.
        if (lines.empty()) return;
        const std::string month = month_of(entry_date);
        const int kind = static_cast<int>(_entry_kind(source));
        const std::int64_t slot = slot_of(journal_id);
        std::map<std::int64_t, Split> shares;
        std::int64_t movement = 0;
        bool touches_cash = false;
        // Every line counts in the balances; a cash line then counts only toward the entry's
        // movement, any other line toward its account's share of the flow.
        for (const MonthlyLine& l : lines) {
            balances_[{l.account_id, month, l.enterprise_id, kind, slot}].add_line(l.debit, l.credit, sign);
            if (cash(l.account_id)) {
                movement += units(l.debit - l.credit, 1000000);
                touches_cash = true;
            } else {
                shares[l.account_id].add_line(std::fabs(l.credit - l.debit), 0, sign);
            }
        }
        if (!touches_cash) return;
        // The direction comes from the raw movement, which sign does not change, so taking an
        // entry off reaches the same inflow or outflow row that adding it did. An entry with no
        // cash line writes no flow rows.
        for (const auto& [account, share] : shares) flows_[{month, account, movement > 0, slot}].add(share);
    }

    void write() const {
        for (const auto& [key, s] : balances_) {
            const auto& [account, month, enterprise, kind, slot] = key;
            upsert_balance(account, month, enterprise, static_cast<EntryKind>(kind), slot, s);
        }
        for (const auto& [key, s] : flows_) {
            const auto& [month, account, inflow, slot] = key;
            upsert_flow(month, account, inflow, slot, s);
        }
    }

  private:
    // Looks each account up once per MonthRows; an account that is missing or whose is_cash is
    // null counts as not cash.
    bool cash(std::int64_t account_id) {
        auto [it, fresh] = is_cash_.try_emplace(account_id, false);
        if (fresh) {
            auto r = q1("SELECT is_cash FROM accounts WHERE id = ?", {account_id});
            it->second = r && !(*r)[0].is_null() && (*r)[0].i64() == 1;
        }
        return it->second;
    }

    // account, month, enterprise, kind, slot
    std::map<std::tuple<std::int64_t, std::string, std::int64_t, int, std::int64_t>, Split> balances_;
    // month, counter account, money in, slot
    std::map<std::tuple<std::string, std::int64_t, bool, std::int64_t>, Split> flows_;
    std::map<std::int64_t, bool> is_cash_;
};

// An entry's lines into (sign 1) or out of (sign -1) its month's rows.
void apply_entry(std::int64_t journal_id, const std::string& entry_date, std::string_view source,
                 const std::vector<MonthlyLine>& lines, int sign) {
    MonthRows rows;
    rows.add_entry(journal_id, entry_date, source, lines, sign);
    rows.write();
}

}  // namespace

// Adds a just-posted entry's lines as the caller gives them, without reading them back from the
// books.
void _monthly_posted(std::int64_t journal_id, const std::string& entry_date, std::string_view source,
                     const std::vector<MonthlyLine>& lines) {
    apply_entry(journal_id, entry_date, source, lines, 1);
}

// Reads the entry's lines from the books and adds them with sign 1 or takes them off with -1; it
// does not look at voided, so the caller's sign decides.
void _monthly_entry(std::int64_t journal_id, int sign) {
    std::string date, source;
    std::vector<MonthlyLine> lines;
    each("SELECT j.entry_date, j.source, l.account_id, l.enterprise_id, l.debit, l.credit "
         "FROM journal j JOIN journal_lines l ON l.journal_id = j.id WHERE j.id = ?",
         {journal_id}, [&](const Cursor& c) {
             date = c.text(0);
             source = c.is_null(1) ? "" : c.text(1);
             lines.push_back({c.i64(2), c.is_null(3) ? 0 : c.i64(3), c.num(4), c.num(5)});
         });
    apply_entry(journal_id, date, source, lines, sign);
}

void _monthly_add_entries_after(std::int64_t after_id) {
    // The entries' lines read once, in entry order, and added up here: the same sums as a posting's, and
    // several times quicker than SQLite working out each line's cents and the cash flow's split itself.
    MonthRows rows;
    std::int64_t entry = 0;
    std::string date, source;
    std::vector<MonthlyLine> lines;
    // The first call has entry 0 and no lines, so it adds nothing.
    auto flush = [&] {
        rows.add_entry(entry, date, source, lines, 1);
        lines.clear();
    };
    // ORDER BY j.id keeps each entry's lines together, so a change of id ends the previous entry;
    // voided entries and ids up to after_id are left out.
    each("SELECT j.id, j.entry_date, j.source, l.account_id, l.enterprise_id, l.debit, l.credit "
         "FROM journal j JOIN journal_lines l ON l.journal_id = j.id WHERE j.id > ? AND j.voided = 0 "
         "ORDER BY j.id",
         {after_id}, [&](const Cursor& c) {
             if (c.i64(0) != entry) {
                 flush();
                 entry = c.i64(0);
                 date = c.text(1);
                 source = c.is_null(2) ? "" : c.text(2);
             }
             lines.push_back({c.i64(3), c.is_null(4) ? 0 : c.i64(4), c.num(5), c.num(6)});
         });
    flush();
    rows.write();
}

void _monthly_retag(std::int64_t line_id, std::optional<std::int64_t> enterprise_id) {
    auto r = q1("SELECT j.id, j.entry_date, j.source, j.voided, l.account_id, l.enterprise_id, l.debit, l.credit "
                "FROM journal_lines l JOIN journal j ON j.id = l.journal_id WHERE l.id = ?",
                {line_id});
    // A missing line, or a line of a voided entry, has nothing in the tables to move.
    if (!r || (*r)[3].i64() != 0) return;
    // The old enterprise is read from the line as stored, so this must run before the line's
    // enterprise_id changes; 0 stands for none on both sides.
    std::int64_t old_id = (*r)[5].is_null() ? 0 : (*r)[5].i64(), new_id = enterprise_id.value_or(0);
    if (old_id == new_id) return;
    std::string month = month_of((*r)[1].str());
    EntryKind kind = _entry_kind((*r)[2].is_null() ? "" : (*r)[2].str());
    std::int64_t slot = slot_of((*r)[0].i64());
    // The line leaves the old enterprise's row and joins the new one's in the same month, kind and
    // slot; the cash flow has no enterprise and is left alone.
    Split out, in;
    out.add_line((*r)[6].num(), (*r)[7].num(), -1);
    in.add_line((*r)[6].num(), (*r)[7].num(), 1);
    upsert_balance((*r)[4].i64(), month, old_id, kind, slot, out);
    upsert_balance((*r)[4].i64(), month, new_id, kind, slot, in);
}

void _rebuild_cash_flow_months() {
    tx([] {
        ex("DELETE FROM monthly_cash_flow");
        // The whole table is cleared and refilled from the lines within one tx call; the insert
        // names no slot column.
        ex("INSERT INTO monthly_cash_flow(month, account_id, inflow, cents, rest, lines) " + flow_rows_sql(""));
    });
}

void _rebuild_monthly_balances() {
    tx([] {
        ex("DELETE FROM monthly_balances");
        ex("INSERT INTO monthly_balances(account_id, month, enterprise_id, kind, debit_cents, credit_cents, "
           "debit_rest, credit_rest, lines) " + balance_rows_sql(""));
        _rebuild_cash_flow_months();
    });
}

std::optional<std::string> _check_monthly_balances(bool full) {
    auto compare = [full] {
        Params params, kept_params;
        std::string where, kept_where;
        if (!full) {
            // A quick check covers only the month of the entry with the highest id; with no
            // entries both sides cover everything.
            auto newest = q1("SELECT entry_date FROM journal ORDER BY id DESC LIMIT 1");
            if (newest) {
                std::string month = month_of((*newest)[0].str());
                where = " AND j.entry_date >= ? AND j.entry_date <= ?";
                params = {first_day(month), last_day(month)};
                kept_where = " WHERE month = ?";
                kept_params = {month};
            }
        }
        // Kept rows are summed over slots to meet the computed rows, which have none; balance and
        // flow differences make one count.
        int n = differences(
            balance_rows("SELECT account_id, month, enterprise_id, kind, " + int_sum("debit_cents") + ", " +
                             int_sum("credit_cents") + ", sum(debit_rest), sum(credit_rest), " + int_sum("lines") +
                             " FROM monthly_balances" + kept_where + " GROUP BY 1, 2, 3, 4",
                         kept_params),
            balance_rows(balance_rows_sql(where), params));
        return n + differences(flow_rows("SELECT month, account_id, inflow, " + int_sum("cents") + ", sum(rest), " +
                                             int_sum("lines") + " FROM monthly_cash_flow" + kept_where +
                                             " GROUP BY 1, 2, 3",
                                         kept_params),
                               flow_rows(flow_rows_sql(where), params));
    };
    // Read first without taking the books for writing (a start writes nothing when all is well), then
    // again within the scope that rebuilds, since another program may have posted in between.
    if (compare() == 0) return std::nullopt;
    int n = tx([&] {
        int found = compare();
        if (found) _rebuild_monthly_balances();
        return found;
    });
    // Nothing is reported when the second read, taken within the rebuilding scope, finds no
    // difference.
    if (n == 0) return std::nullopt;
    return strf("The monthly balances did not agree with the posting lines (%d %s) and were rebuilt from them.", n,
                n == 1 ? "difference" : "differences");
}

}  // namespace core
