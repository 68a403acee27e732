#pragma once
// The fixed-asset register and its monthly straight-line depreciation, posted on demand as one entry per
// asset and month: debit 5800 Depreciation, credit 1590 Accumulated Depreciation.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/users.h"

namespace core {

inline constexpr double DEFAULT_LIFE_YEARS = 5;
// A shorter life would charge a whole cost in a few days' worth of months.
inline constexpr double MIN_LIFE_YEARS = 0.1;

struct FixedAsset {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> acquired;  // for the register only
    double cost = 0;
    double life_years = DEFAULT_LIFE_YEARS;  // 0 or empty reads as 5
    double salvage = 0;
    double accum_dep = 0;                        // posted so far, rounded to 2 decimals
    std::optional<std::string> last_dep_period;  // "YYYY-MM" of the last charge
    int active = 1;
    std::optional<std::string> disposed_on;  // the disposal date; nothing while the asset is held
    std::optional<double> proceeds;          // what the disposal fetched
    std::optional<std::int64_t> enterprise_id;  // the enterprise its depreciation is charged to

    // Cost less the depreciation posted, rounded to 2 decimals.
    double book_value() const;
};

struct DepreciationRun {
    int count = 0;     // assets charged
    double total = 0;  // rounded to 2 decimals
};

// Assets by name (byte order); only active ones unless active_only is false.
std::vector<FixedAsset> assets_list(bool active_only = true);

// Stores a new active asset with nothing depreciated (name trimmed; a life of 0 or none is 5 years,
// no salvage is 0) and returns its id. Posts nothing. Refuses amounts that are not numbers. Its
// depreciation is charged to the enterprise when one is given.
std::int64_t add_asset(std::string_view name, std::string_view acquired, double cost,
                       std::optional<double> life_years = DEFAULT_LIFE_YEARS,
                       std::optional<double> salvage = 0.0,
                       std::optional<std::int64_t> enterprise_id = std::nullopt);

// Charges every active asset one month's straight-line depreciation for the period ("YYYY-MM"; the
// current month when empty), dated the 28th, unless it was already charged for that month or a later one
// or is fully depreciated; the last month takes only what is left above salvage. The whole run commits
// at once: a failure at any asset leaves every asset and the journal as they were.
DepreciationRun run_depreciation(std::string_view period = "", std::string_view created_by = "");

// Disposes of the asset on the date for the proceeds: it stops depreciating (inactive, date and proceeds
// kept) and one "Disposal" entry is posted: the cash account debited with the proceeds, 1590 Accumulated
// Depreciation debited with what was charged, the cost account (a fixed-asset account) credited with the
// cost, and the difference to 4200 Other Income (a gain) or 5900 Other Expenses (a loss). Asset and entry
// commit together with the audit line. Refused for a Viewer, for an asset already disposed of, for proceeds
// below 0 or not a number, for a date before the asset was acquired and in a closed period. Returns the
// entry's id.
std::int64_t dispose_asset(std::int64_t asset_id, std::string_view date, double proceeds,
                           std::int64_t cash_account_id, std::int64_t cost_account_id,
                           const SignedInUser& user);

}  // namespace core
