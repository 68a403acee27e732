#pragma once
// Recurring transactions: monthly standing income and expenses, posted by themselves at sign-in.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/users.h"

namespace core {

// One row of `recurring` as stored, with the names of its two accounts (empty when there is no such
// account).
struct RecurringTransaction {
    std::int64_t id = 0;
    std::string kind;  // "Income"; anything else is posted as an expense
    std::string memo;
    double amount = 0;
    std::optional<std::int64_t> account_id;       // the income or expense account
    std::optional<std::int64_t> cash_account_id;  // where the money lands or comes from
    std::optional<std::int64_t> day_of_month;     // below 1 or absent counts as 1
    std::optional<std::string> last_applied;      // "YYYY-MM" last posted; absent or empty until then
    std::optional<int> active;                    // 0 or absent: never posted
    std::optional<std::int64_t> enterprise_id;    // what its income or expense line carries; none: whole farm
    std::string acc_name, cash_name;
};

// Stores an active, never-posted row (memo trimmed) and returns its id. Checking the entry is the
// caller's work, except that an amount that is not a finite number fails with
// "The amount is not a valid number." and stores nothing.
std::int64_t add_recurring(std::string_view kind, std::string_view memo, double amount,
                           std::int64_t account_id, std::int64_t cash_account_id, int day_of_month = 1,
                           std::optional<std::int64_t> enterprise_id = std::nullopt);
// Every row, active or not, by id.
std::vector<RecurringTransaction> list_recurring();
// Changes the amount, the day of the month, the description and, when `enterprise` is given, the enterprise
// (holding none: the whole farm; not given: it stays as it is), with the old and new values in the audit
// log; what was already posted stays as it was. Refused for a Viewer, for an amount that is not a number
// above 0, for a day outside 1 to 31, without a description and for an enterprise the books do not have.
// A change that changes nothing writes nothing.
void update_recurring(std::int64_t recurring_id, double amount, int day_of_month, std::string_view memo,
                      const SignedInUser& user,
                      std::optional<std::optional<std::int64_t>> enterprise = std::nullopt);
// Removes the row; entries already posted from it stay in the books.
void delete_recurring(std::int64_t id);

// Posts, in id order, each active row that has fallen due this month (today()) and was not yet posted for
// it, dated on its day (the 28th at most), and returns how many it posted. Days 29 to 31 fall due from the
// last day of a shorter month; a day above 31 never falls due. Months that passed are not caught up.
// The first failing posting ends the pass and reaches the caller: rows before it stay posted and marked,
// it and the rows after it wait for the next pass. A row due on a date in a closed period is not posted
// nor marked; `waiting`, when given, receives how many such rows wait.
int apply_recurring(std::string_view created_by = "", int* waiting = nullptr);

}  // namespace core
