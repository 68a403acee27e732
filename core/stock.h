#pragma once
// Stock items in quantities: the item list, the log of movements (purchases, production batches, sales
// and adjustments), the weighted average unit cost, the stock value with low-stock flags and the
// production made over a period. Nothing here posts to the ledger.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/users.h"

#include "core/users.h"

namespace core {

inline constexpr const char* STOCK_PURCHASE = "Purchase";
inline constexpr const char* STOCK_PRODUCTION = "Production";
inline constexpr const char* STOCK_SALE = "Sale";
inline constexpr const char* STOCK_ADJUSTMENT = "Adjustment";

struct Item {
    std::int64_t id = 0;
    std::string name, unit;
    double cost_price = 0;  // weighted average cost of one unit, four decimals
    double selling_price = 0;
    double qty = 0;  // on hand; fractions allowed
    double reorder_level = 0;
    int active = 1;
};

struct StockValuationRow {
    std::string name, unit;
    double qty = 0;
    double cost = 0;   // average unit cost
    double value = 0;  // qty × cost, rounded to 2 decimals
    bool low = false;  // qty at or below the reorder level
};
struct StockValuation {
    std::vector<StockValuationRow> rows;  // active items in name order
    double total = 0;                     // sum of the rounded values, rounded to 2 decimals
};

struct ProductionRow {
    std::string item_name;
    double produced = 0;
    std::int64_t batches = 0;
};

// Items by name (byte order); only active ones unless active_only is false.
std::vector<Item> items(bool active_only = true);

// Creates the item (name trimmed, unit as typed; absent numbers count as 0) and, for an opening quantity
// above 0, records an opening purchase of it at the cost price, dated today. Returns the new id.
std::int64_t add_item(std::string_view name, std::string_view unit = "kg",
                      std::optional<double> cost_price = 0.0, std::optional<double> selling_price = 0.0,
                      std::optional<double> qty = 0.0, std::optional<double> reorder_level = 0.0);

// Applies one movement atomically and returns the item's new quantity on hand. "Sale" takes away,
// "Purchase" and "Production" add, any other kind adds the quantity with its sign. A purchase at a unit
// cost other than 0 moves the average cost. move_date is today when empty.
// Fails with "Item not found", "Only %g %s in stock.", "Enter a quantity." (0, or below 0 for anything
// but an adjustment) or a not-a-number message, and then stores nothing. A move dated in a closed period
// is refused as require_open_period says.
double record_stock_move(std::int64_t item_id, std::string_view kind, double qty,
                         std::optional<double> unit_cost = 0.0, std::string_view note = "",
                         std::string_view move_date = "");

// Changes the item's name, unit, reorder level and whether it is active (quantities and costs come from
// its movements only), with the old and new values in the audit log. An inactive item leaves the choosers
// of stock movements. Refused for a Viewer, without a name and for a reorder level that is not a number
// of 0 or more. A change that changes nothing writes nothing.
void update_item(std::int64_t item_id, std::string_view name, std::string_view unit, double reorder_level,
                 bool active, const SignedInUser& user);

// Changes the item's name, unit, reorder level and whether it is active (quantities and costs come from
// its movements only), with the old and new values in the audit log. An inactive item leaves the choosers
// of stock movements and the valuation; its movements stay. Refused for a Viewer, without a name, for a
// reorder level that is not a number of 0 or more, and for retiring an item that still has stock. A change
// that changes nothing writes nothing.
void update_item(std::int64_t item_id, std::string_view name, std::string_view unit, double reorder_level,
                 bool active, const SignedInUser& user);

StockValuation stock_valuation();

// Production moves dated within the period (inclusive; an empty bound is not applied), one row per item
// name, largest quantity first.
std::vector<ProductionRow> production_report(std::string_view date_from, std::string_view date_to);

}  // namespace core
