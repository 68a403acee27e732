#include "core/recurring.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "core/changes.h"
#include "core/clock.h"
#include "core/db.h"
#include "core/enterprises.h"
#include "core/error.h"
#include "core/journal.h"
#include "core/numbers.h"
#include "core/periods.h"
#include "core/text.h"

namespace core {
namespace {

// Entries are never dated past the 28th, so that every month has the same posting day.
constexpr std::int64_t LAST_ENTRY_DAY = 28;
constexpr std::int64_t LONGEST_MONTH = 31;

RecurringTransaction to_recurring(const Row& r) {
    RecurringTransaction t;
    t.id = r["id"].i64();
    t.kind = r["kind"].str();
    t.memo = r["memo"].str();
    t.amount = r["amount"].num();
    t.account_id = r["account_id"].opt_i64();
    t.cash_account_id = r["cash_account_id"].opt_i64();
    t.day_of_month = r["day_of_month"].opt_i64();
    t.last_applied = r["last_applied"].opt_str();
    if (auto flag = r["active"].opt_i64()) t.active = *flag != 0 ? 1 : 0;
    t.enterprise_id = r["enterprise_id"].opt_i64();
    t.acc_name = r["acc_name"].str();
    t.cash_name = r["cash_name"].str();
    return t;
}

// Days in the month of today's date "YYYY-MM-DD".
std::int64_t month_length(const std::string& date) {
    std::chrono::year_month_day_last last{
        std::chrono::year(std::stoi(date.substr(0, 4))),
        std::chrono::month_day_last(std::chrono::month(static_cast<unsigned>(std::stoi(date.substr(5, 2)))))};
    return static_cast<unsigned>(last.day());
}

// How the audit log names an item's enterprise.
std::string enterprise_name(std::optional<std::int64_t> enterprise_id) {
    if (!enterprise_id) return WHOLE_FARM;
    auto r = q1("SELECT name FROM enterprises WHERE id = ?", {*enterprise_id});
    return r ? (*r)[0].str() : strf("Enterprise %lld", static_cast<long long>(*enterprise_id));
}

}  // namespace

std::int64_t add_recurring(std::string_view kind, std::string_view memo, double amount,
                           std::int64_t account_id, std::int64_t cash_account_id, int day_of_month,
                           std::optional<std::int64_t> enterprise_id) {
    // SQLite stores a NaN as NULL and keeps an infinity, and neither can ever be posted: the row would
    // fail every pass and hold back the rows after it.
    if (!std::isfinite(amount)) throw Error("The amount is not a valid number.");
    return ex(
        "INSERT INTO recurring(kind, memo, amount, account_id, cash_account_id, day_of_month, last_applied, "
        "active, enterprise_id) VALUES(?, ?, ?, ?, ?, ?, NULL, 1, ?)",
        {kind, trim(memo), amount, account_id, cash_account_id, day_of_month, enterprise_id});
}

std::vector<RecurringTransaction> list_recurring() {
    std::vector<RecurringTransaction> out;
    for (const Row& r :
         q("SELECT r.*, COALESCE(a.name, '') AS acc_name, COALESCE(c.name, '') AS cash_name FROM recurring r "
           "LEFT JOIN accounts a ON a.id = r.account_id LEFT JOIN accounts c ON c.id = r.cash_account_id "
           "ORDER BY r.id"))
        out.push_back(to_recurring(r));
    return out;
}

void update_recurring(std::int64_t recurring_id, double amount, int day_of_month, std::string_view memo_in,
                      const SignedInUser& user, std::optional<std::optional<std::int64_t>> enterprise) {
    require_corrector(user, "A Viewer cannot change recurring transactions.");
    if (!std::isfinite(amount) || amount <= 0) throw Error("Enter an amount above 0.");
    if (day_of_month < 1 || day_of_month > 31) throw Error("Enter a day of the month from 1 to 31.");
    std::string memo = trim(memo_in);
    if (memo.empty()) throw Error("Enter a description.");

    if (enterprise && *enterprise && !q1("SELECT 1 FROM enterprises WHERE id = ?", {**enterprise}))
        throw Error("Enterprise not found.");

    tx([&] {
        auto old = q1("SELECT * FROM recurring WHERE id = ?", {recurring_id});
        if (!old) throw Error("Recurring transaction not found.");
        ChangeList changes;
        changes.add("amount", quantity_text((*old)["amount"].num()), quantity_text(amount));
        changes.add("day", std::to_string((*old)["day_of_month"].i64()), std::to_string(day_of_month));
        changes.add("description", (*old)["memo"].str(), memo);
        const std::optional<std::int64_t> old_enterprise = (*old)["enterprise_id"].opt_i64();
        const std::optional<std::int64_t> new_enterprise = enterprise.value_or(old_enterprise);
        changes.add("enterprise", enterprise_name(old_enterprise), enterprise_name(new_enterprise));
        if (changes.empty()) return;
        ex("UPDATE recurring SET amount = ?, day_of_month = ?, memo = ?, enterprise_id = ? WHERE id = ?",
           {amount, day_of_month, memo, new_enterprise, recurring_id});
        log_audit(user.username, "Changed recurring transaction",
                  changes.text(strf("Recurring %lld", static_cast<long long>(recurring_id))));
    });
}

void delete_recurring(std::int64_t id) {
    ex("DELETE FROM recurring WHERE id = ?", {id});
}

int apply_recurring(std::string_view created_by, int* waiting) {
    const std::string date = today();
    const std::string period = date.substr(0, 7);
    const std::int64_t day_today = std::stoll(date.substr(8, 2));
    const std::int64_t days_in_month = month_length(date);

    int posted = 0;
    if (waiting) *waiting = 0;
    for (const RecurringTransaction& r : list_recurring()) {
        if (!r.active.value_or(0)) continue;
        if (r.last_applied == period) continue;
        // A day below 1 would otherwise be due every month and make a date that does not exist.
        std::int64_t day = std::max<std::int64_t>(r.day_of_month.value_or(1), 1);
        if (day > LONGEST_MONTH) continue;
        // A 29th to 31st still falls due in a shorter month, from its last day.
        if (day_today < std::min(day, days_in_month)) continue;

        std::string entry_date =
            strf("%s-%02lld", period.c_str(), static_cast<long long>(std::min(day, LAST_ENTRY_DAY)));
        // Due in a closed period: it stays unmarked and posts at a sign-in after the books reopen.
        if (!period_is_open(entry_date)) {
            if (waiting) ++*waiting;
            continue;
        }
        std::string memo = strf("%s (recurring)", (r.memo.empty() ? r.kind : r.memo).c_str());
        // A missing account becomes id 0, which no account has: the posting then fails in the database.
        std::int64_t account = r.account_id.value_or(0);
        std::int64_t cash = r.cash_account_id.value_or(0);
        // The entry and the mark stand or fall together, so a row is never posted twice for one month. The
        // mark is read again inside: another program signing in at the same moment may have posted it since
        // the list was read (on a server the scope then collides and runs again, and finds the mark).
        bool done = tx([&] {
            auto mark = q1("SELECT last_applied FROM recurring WHERE id = ?", {r.id});
            if (!mark || (*mark)[0].str() == period) return false;
            if (r.kind == "Income")
                record_income(entry_date, r.amount, account, cash, memo, std::nullopt, created_by, std::nullopt,
                              std::nullopt, r.enterprise_id);
            else
                record_expense(entry_date, r.amount, account, cash, memo, std::nullopt, created_by, std::nullopt,
                               std::nullopt, r.enterprise_id);
            ex("UPDATE recurring SET last_applied = ? WHERE id = ?", {period, r.id});
            return true;
        });
        if (done) ++posted;
    }
    return posted;
}

}  // namespace core
