#include "core/ledger.h"

#include <cmath>

#include "core/clock.h"
#include "core/dates.h"
#include "core/numbers.h"
#include "core/sum.h"
#include "core/text.h"

namespace core {
namespace {

// Lines of entries that count, within optional date bounds (empty text is no bound).
constexpr const char* LINES_IN_RANGE =
    "FROM journal_lines l JOIN journal j ON j.id = l.journal_id "
    "WHERE j.voided = 0 AND (?1 = '' OR j.entry_date >= ?1) AND (?2 = '' OR j.entry_date <= ?2)";

double normal_balance(const Account& a, const Activity& act) {
    return is_normal_debit(a.type) ? act.debit - act.credit : act.credit - act.debit;
}

Account account_or_fail(std::int64_t account_id) {
    auto a = account(account_id);
    if (!a) throw Error(strf("Account %lld not found.", static_cast<long long>(account_id)));
    return *a;
}

JournalEntry to_entry(const Row& r) {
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
    e.currency = r["currency"].opt_str();
    e.fx_rate = r["fx_rate"].is_null() ? 1.0 : r["fx_rate"].num();
    return e;
}

}  // namespace

double _amt(std::string_view sql, const Params& params) {
    auto row = q1(sql, params);
    if (!row || (*row)[0].is_null()) return 0.0;
    return (*row)[0].num();
}

Activity account_activity(std::int64_t account_id, std::string_view date_from, std::string_view date_to) {
    Sum debit, credit;
    each(std::string("SELECT l.debit, l.credit ") + LINES_IN_RANGE + " AND l.account_id = ?3",
         {date_from, date_to, account_id}, [&](const Cursor& c) {
             debit += c.num(0);
             credit += c.num(1);
         });
    return {debit.value(), credit.value()};
}

std::unordered_map<std::int64_t, Activity> _activity_by_account(std::string_view date_from,
                                                                std::string_view date_to) {
    std::unordered_map<std::int64_t, std::pair<Sum, Sum>> sums;
    each(std::string("SELECT l.account_id, l.debit, l.credit ") + LINES_IN_RANGE, {date_from, date_to},
         [&](const Cursor& c) {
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
    LedgerListing gl;
    gl.account = account_or_fail(account_id);
    bool debit_normal = is_normal_debit(gl.account.type);
    double opening = date_from.empty() ? 0.0 : account_balance(account_id, _prev_day(date_from));
    Sum running;
    running += opening;
    each(std::string("SELECT j.entry_date, j.memo, j.reference, j.source, l.debit, l.credit ") + LINES_IN_RANGE +
             " AND l.account_id = ?3 ORDER BY j.entry_date, j.id",
         {date_from, date_to, account_id}, [&](const Cursor& c) {
             LedgerRow row;
             row.date = c.text(0);
             if (!c.is_null(1)) row.memo = std::string(c.text(1));
             row.ref = c.text(2);
             row.source = c.text(3);
             row.debit = c.num(4);
             row.credit = c.num(5);
             running += debit_normal ? row.debit - row.credit : row.credit - row.debit;
             row.balance = round2(running.value());
             gl.rows.push_back(std::move(row));
         });
    gl.opening = round2(opening);
    gl.closing = round2(running.value());
    return gl;
}

std::vector<RecentJournal> recent_journals(int limit) {
    std::vector<RecentJournal> out;
    for (const Row& r : q("SELECT j.*, (SELECT total(debit) FROM journal_lines WHERE journal_id = j.id) AS amount, "
                          "c.name AS contact_name FROM journal j LEFT JOIN contacts c ON c.id = j.contact_id "
                          "WHERE j.voided = 0 ORDER BY j.entry_date DESC, j.id DESC LIMIT ?",
                          {limit})) {
        RecentJournal e;
        static_cast<JournalEntry&>(e) = to_entry(r);
        e.amount = r["amount"].num();
        e.contact_name = r["contact_name"].opt_str();
        out.push_back(std::move(e));
    }
    return out;
}

JournalDetail journal_detail(std::int64_t journal_id) {
    JournalDetail d;
    if (auto r = q1("SELECT * FROM journal WHERE id = ?", {journal_id})) d.entry = to_entry(*r);
    for (const Row& r : q("SELECT l.*, a.code, a.name FROM journal_lines l JOIN accounts a ON a.id = l.account_id "
                          "WHERE l.journal_id = ? ORDER BY l.debit DESC, l.id",
                          {journal_id})) {
        d.lines.push_back({r["id"].i64(), r["journal_id"].i64(), r["account_id"].i64(), r["debit"].num(),
                           r["credit"].num(), r["description"].opt_str(), static_cast<int>(r["reconciled"].i64()),
                           r["code"].str(), r["name"].str()});
    }
    return d;
}

std::string fy_start() {
    if (auto stored = get_setting("fy_start")) return *stored;
    return strf("%d-01-01", current_year());
}

}  // namespace core
