/*
 * Keeps the chart of accounts: the chart a new book starts with, lookups by id, by code or by type
 * filter, additions, edits, and the list of codes that posting needs. Every read uses one column
 * list and to_account, which reads the columns by position. The first update_account rewrites the
 * account's fields and rebuilds the monthly cash-flow figures when the cash flag changes. The
 * second checks the user's role, refuses to retire an account the program posts to, and writes an
 * audit line only when something changed. _required_account turns a code that is missing from the
 * chart into an error for the caller.
 */
#include "core/chart.h"

#include <algorithm>

#include "core/changes.h"
#include "core/db.h"
#include "core/monthly.h"
#include "core/error.h"
#include "core/text.h"

namespace core {
namespace {

struct SeedAccount {
    const char *code, *name, *type, *subtype;
    int is_cash;
};

// Seeding skips any code already present, so these codes must be unique for every entry to be
// inserted.
constexpr SeedAccount SEED_CHART[] = {
    {"1000", "Cash on Hand", ASSET, "Current Asset", 1},
    {"1010", "Bank Account", ASSET, "Current Asset", 1},
    {"1020", "Mobile Money", ASSET, "Current Asset", 1},
    {"1100", "Accounts Receivable", ASSET, "Current Asset", 0},
    {"1200", "Inventory / Produce Stock", ASSET, "Current Asset", 0},
    {"1300", "Prepaid Expenses", ASSET, "Current Asset", 0},
    {"1500", "Equipment & Machinery", ASSET, "Fixed Asset", 0},
    {"1600", "Motor Vehicles", ASSET, "Fixed Asset", 0},
    {"1700", "Land & Buildings", ASSET, "Fixed Asset", 0},
    {"2000", "Accounts Payable", LIABILITY, "Current Liability", 0},
    {"2100", "VAT Payable", LIABILITY, "Current Liability", 0},
    {"2200", "PAYE / NSSF Payable", LIABILITY, "Current Liability", 0},
    {"2300", "Wages Payable", LIABILITY, "Current Liability", 0},
    {"2500", "Loans Payable", LIABILITY, "Long-term Liability", 0},
    {"3000", "Owner's Capital", EQUITY, "Equity", 0},
    {"3100", "Retained Earnings", EQUITY, "Equity", 0},
    {"3200", "Owner's Drawings", EQUITY, "Equity", 0},
    {"4000", "Sales Revenue", INCOME, "Operating Income", 0},
    {"4010", "Produce Sales", INCOME, "Operating Income", 0},
    {"4020", "Services Income", INCOME, "Operating Income", 0},
    {"4100", "Grants & Subsidies", INCOME, "Other Income", 0},
    {"4200", "Other Income", INCOME, "Other Income", 0},
    {"5000", "Cost of Goods Sold", EXPENSE, "Cost of Sales", 0},
    {"5010", "Farm Inputs (seed, fertilizer)", EXPENSE, "Cost of Sales", 0},
    {"5020", "Produce Purchases", EXPENSE, "Cost of Sales", 0},
    {"5100", "Salaries & Wages", EXPENSE, "Operating Expense", 0},
    {"5200", "Rent", EXPENSE, "Operating Expense", 0},
    {"5300", "Transport & Fuel", EXPENSE, "Operating Expense", 0},
    {"5400", "Utilities (power, water)", EXPENSE, "Operating Expense", 0},
    {"5500", "Packaging & Storage", EXPENSE, "Operating Expense", 0},
    {"5600", "Repairs & Maintenance", EXPENSE, "Operating Expense", 0},
    {"5700", "Bank Charges & Interest", EXPENSE, "Operating Expense", 0},
    {"5800", "Depreciation", EXPENSE, "Operating Expense", 0},
    {"5900", "Other Expenses", EXPENSE, "Operating Expense", 0},
};

// The column order here must match the positions that to_account reads.
constexpr const char* SELECT_ACCOUNT =
    "SELECT id, code, name, type, subtype, is_cash, active, notes FROM accounts";

// Subtype and notes may be null and become empty optionals.
Account to_account(const Row& r) {
    return Account{r[0].i64(),
                   r[1].str(),
                   r[2].str(),
                   r[3].str(),
                   r[4].opt_str(),
                   static_cast<int>(r[5].i64()),
                   static_cast<int>(r[6].i64()),
                   r[7].opt_str()};
}

// `where` is pasted into the SQL as a column name, so it takes only the fixed names used in this
// file; the key is bound as a parameter.
std::optional<Account> one_account(std::string_view where, const Value& key) {
    auto row = q1(std::string(SELECT_ACCOUNT) + " WHERE " + std::string(where) + " = ?", {key});
    if (!row) return std::nullopt;
    return to_account(*row);
}

}  // namespace

bool is_normal_debit(std::string_view type) {
    return std::find(NORMAL_DEBIT.begin(), NORMAL_DEBIT.end(), type) != NORMAL_DEBIT.end();
}

// With no types the filter is left off and every type is returned. {INCOME, EXPENSE} gives "type
// IN (?, ?)" with both values bound in order.
std::vector<Account> accounts(bool active_only, const std::vector<std::string>& types) {
    std::string sql = std::string(SELECT_ACCOUNT) + " WHERE 1=1";
    Params params;
    if (active_only) sql += " AND active = 1";
    if (!types.empty()) {
        sql += " AND type IN (";
        for (size_t i = 0; i < types.size(); ++i) {
            sql += i ? ", ?" : "?";
            params.emplace_back(types[i]);
        }
        sql += ")";
    }
    sql += " ORDER BY code";
    std::vector<Account> out;
    for (const Row& r : q(sql, params)) out.push_back(to_account(r));
    return out;
}

std::optional<Account> account(std::int64_t id) {
    return one_account("id", id);
}

std::optional<Account> account_by_code(std::string_view code) {
    return one_account("code", code);
}

// The number is written without leading zeros, so 1010 looks up "1010".
std::optional<Account> account_by_code(long long code) {
    return account_by_code(std::to_string(code));
}

std::int64_t add_account(std::string_view code, std::string_view name, std::string_view type,
                         std::string_view subtype, bool is_cash) {
    // Only the type is checked; the code and the name are trimmed but not otherwise checked.
    if (std::find(ACCOUNT_TYPES.begin(), ACCOUNT_TYPES.end(), type) == ACCOUNT_TYPES.end())
        throw Error("Invalid account type");
    return ex("INSERT INTO accounts(code, name, type, subtype, is_cash, active) VALUES(?, ?, ?, ?, ?, 1)",
              {trim(code), trim(name), type, subtype, is_cash ? 1 : 0});
}

void update_account(std::int64_t id, std::string_view name, std::string_view code, std::string_view subtype,
                    bool is_cash, bool active) {
    tx([&] {
        // The old cash flag is read inside the same transaction, before the update; a null flag
        // counts as 0, and an unknown id triggers no rebuild.
        auto was = q1("SELECT is_cash FROM accounts WHERE id = ?", {id});
        ex("UPDATE accounts SET name = ?, code = ?, subtype = ?, is_cash = ?, active = ? WHERE id = ?",
           {trim(name), trim(code), subtype, is_cash ? 1 : 0, active ? 1 : 0, id});
        // Which entries move cash, and which way, follows from the accounts that hold it.
        if (was && ((*was)[0].is_null() ? 0 : (*was)[0].i64()) != (is_cash ? 1 : 0)) _rebuild_cash_flow_months();
    });
}

bool is_program_account(std::string_view code) {
    // Every code the engine looks up to post to, and the disposal accounts.
    static constexpr std::string_view CODES[] = {"1100", "1200", "1500", "1590", "2000", "2100",
                                                 "2200", "2300", "2500", "3000", "3100", "3200",
                                                 "4200", "5100", "5150", "5800", "5900"};
    return std::find(std::begin(CODES), std::end(CODES), code) != std::end(CODES);
}

void update_account(std::int64_t account_id, std::string_view name_in, bool active,
                    const SignedInUser& user) {
    // The role is checked before any read or write.
    require_corrector(user, "A Viewer cannot change accounts.");
    std::string name = trim(name_in);
    if (name.empty()) throw Error("Enter a name.");

    tx([&] {
        auto old = account(account_id);
        if (!old) throw Error("Account not found.");
        // Only retiring an active program account is refused; renaming it or reactivating any
        // account is allowed.
        if (!active && old->active && is_program_account(old->code))
            throw Error(strf("Account %s %s is used by the program itself and cannot be retired.",
                             old->code.c_str(), old->name.c_str()));
        ChangeList changes;
        changes.add("name", old->name, name);
        changes.add("active", std::to_string(old->active), active ? "1" : "0");
        // Returning here writes neither the update nor an audit line.
        if (changes.empty()) return;
        ex("UPDATE accounts SET name = ?, active = ? WHERE id = ?", {name, active ? 1 : 0, account_id});
        // For example, renaming 1010 writes "Account 1010: name Bank Account → Main Bank".
        log_audit(user.username, "Changed account", changes.text("Account " + old->code));
    });
}

void seed_chart_of_accounts() {
    // One commit for the whole chart: a new book gets all of it or none.
    tx([] {
        for (const SeedAccount& a : SEED_CHART) {
            ex("INSERT INTO accounts(code, name, type, subtype, is_cash, active) VALUES(?, ?, ?, ?, ?, 1) "
               "ON CONFLICT(code) DO NOTHING",
               {a.code, a.name, a.type, a.subtype, a.is_cash});
        }
    });
}

// Returns the id of the account with this code, or throws an error naming the code when the chart
// has none.
std::int64_t _required_account(std::string_view code) {
    auto a = account_by_code(code);
    if (!a)
        throw Error(
            strf("The chart of accounts has no account with code %.*s.", int(code.size()), code.data()));
    return a->id;
}

}  // namespace core
