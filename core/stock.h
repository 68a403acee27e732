#pragma once
// Stock items in quantities: the item list, the log of movements (purchases, production batches, sales
// and adjustments), the weighted average unit cost, the stock value with low-stock flags and the
// production made over a period. With the setting "Keep stock value in the books" on, every movement also
// posts the change of the stock's value to Inventory (1200); otherwise nothing here posts to the ledger.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/users.h"

namespace core {

inline constexpr const char* STOCK_PURCHASE = "Purchase";
inline constexpr const char* STOCK_PRODUCTION = "Production";
inline constexpr const char* STOCK_SALE = "Sale";
inline constexpr const char* STOCK_ADJUSTMENT = "Adjustment";
// What a production batch took out of stock; its outputs are "Production" moves.
inline constexpr const char* STOCK_PRODUCTION_INPUT = "Production input";
// Goods a customer sent back: they come in again at the cost they left at, as a purchase would.
inline constexpr const char* STOCK_RETURN = "Return";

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

// One row of a production batch or recipe: an item and its quantity. share is an output's part of the
// batch's cost in percent; absent on every output, the cost is shared by quantity.
struct BatchLine {
    std::int64_t item_id = 0;
    double qty = 0;
    std::optional<double> share;
};

// A stored batch row: what it moved and what that was worth (cost to the cent, unit cost to 4 decimals).
struct BatchMove {
    std::int64_t item_id = 0;
    std::string item_name, unit;
    double qty = 0, unit_cost = 0, cost = 0;
};
struct ProductionBatch {
    std::int64_t id = 0;
    std::string batch_date, note, recipe;  // recipe: the name it was run from, or empty
    double total_cost = 0;                 // what the inputs were worth, and so the outputs together
    std::vector<BatchMove> inputs, outputs;
    double input_qty = 0, output_qty = 0;
    double yield = 0;  // output quantity over input quantity
};

// A saved batch, per unit of its main (first) input: a run of q units makes per_unit × q of each row.
struct Recipe {
    std::int64_t id = 0;
    std::string name;
    std::int64_t main_item_id = 0;
    std::vector<BatchLine> inputs, outputs;  // qty is per unit of the main input
};

// Items by name (byte order); only active ones unless active_only is false.
std::vector<Item> items(bool active_only = true);

// Creates the item (name trimmed, unit as typed; absent numbers count as 0) and, for an opening quantity
// above 0, records an opening purchase of it at the cost price, dated today; with stock value kept in the
// books its value comes from Owner's Capital (3000), as other opening balances do. Returns the new id.
std::int64_t add_item(std::string_view name, std::string_view unit = "kg",
                      std::optional<double> cost_price = 0.0, std::optional<double> selling_price = 0.0,
                      std::optional<double> qty = 0.0, std::optional<double> reorder_level = 0.0);

// Applies one movement atomically and returns the item's new quantity on hand. "Sale" takes away,
// "Purchase" and "Production" add, any other kind adds the quantity with its sign. A purchase at a unit
// cost other than 0 moves the average cost. move_date is today when empty.
// Fails with "Item not found", "Only %g %s in stock.", "Enter a quantity." (0, or below 0 for anything
// but an adjustment) or a not-a-number message, and then stores nothing. A move dated in a closed period
// is refused as require_open_period says.
// With stock value kept in the books, a purchase is paid from paid_from (a cash account, or Accounts
// Payable 2000 for goods bought on credit, which is also what an absent one means); anything else is
// refused. Other kinds post as _move_stock says.
double record_stock_move(std::int64_t item_id, std::string_view kind, double qty,
                         std::optional<double> unit_cost = 0.0, std::string_view note = "",
                         std::string_view move_date = "",
                         std::optional<std::int64_t> paid_from = std::nullopt,
                         std::optional<std::int64_t> enterprise_id = std::nullopt);

// Changes the item's name, unit, reorder level and whether it is active (quantities and costs come from
// its movements only), with the old and new values in the audit log. An inactive item leaves the choosers
// of stock movements and the valuation; its movements stay. Refused for a Viewer, without a name, for a
// reorder level that is not a number of 0 or more, and for retiring an item that still has stock. A change
// that changes nothing writes nothing.
void update_item(std::int64_t item_id, std::string_view name, std::string_view unit, double reorder_level,
                 bool active, const SignedInUser& user);

StockValuation stock_valuation();

// A move that a document or another part of the engine makes, applied as record_stock_move applies one
// ("Return" adds at its unit cost, as a purchase does), inside the caller's transaction. With stock value
// kept, it posts (source "Stock", dated as the move) the change of the item's rounded value less
// value_in_entry: against counter_account when given, else an adjustment or other signed kind against
// 5510 "Stock Losses & Adjustments" (added to the chart when missing) and the rest against Cost of Goods
// Sold. Less than a cent posts nothing.
struct StockMove {
    std::int64_t item_id = 0;
    std::string kind;
    double qty = 0;
    double unit_cost = 0;  // a purchase's or a return's cost of one unit; a sale leaves at the average
    std::string note, move_date;              // move_date: today when empty
    std::optional<std::int64_t> document_id;  // the invoice, bill or credit note it belongs to
    // With stock value kept in the books: what the caller's own entry already put into (above 0) or took
    // out of (below 0) Inventory for this move, and the account that balances the rest of the change in
    // the stock's value (Cost of Goods Sold when absent).
    double value_in_entry = 0;
    std::optional<std::int64_t> counter_account;
    std::string created_by;
    // The enterprise the value posting's income or expense line (Cost of Goods Sold, stock losses) carries.
    std::optional<std::int64_t> enterprise_id = {};
};
struct StockMoveDone {
    double new_qty = 0;
    double value = 0;  // what the move was worth to the cent: qty × the average it left at, or × its unit cost
    std::int64_t move_id = 0;
};
StockMoveDone _move_stock(const StockMove& move);

// The setting "Keep stock value in the books": every stock movement then posts its value, so that
// Inventory (1200) equals the stock's total value. Off unless chosen.
bool stock_value_kept();
// Switching it on posts, dated today and against Owner's Capital (3000), the opening entry that brings
// Inventory to the stock's value that day, in the commit that stores the setting; switching off posts
// nothing. Audited; a switch to what is already set writes nothing. Refused for anyone but an Admin or an
// Accountant.
void set_stock_value_kept(bool on, const SignedInUser& user);

// Records a production batch in one commit: every input leaves stock at its average cost (refused beyond
// stock with "Only %g %s in stock.", as a sale is), and the outputs come in carrying the inputs' total
// cost, shared by quantity or by the outputs' shares (percentages adding up to 100); the last output takes
// the cents the rounding left, so the outputs' costs add up to the inputs'. An output's average cost moves
// as a purchase's does. With a recipe_name, the batch is also saved as that recipe. Refused batches store
// nothing. With stock value kept, the batch's change of the stock's value (only rounding) is posted
// against Cost of Goods Sold (carrying the enterprise when given) in the same commit. Returns the batch's id.
std::int64_t record_production_batch(const std::vector<BatchLine>& inputs, const std::vector<BatchLine>& outputs,
                                     std::string_view note = "", std::string_view batch_date = "",
                                     std::string_view recipe_name = "",
                                     std::optional<std::int64_t> enterprise_id = std::nullopt);

// What the batch's inputs were worth to the cent: the value a ledger posting of the batch would move.
double batch_cost(std::int64_t batch_id);

// Saves a batch's rows as a recipe of that name (trimmed, not taken yet), per unit of the first input.
// Refused as a batch is for its rows, though nothing need be in stock. Returns the recipe's id.
std::int64_t save_recipe(std::string_view name, const std::vector<BatchLine>& inputs,
                         const std::vector<BatchLine>& outputs);
// Recipes by name.
std::vector<Recipe> recipes();
// Runs the recipe for qty units of its main input as record_production_batch does. Returns the batch's id.
std::int64_t run_recipe(std::int64_t recipe_id, double qty, std::string_view note = "",
                        std::string_view batch_date = "");

// Production batches dated within the period (inclusive; an empty bound is not applied), oldest first.
std::vector<ProductionBatch> production_batches(std::string_view date_from, std::string_view date_to);

// Production moves dated within the period (inclusive; an empty bound is not applied), one row per item
// name, largest quantity first.
std::vector<ProductionRow> production_report(std::string_view date_from, std::string_view date_to);

}  // namespace core
