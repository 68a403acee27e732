#pragma once
// The chart of accounts: the five account types, the seeded chart and the account operations.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/users.h"

namespace core {

inline constexpr const char* ASSET = "Asset";
inline constexpr const char* LIABILITY = "Liability";
inline constexpr const char* EQUITY = "Equity";
inline constexpr const char* INCOME = "Income";
inline constexpr const char* EXPENSE = "Expense";
inline constexpr std::array<std::string_view, 5> ACCOUNT_TYPES = {ASSET, LIABILITY, EQUITY, INCOME, EXPENSE};
// Types whose balance is normally in debit; the rest are normally in credit.
inline constexpr std::array<std::string_view, 2> NORMAL_DEBIT = {ASSET, EXPENSE};
inline constexpr std::array<std::string_view, 3> NORMAL_CREDIT = {LIABILITY, EQUITY, INCOME};

bool is_normal_debit(std::string_view type);

struct Account {
    std::int64_t id = 0;
    std::string code, name, type;
    std::optional<std::string> subtype;
    int is_cash = 0;
    int active = 1;
    std::optional<std::string> notes;
};

// Accounts ordered by code (text order); only active ones unless active_only is false; only the given
// types when the list is not empty.
std::vector<Account> accounts(bool active_only = true, const std::vector<std::string>& types = {});
std::optional<Account> account(std::int64_t id);
std::optional<Account> account_by_code(std::string_view code);
std::optional<Account> account_by_code(long long code);

// Fails with "Invalid account type" for a type other than the five; a duplicate code fails with the
// database's message. Code and name are stored trimmed.
std::int64_t add_account(std::string_view code, std::string_view name, std::string_view type,
                         std::string_view subtype = "", bool is_cash = false);
// Sets name, code, subtype and the two flags at once; the type stays. An unknown id changes nothing.
void update_account(std::int64_t id, std::string_view name, std::string_view code,
                    std::string_view subtype = "", bool is_cash = false, bool active = true);
// Renames the account and retires it from the choosers (or brings it back), with the old and new values
// in the audit log; its code and type never change, and a retired account with a balance stays in every
// report. Refused for a Viewer, without a name, and for retiring an account the program posts to itself.
// A change that changes nothing writes nothing.
void update_account(std::int64_t account_id, std::string_view name, bool active, const SignedInUser& user);
// Whether the program posts to the account of this code by itself (receivables, VAT, payroll, depreciation,
// disposals...), so that it may not be retired.
bool is_program_account(std::string_view code);
// Inserts each seeded account whose code is not taken yet.
void seed_chart_of_accounts();

// The id of the account with this code; fails with a clear message when the chart has none.
std::int64_t _required_account(std::string_view code);

}  // namespace core
