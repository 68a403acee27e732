#include "core/ledger.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "core/clock.h"
#include "core/dates.h"
#include "core/numbers.h"
#include "core/monthly.h"
#include "core/sum.h"
#include "core/text.h"

namespace core {
namespace {

// Lines of entries that count, within optional date bounds. With no start the range covers most of the
// books, and one sequential pass over the lines table beats walking the date index: CROSS JOIN keeps the
// lines the outer loop, and NOT INDEXED keeps SQLite from reading them through the covering account index,
// whose order sends every entry lookup to a different page (five times slower on a big book).
// With a start the date index picks out the entries. A server has no such hints and plans the pass itself.
std::string lines_in_range(std::string_view date_from, std::string_view date_to, Params& params) {
    return std::string(date_from.empty() && !on_server() ? "FROM journal_lines l NOT INDEXED CROSS JOIN journal j"
                                                         : "FROM journal_lines l JOIN journal j") +
           " ON j.id = l.journal_id WHERE j.voided = 0" +
           _date_range_sql("j.entry_date", date_from, date_to, params);
}

double normal_balance(const Account& a, const Activity& act) {
    return is_normal_debit(a.type) ? act.debit - act.credit : act.credit - act.debit;
}

Account account_or_fail(std::int64_t account_id) {
    auto a = account(account_id);
    if (!a) throw Error(strf("Account %lld not found.", static_cast<long long>(account_id)));
    return *a;
}


}  // namespace

JournalEntry _journal_entry(const Row& r) {
    JournalEntry e;
    e.id = r["id"].i64();
    e.entry_date = r["entry_date"].str();
    e.reference = r["reference"].str();
    e.memo = r["memo"].opt_str();
    e.source = r["source"].str();
    e.contact_id = r["contact_id"].opt_i64();
    e.created_at = r["created_at"].str();
    e.created_by = r["created_by"].str();
    e.voided = static_cast<int>(r["voided"].i64());
    e.void_reason = r["void_reason"].opt_str();
    e.voided_by = r["voided_by"].opt_str();
    e.voided_at = r["voided_at"].opt_str();
    e.currency = r["currency"].opt_str();
    e.fx_rate = r["fx_rate"].is_null() ? 1.0 : r["fx_rate"].num();
    return e;
}

double _amt(std::string_view sql, const Params& params) {
    auto row = q1(sql, params);
    if (!row || (*row)[0].is_null()) return 0.0;
    return (*row)[0].num();
}

std::string _date_range_sql(std::string_view column, std::string_view date_from, std::string_view date_to,
                            Params& params) {
    // Every period of the reports passes here: a bound that is not an ISO date would compare as text.
    // The ends of all time that net_income stands in for an empty bound compare rightly and pass.
    for (std::string_view bound : {date_from, date_to})
        if (bound != "0000-01-01" && bound != "9999-12-31") require_iso_date(bound, true);
    std::string sql;
    if (!date_from.empty()) {
        sql += " AND " + std::string(column) + " >= ?";
        params.emplace_back(date_from);
    }
    if (!date_to.empty()) {
        sql += " AND " + std::string(column) + " <= ?";
        params.emplace_back(date_to);
    }
    return sql;
}

std::string _account_lines_sql(std::int64_t account_id, std::string_view date_from, std::string_view date_to,
                               Params& params) {
    enum class Plan { account, by_date, id_span } plan = Plan::account;
    std::int64_t first = 0, last = 0;
    if (!date_from.empty()) {
        // The period's entries and the span of their ids, from the date index alone. Entries are mostly
        // posted in date order, so the account's lines within that span are few and hold every line of the
        // period; when the span is crowded with other dates, the period is read entry by entry instead.
        Params range;
        std::string in_range = _date_range_sql("entry_date", date_from, date_to, range);
        auto period = *q1("SELECT count(*), min(id), max(id) FROM journal WHERE 1 = 1" + in_range, range);
        std::int64_t entries = period[0].i64();
        plan = Plan::by_date;
        if (entries > 0) {
            first = period[1].i64();
            last = period[2].i64();
            double in_span = _amt("SELECT count(*) FROM (SELECT 1 FROM journal_lines "
                                  "WHERE account_id = ? AND journal_id BETWEEN ? AND ? LIMIT ?) AS s",
                                  {account_id, first, last, entries + 1});
            if (in_span <= static_cast<double>(entries)) plan = Plan::id_span;
        }
    }
    // CROSS JOIN fixes which side leads in SQLite; the other is reached through an index. A server's JOIN
    // takes no ON after CROSS, and its planner chooses the side.
    params.emplace_back(account_id);
    const char* join = on_server() ? " JOIN " : " CROSS JOIN ";
    std::string sql = plan == Plan::by_date
                          ? std::string(" FROM journal j") + join + "journal_lines l ON l.journal_id = j.id"
                          : std::string(" FROM journal_lines l") + join + "journal j ON j.id = l.journal_id";
    sql += " WHERE l.account_id = ?";
    if (plan == Plan::id_span) {
        sql += " AND l.journal_id BETWEEN ? AND ?";
        params.emplace_back(first);
        params.emplace_back(last);
    }
    return sql + " AND j.voided = 0" + _date_range_sql("j.entry_date", date_from, date_to, params);
}

Activity account_activity(std::int64_t account_id, std::string_view date_from, std::string_view date_to) {
    if (_monthly_balances_used()) {
        Split total;
        for (const auto& [key, s] : _period_sums(date_from, date_to, account_id)) total.add(s);
        return total.activity();
    }
    Sum debit, credit;
    Params params{account_id};
    std::string where = " FROM journal_lines l JOIN journal j ON j.id = l.journal_id "
                        "WHERE l.account_id = ? AND j.voided = 0" +
                        _date_range_sql("j.entry_date", date_from, date_to, params);
    if (on_server()) {
        // Added as the server's pass over every account adds them (whole cents, then what is left below a
        // cent), so that an account's figure is the same to the last bit whichever of the two gave it.
        auto r = *q1("SELECT coalesce(sum(round(l.debit * 100)::bigint), 0)::bigint, "
                     "coalesce(sum(round(l.credit * 100)::bigint), 0)::bigint, "
                     "coalesce(sum(l.debit - round(l.debit * 100) / 100), 0), "
                     "coalesce(sum(l.credit - round(l.credit * 100) / 100), 0)" + where,
                     params);
        debit += static_cast<double>(r[0].i64()) / 100;
        debit += r[2].num();
        credit += static_cast<double>(r[1].i64()) / 100;
        credit += r[3].num();
        return {debit.value(), credit.value()};
    }
    each("SELECT l.debit, l.credit" + where, params, [&](const Cursor& c) {
        debit += c.num(0);
        credit += c.num(1);
    });
    return {debit.value(), credit.value()};
}

std::string _lines_in_range(std::string_view date_from, std::string_view date_to, Params& params) {
    return lines_in_range(date_from, date_to, params);
}

namespace {

// A server adds the amounts itself and sends one row per account: handing it a million lines one by one
// costs several times the pass. Each amount is split into whole cents, added exactly as integers, and
// what is left below a cent, whose plain sum is exact far beyond a cent; a sum over decimal numbers gives
// the same but converting each double to a decimal costs more than the pass.
// With no start and few entries after the end, every line is added from the lines table alone, less the
// lines of the entries that do not count (voided, or after the end), found through their indexes;
// otherwise the period's entries are joined, their lines taken from the span of the period's ids, as
// entries are mostly posted in date order.
std::unordered_map<std::int64_t, Activity> server_activity(std::string_view date_from, std::string_view date_to) {
    auto parts = [](const char* sign, const char* l) {
        return strf("%s1 AS n, %s round(%s.debit * 100)::bigint AS dc, %s round(%s.credit * 100)::bigint AS cc, "
                    "%s (%s.debit - round(%s.debit * 100) / 100) AS dr, %s (%s.credit - round(%s.credit * 100) / 100) AS cr",
                    sign, sign, l, sign, l, sign, l, l, sign, l, l);
    };
    Params params;
    _date_range_sql("j.entry_date", date_from, date_to, params);  // refuses a bound that is not a date
    params.clear();
    std::string rows;
    // Taking lines off pays only while few entries come after the end: a balance of long ago joins the
    // entries up to its day instead.
    bool few_later = date_to.empty();
    if (date_from.empty() && !few_later) {
        auto last = q1("SELECT max(id) FROM journal");
        std::int64_t limit = (last && !(*last)[0].is_null() ? (*last)[0].i64() : 0) / 8 + 1;
        few_later = _amt("SELECT count(*) FROM (SELECT 1 FROM journal WHERE entry_date > ? LIMIT ?) AS s",
                         {date_to, limit}) < static_cast<double>(limit);
    }
    if (date_from.empty() && few_later) {
        rows = "SELECT l.account_id, " + parts("", "l") + " FROM journal_lines l UNION ALL SELECT l.account_id, " +
               parts("-", "l") + " FROM journal j JOIN journal_lines l ON l.journal_id = j.id WHERE j.voided IS DISTINCT FROM 0";
        if (!date_to.empty()) {
            // Both kinds of entry through their own index; an entry of both kinds is taken off once.
            rows += " UNION ALL SELECT l.account_id, " + parts("-", "l") +
                    " FROM journal j JOIN journal_lines l ON l.journal_id = j.id WHERE j.entry_date > ? AND j.voided = 0";
            params.emplace_back(date_to);
        }
    } else {
        Params range;
        std::string in_range = _date_range_sql("entry_date", date_from, date_to, range);
        auto span = *q1("SELECT min(id), max(id) FROM journal WHERE 1 = 1" + in_range, range);
        if (span[0].is_null()) return {};
        rows = "SELECT l.account_id, " + parts("", "l") +
               " FROM journal_lines l JOIN journal j ON j.id = l.journal_id WHERE l.journal_id BETWEEN ? AND ? "
               "AND j.voided = 0";
        params.emplace_back(span[0]);
        params.emplace_back(span[1]);
        rows += _date_range_sql("j.entry_date", date_from, date_to, params);
    }
    std::unordered_map<std::int64_t, Activity> out;
    // Accounts whose every line was taken off have no activity, as in the file's pass.
    each("SELECT account_id, coalesce(sum(dc), 0)::bigint, coalesce(sum(cc), 0)::bigint, coalesce(sum(dr), 0), "
         "coalesce(sum(cr), 0) FROM (" + rows + ") AS t GROUP BY account_id HAVING sum(n) <> 0",
         params, [&](const Cursor& c) {
             Sum debit, credit;
             debit += static_cast<double>(c.i64(1)) / 100;
             debit += c.num(3);
             credit += static_cast<double>(c.i64(2)) / 100;
             credit += c.num(4);
             out[c.i64(0)] = {debit.value(), credit.value()};
         });
    return out;
}

}  // namespace

std::unordered_map<std::int64_t, Activity> _activity_by_account(std::string_view date_from,
                                                                std::string_view date_to) {
    if (_monthly_balances_used()) {
        std::unordered_map<std::int64_t, Split> by_account;
        for (const auto& [key, s] : _period_sums(date_from, date_to)) by_account[key.account_id].add(s);
        std::unordered_map<std::int64_t, Activity> out;
        // Accounts whose every line was taken off have no activity, as in a pass over the lines.
        for (const auto& [id, s] : by_account)
            if (s.lines != 0) out[id] = s.activity();
        return out;
    }
    if (on_server()) return server_activity(date_from, date_to);
    std::unordered_map<std::int64_t, std::pair<Sum, Sum>> sums;
    Params params;
    std::string sql = "SELECT l.account_id, l.debit, l.credit " + lines_in_range(date_from, date_to, params);
    each(sql, params, [&](const Cursor& c) {
        auto& s = sums[c.i64(0)];
        s.first += c.num(1);
        s.second += c.num(2);
    });
    std::unordered_map<std::int64_t, Activity> out;
    out.reserve(sums.size());
    for (const auto& [id, s] : sums) out[id] = {s.first.value(), s.second.value()};
    return out;
}

double account_balance(std::int64_t account_id, std::string_view as_of) {
    Activity act = account_activity(account_id, "", as_of);
    return normal_balance(account_or_fail(account_id), act);
}

TrialBalance trial_balance(std::string_view as_of) {
    auto activity = _activity_by_account("", as_of);
    TrialBalance tb;
    Sum debits, credits;
    for (const Account& a : accounts(false)) {
        auto it = activity.find(a.id);
        if (it == activity.end()) continue;
        double bal = it->second.debit - it->second.credit;
        if (std::fabs(bal) < 0.005) continue;
        TrialBalanceRow row{a.code, a.name, a.type, bal > 0 ? bal : 0.0, bal < 0 ? -bal : 0.0};
        debits += row.debit;
        credits += row.credit;
        tb.rows.push_back(std::move(row));
    }
    tb.total_debit = round2(debits.value());
    tb.total_credit = round2(credits.value());
    return tb;
}

LedgerListing general_ledger(std::int64_t account_id, std::string_view date_from, std::string_view date_to) {
    require_period(date_from, date_to);
    LedgerListing gl;
    gl.account = account_or_fail(account_id);
    bool debit_normal = is_normal_debit(gl.account.type);
    // The opening is everything up to the day before the range (for a start that is not an ISO date, up
    // to and including that text).
    Sum opening;
    double sign = debit_normal ? 1.0 : -1.0;
    auto total = [](std::string_view sql, const Params& params) { return (*q1(sql, params))[0].num(); };
    if (!date_from.empty() && _monthly_balances_used()) {
        Activity before = account_activity(account_id, "", _prev_day(date_from));
        opening += sign * before.debit;
        opening += -sign * before.credit;
    } else if (!date_from.empty()) {
        std::string opening_to = _prev_day(date_from);
        // Entries are mostly posted in date order, so every entry below some id is dated up to opening_to:
        // those lines are summed from the account's index alone (nsum adds them inside SQLite), less the
        // lines of the few voided entries, found through their partial index. Only the lines from that id on
        // are checked against their entry, and not even those when every id from there on is a later entry.
        // Worth it when the later entries are the fewer; otherwise every earlier line is checked.
        auto later = *q1("SELECT count(*), min(id), (SELECT max(id) FROM journal) FROM journal WHERE entry_date > ?",
                         {opening_to});
        std::int64_t later_count = later[0].i64(), all = later[2].is_null() ? 0 : later[2].i64();
        std::int64_t first_later = later[1].is_null() ? all + 1 : later[1].i64();
        std::int64_t checked_from = 0;
        if (later_count * 2 < all) {
            opening += sign * total("SELECT nsum(debit - credit) FROM journal_lines "
                                    "WHERE account_id = ? AND journal_id < ?",
                                    {account_id, first_later});
            // The + keeps the bound off the lines: carried over to l.journal_id, SQLite would read a range of
            // lines per voided entry in place of looking each one up.
            opening += -sign * total(std::string("SELECT nsum(l.debit - l.credit) FROM journal v") +
                                         (on_server() ? " JOIN " : " CROSS JOIN ") +
                                         "journal_lines l ON l.account_id = ? AND l.journal_id = v.id "
                                         "WHERE v.voided IS NOT 0 AND +v.id < ?",
                                     {account_id, first_later});
            checked_from = first_later;
        }
        // The later entries are distinct ids from first_later to all: when there are as many as those ids,
        // no entry from first_later on is dated up to opening_to.
        if (checked_from == 0 || later_count < all - first_later + 1)
            opening += sign * total("SELECT nsum(l.debit - l.credit) FROM journal_lines l "
                                    "JOIN journal j ON j.id = l.journal_id WHERE l.account_id = ? "
                                    "AND l.journal_id >= ? AND j.voided = 0 AND j.entry_date <= ?",
                                    {account_id, checked_from, opening_to});
    }
    struct Listed {
        std::int64_t entry, line;
        LedgerRow row;
    };
    std::vector<Listed> listed;
    Params params;
    std::string sql = "SELECT j.entry_date, j.id, l.id, j.memo, j.reference, j.source, l.debit, l.credit" +
                      _account_lines_sql(account_id, date_from, date_to, params);
    each(sql, params, [&](const Cursor& c) {
        LedgerRow row;
        row.date = c.text(0);
        if (!c.is_null(3)) row.memo = std::string(c.text(3));
        row.ref = c.text(4);
        row.source = c.text(5);
        row.debit = c.num(6);
        row.credit = c.num(7);
        listed.push_back({c.i64(1), c.i64(2), std::move(row)});
    });
    // By date and entry; the lines of one entry in the order they were posted.
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        return std::tie(a.row.date, a.entry, a.line) < std::tie(b.row.date, b.entry, b.line);
    });
    Sum running = opening;
    for (auto& [entry, line, row] : listed) {
        running += debit_normal ? row.debit - row.credit : row.credit - row.debit;
        row.balance = round2(running.value());
        gl.rows.push_back(std::move(row));
    }
    gl.opening = round2(opening.value());
    gl.closing = round2(running.value());
    return gl;
}

std::vector<RecentJournal> recent_journals(int limit, bool with_void) {
    std::vector<RecentJournal> out;
    for (const Row& r :
         q(std::string("SELECT j.*, (SELECT total(debit) FROM journal_lines WHERE journal_id = j.id) AS amount, "
                       "c.name AS contact_name FROM journal j LEFT JOIN contacts c ON c.id = j.contact_id ") +
               (with_void ? "" : "WHERE j.voided = 0 ") + "ORDER BY j.entry_date DESC, j.id DESC LIMIT ?",
           {limit})) {
        RecentJournal e;
        static_cast<JournalEntry&>(e) = _journal_entry(r);
        e.amount = r["amount"].num();
        e.contact_name = r["contact_name"].opt_str();
        out.push_back(std::move(e));
    }
    return out;
}

JournalDetail journal_detail(std::int64_t journal_id) {
    JournalDetail d;
    if (auto r = q1("SELECT * FROM journal WHERE id = ?", {journal_id})) d.entry = _journal_entry(*r);
    for (const Row& r :
         q("SELECT l.*, a.code, a.name, a.type, COALESCE(e.name, '') AS enterprise FROM journal_lines l "
           "JOIN accounts a ON a.id = l.account_id LEFT JOIN enterprises e ON e.id = l.enterprise_id "
           "WHERE l.journal_id = ? ORDER BY l.debit DESC, l.id",
           {journal_id})) {
        d.lines.push_back({r["id"].i64(), r["journal_id"].i64(), r["account_id"].i64(), r["debit"].num(),
                           r["credit"].num(), r["description"].opt_str(),
                           static_cast<int>(r["reconciled"].i64()), r["code"].str(), r["name"].str(),
                           r["type"].str(), r["enterprise_id"].opt_i64(), r["enterprise"].str()});
    }
    return d;
}

std::string fy_start() {
    if (auto stored = get_setting("fy_start")) return *stored;
    return strf("%d-01-01", current_year());
}

}  // namespace core
