/*
 * Keeps stock items with their quantities and weighted average costs, logs each change as a
 * stock_moves row, and records production batches and reusable recipes. Single moves go through
 * _move_stock and batches through record_production_batch. Each runs in one transaction that reads
 * the item rows, updates quantity and cost, and logs the moves. When the stock_in_books setting is
 * on, both compare stock_value_of before and after the change and post the difference to Inventory
 * with post_stock_value, so the ledger follows the valuation. Recipes store quantities per unit of
 * their first input, and run_recipe scales them into a batch.
 */
#include "core/stock.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "core/changes.h"
#include "core/chart.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/db.h"
#include "core/error.h"
#include "core/journal.h"
#include "core/ledger.h"
#include "core/numbers.h"
#include "core/periods.h"
#include "core/sum.h"
#include "core/text.h"

namespace core {
namespace {

// SQLite stores a NaN as NULL and an infinity as itself: either would be read back as a quantity or a
// cost that no later arithmetic can recover from.
double finite_or_refuse(std::optional<double> x, const char* message) {
    // An absent value counts as 0; only a present NaN or infinity is refused.
    double v = x.value_or(0.0);
    if (!std::isfinite(v)) throw Error(message);
    return v;
}

// What the items are worth as the valuation counts them: active items only, each qty × average cost
// to the cent. The ledger follows this figure, not qty × cost of each move, so the two cannot drift apart.
double stock_value_of(const std::vector<std::int64_t>& item_ids) {
    // Each item is rounded to the cent before summing, as stock_valuation rounds its rows. A
    // missing or inactive item adds nothing, so a move on an inactive item changes this figure by
    // 0 and posts nothing.
    Sum total;
    for (std::int64_t id : item_ids)
        if (auto r = q1("SELECT qty, cost_price FROM items WHERE id = ? AND active = 1", {id}))
            total += round2((*r)["qty"].num() * (*r)["cost_price"].num());
    return round2(total.value());
}

// Stock written off or found: an operating expense of its own, added to the chart the first time.
std::int64_t stock_loss_account() {
    // Looked up by code alone, so any existing account with code 5510 is used whatever its name.
    if (auto found = account_by_code("5510")) return found->id;
    return add_account("5510", "Stock Losses & Adjustments", EXPENSE, "Operating Expense");
}

// Moves `amount` into Inventory (out of it when below 0) against the counter account, in the caller's
// transaction. Nothing is posted for less than a cent.
void post_stock_value(double amount, std::int64_t counter, std::string_view date, std::string_view memo,
                      std::string_view created_by, std::optional<std::int64_t> enterprise_id) {
    // Rounded first so the zero check and both lines use the same cent figure: -12.344 becomes
    // -12.34, which debits the counter account and credits Inventory 12.34 each.
    amount = round2(amount);
    if (amount == 0) return;
    const std::int64_t inventory = _required_account("1200");
    const double a = std::fabs(amount);
    const std::string m(memo);
    const std::int64_t debit = amount > 0 ? inventory : counter, credit = amount > 0 ? counter : inventory;
    // Each line takes its enterprise from _line_enterprise for its own account.
    post_journal(date, memo,
                 {{debit, a, 0.0, m, _line_enterprise(debit, enterprise_id)},
                  {credit, 0.0, a, m, _line_enterprise(credit, enterprise_id)}},
                 "", "Stock", std::nullopt, created_by);
}

Item to_item(const Row& r) {
    Item it;
    it.id = r["id"].i64();
    it.name = r["name"].str();
    it.unit = r["unit"].str();
    it.cost_price = r["cost_price"].num();
    it.selling_price = r["selling_price"].num();
    it.qty = r["qty"].num();
    it.reorder_level = r["reorder_level"].num();
    it.active = static_cast<int>(r["active"].i64());
    return it;
}

}  // namespace

std::vector<Item> items(bool active_only) {
    std::string sql = "SELECT * FROM items";
    if (active_only) sql += " WHERE active = 1";
    // Ties on name fall back to id, so equal names keep one order between calls.
    sql += " ORDER BY name, id";
    std::vector<Item> out;
    for (const Row& r : q(sql)) out.push_back(to_item(r));
    return out;
}

std::int64_t add_item(std::string_view name, std::string_view unit, std::optional<double> cost_price,
                      std::optional<double> selling_price, std::optional<double> qty,
                      std::optional<double> reorder_level) {
    // All four figures are checked before the transaction; an absent one is stored as 0.
    double cost = finite_or_refuse(cost_price, "The cost price is not a valid number.");
    double price = finite_or_refuse(selling_price, "The selling price is not a valid number.");
    double opening = finite_or_refuse(qty, "The quantity is not a valid number.");
    double level = finite_or_refuse(reorder_level, "The reorder level is not a valid number.");
    // One unit of work: an item whose opening stock failed to record would be re-added by the user,
    // leaving a stray empty twin behind.
    return tx([&] {
        // The row starts at quantity 0 so the opening stock arrives through _move_stock, which
        // sets the quantity and average cost and logs the move like any purchase.
        std::int64_t id =
            ex("INSERT INTO items(name, unit, cost_price, selling_price, qty, reorder_level, active) "
               "VALUES(?, ?, ?, ?, 0, ?, 1)",
               {trim(name), unit, cost, price, level});
        // Only a positive opening quantity is recorded; zero or a negative figure leaves the item
        // empty without an error.
        if (opening > 0) {
            // Opening stock was not bought today: with its value kept in the books it is the owner's
            // capital, as every other opening balance is.
            StockMove move;
            move.item_id = id;
            move.kind = STOCK_PURCHASE;
            move.qty = opening;
            move.unit_cost = cost;
            move.note = "Opening stock";
            move.move_date = today();
            // The counter account is set whether or not stock is kept in the books; _move_stock
            // uses it only when it is.
            move.counter_account = _required_account("3000");
            _move_stock(move);
        }
        return id;
    });
}

double record_stock_move(std::int64_t item_id, std::string_view kind, double qty,
                         std::optional<double> unit_cost, std::string_view note, std::string_view move_date,
                         std::optional<std::int64_t> paid_from, std::optional<std::int64_t> enterprise_id) {
    double cost_in = finite_or_refuse(unit_cost, "The unit cost is not a valid number.");
    StockMove move;
    // Only a purchase made while stock is kept needs a paying account; for other kinds, or with
    // stock out of the books, the counter stays unset and _move_stock picks one.
    if (kind == STOCK_PURCHASE && stock_value_kept()) {
        // Goods bought with nothing said about paying are owed to the supplier until paid.
        const std::int64_t counter = paid_from.value_or(_required_account("2000"));
        auto a = account(counter);
        if (!a) throw Error("Account not found.");
        // A cash account or the account with code 2000 is accepted; anything else is refused
        // before any stock changes.
        if (!a->is_cash && a->code != "2000")
            throw Error("Choose a cash account, or Accounts Payable for goods bought on credit.");
        move.counter_account = counter;
    }
    move.item_id = item_id;
    move.kind = kind;
    move.qty = qty;
    move.unit_cost = cost_in;
    move.note = note;
    move.move_date = move_date;
    move.enterprise_id = enterprise_id;
    // The quantity itself is checked inside _move_stock.
    return _move_stock(move).new_qty;
}

StockMoveDone _move_stock(const StockMove& move) {
    require_iso_date(move.move_date, true);  // empty is today
    const std::string date = move.move_date.empty() ? today() : move.move_date;
    // Stock counted at a closed date is part of what was filed.
    require_open_period(date);
    // The quantity, the average cost and the log line are one fact: they commit together or not at all,
    // so the log always explains the quantity on hand.
    return tx([&] {
        // The item is read inside the transaction, so the quantity and cost it works from are the
        // ones it then updates.
        auto found = q1("SELECT * FROM items WHERE id = ?", {move.item_id});
        if (!found) throw Error("Item not found");
        const Row& item = *found;
        const std::string_view kind = move.kind;
        const bool kept = stock_value_kept();
        // Taken before any update, so the later difference is this move's effect alone.
        const double value_before = kept ? stock_value_of({move.item_id}) : 0.0;
        const double qty = move.qty;

        if (!std::isfinite(qty)) throw Error("The quantity is not a valid number.");
        double cost_in = finite_or_refuse(move.unit_cost, "The unit cost is not a valid number.");
        bool sale = kind == STOCK_SALE;
        bool costed_in = kind == STOCK_PURCHASE || kind == STOCK_RETURN;
        // Any kind other than sale, purchase, return and production is treated as a signed
        // adjustment.
        bool signed_kind = !sale && !costed_in && kind != STOCK_PRODUCTION;
        // Only an adjustment carries a sign; a negative sale would add stock and a negative batch would
        // count against production. A move of nothing is an input slip.
        if (qty == 0 || (qty < 0 && !signed_kind)) throw Error("Enter a quantity.");

        double on_hand = item["qty"].num();
        // A sale subtracts; every other kind adds, so a negative adjustment reduces stock.
        double new_qty = on_hand + (sale ? -qty : qty);
        if (!std::isfinite(new_qty)) throw Error("The quantity is not a valid number.");
        // The small tolerance lets through a result that floating point leaves just below zero;
        // anything beyond it is refused.
        if (new_qty < -0.001)
            throw Error(strf("Only %s %s in stock.", quantity_text(on_hand).c_str(), item["unit"].str().c_str()));

        const double current = item["cost_price"].num();
        // Purchases and returns with a nonzero cost re-average: 10 on hand at 2.00 plus 5 at 3.20
        // gives (20 + 16) / 15 = 2.40. A zero cost leaves the average as it was, and other kinds
        // never change it.
        if (costed_in && cost_in != 0 && qty > 0 && on_hand + qty > 0) {
            double average = round_to((on_hand * current + qty * cost_in) / (on_hand + qty), 4);
            if (!std::isfinite(average)) throw Error("The unit cost is not a valid number.");
            ex("UPDATE items SET cost_price = ? WHERE id = ?", {average, move.item_id});
        }
        // The logged value prices the quantity at the incoming cost for purchases and returns, and
        // at the average before this move for every other kind, to the cent.
        const double value = round2(std::fabs(qty) * (costed_in ? cost_in : current));
        ex("UPDATE items SET qty = ? WHERE id = ?", {new_qty, move.item_id});
        std::int64_t move_id =
            ex("INSERT INTO stock_moves(item_id, item_name, move_date, kind, qty, unit_cost, note, created_at, "
               "document_id, value) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {move.item_id, item["name"].str(), date, kind, qty, cost_in, move.note, now(), move.document_id,
                value});
        if (kept) {
            // An explicit counter account wins; otherwise adjustments go to the stock loss account
            // and every other kind to the account with code 5000.
            std::int64_t counter = move.counter_account ? *move.counter_account
                                   : signed_kind        ? stock_loss_account()
                                                        : _required_account("5000");
            std::string what(kind);
            for (char& c : what) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // What is posted is the change in the item's valuation less move.value_in_entry, not
            // the logged value, so the rounding of the new average reaches the ledger too.
            post_stock_value(stock_value_of({move.item_id}) - value_before - move.value_in_entry, counter, date,
                             strf("Stock %s: %s, %s %s", what.c_str(), item["name"].str().c_str(),
                                  quantity_text(qty).c_str(), item["unit"].str().c_str()),
                             move.created_by, move.enterprise_id);
        }
        return StockMoveDone{new_qty, value, move_id};
    });
}

bool stock_value_kept() { return get_setting("stock_in_books", "0") == "1"; }

void set_stock_value_kept(bool on, const SignedInUser& user) {
    require_corrector(user, "Only an Admin or an Accountant can change how stock is kept in the books.");
    tx([&] {
        // Setting the state it already has does nothing and writes no audit line.
        if (stock_value_kept() == on) return;
        set_setting("stock_in_books", on ? "1" : "0");
        // Turning it off posts nothing; Inventory keeps whatever it holds.
        if (!on) {
            log_audit(user.username, "Stopped keeping stock value in the books");
            return;
        }
        // From today on every movement posts its change, so Inventory only has to start from the stock's
        // value as it stands; what was there before (by hand or from an earlier time on) is brought to it.
        const std::int64_t inventory = _required_account("1200");
        const double total = stock_valuation().total;
        // Only the gap is posted: with a valuation of 1,500.00 and Inventory at 200.00, 1,300.00
        // is debited to Inventory against account 3000. With no gap nothing is posted, but the
        // audit line is still written.
        const double opening = round2(total - account_balance(inventory));
        post_stock_value(opening, _required_account("3000"), today(), "Opening stock value", user.username, std::nullopt);
        log_audit(user.username, "Kept stock value in the books",
                  strf("Inventory brought to %s (%s)", money(total).c_str(), money(opening).c_str()));
    });
}

StockValuation stock_valuation() {
    StockValuation out;
    Sum total;
    for (const Item& it : items(true)) {
        // A row is flagged for reorder once its quantity is at or below its reorder level.
        StockValuationRow row{it.name,
                              it.unit,
                              it.qty,
                              it.cost_price,
                              round2(it.qty * it.cost_price),
                              it.qty <= it.reorder_level};
        // Summing the rounded rows gives the same figure stock_value_of gives for all active
        // items.
        total += row.value;
        out.rows.push_back(std::move(row));
    }
    out.total = round2(total.value());
    return out;
}

std::vector<ProductionRow> production_report(std::string_view date_from, std::string_view date_to) {
    require_period(date_from, date_to);
    // Only output moves are summed, grouped by the name stored on each move, so a renamed item's
    // earlier batches stay under the old name.
    std::string sql =
        "SELECT item_name, sum(qty) AS produced, count(*) AS batches FROM stock_moves "
        "WHERE kind = ?";
    Params params{STOCK_PRODUCTION};
    if (!date_from.empty()) {
        sql += " AND move_date >= ?";
        params.emplace_back(date_from);
    }
    if (!date_to.empty()) {
        sql += " AND move_date <= ?";
        params.emplace_back(date_to);
    }
    sql += " GROUP BY item_name ORDER BY produced DESC, item_name";
    std::vector<ProductionRow> out;
    for (const Row& r : q(sql, params))
        out.push_back({r["item_name"].str(), r["produced"].num(), r["batches"].i64()});
    return out;
}

namespace {

// Rows as typed: each an item and a quantity above 0, at least one of each side, and shares on every
// output or on none, adding up to 100.
void check_batch_rows(const std::vector<BatchLine>& inputs, const std::vector<BatchLine>& outputs) {
    if (inputs.empty()) throw Error("Enter what the batch used.");
    if (outputs.empty()) throw Error("Enter what the batch made.");
    for (const auto* side : {&inputs, &outputs})
        for (const BatchLine& l : *side) {
            if (!std::isfinite(l.qty)) throw Error("The quantity is not a valid number.");
            // Refuses zero and negative quantities alike.
            if (!(l.qty > 0)) throw Error("Enter a quantity.");
            if (!q1("SELECT id FROM items WHERE id = ?", {l.item_id})) throw Error("Item not found");
        }
    std::size_t shared = 0;
    Sum shares;
    for (const BatchLine& l : outputs)
        if (l.share) {
            ++shared;
            // A share may be 0 but not negative.
            if (!std::isfinite(*l.share) || *l.share < 0) throw Error("The shares must add up to 100 %.");
            shares += *l.share;
        }
    if (shared != 0 && shared != outputs.size())
        throw Error("Give every output a share, or none to share the cost by quantity.");
    // The tolerance allows for floating point, so 33.33 + 33.33 + 33.34 passes.
    if (shared != 0 && std::fabs(shares.value() - 100) > 0.0001) throw Error("The shares must add up to 100 %.");
}

std::int64_t insert_recipe(std::string_view name_in, const std::vector<BatchLine>& inputs,
                           const std::vector<BatchLine>& outputs) {
    std::string name = trim(name_in);
    if (name.empty()) throw Error("Enter a name.");
    // Names are compared after trimming; a duplicate throws inside the caller's transaction.
    if (q1("SELECT id FROM recipes WHERE name = ?", {name}))
        throw Error(strf("A recipe named %s already exists.", name.c_str()));
    // Quantities are stored per unit of the first input, which check_batch_rows keeps above 0:
    // inputs of 50 and 2 with an output of 40 are stored as 1, 0.04 and 0.8.
    const double main = inputs.front().qty;
    std::int64_t id = ex("INSERT INTO recipes(name, main_item_id, created_at) VALUES(?, ?, ?)",
                         {name, inputs.front().item_id, now()});
    for (const auto& [side, role] : {std::pair{&inputs, "in"}, std::pair{&outputs, "out"}})
        for (const BatchLine& l : *side)
            ex("INSERT INTO recipe_lines(recipe_id, role, item_id, per_unit, share) VALUES(?, ?, ?, ?, ?)",
               {id, role, l.item_id, l.qty / main, l.share ? Value(*l.share) : Value()});
    return id;
}

BatchMove to_batch_move(const Row& r) {
    return {r["item_id"].i64(), r["item_name"].str(), r["unit"].str(), r["qty"].num(), r["unit_cost"].num(),
            r["value"].num()};
}

}  // namespace

std::int64_t record_production_batch(const std::vector<BatchLine>& inputs, const std::vector<BatchLine>& outputs,
                                     std::string_view note, std::string_view batch_date_in,
                                     std::string_view recipe_name, std::optional<std::int64_t> enterprise_id) {
    require_iso_date(batch_date_in, true);
    const std::string batch_date = batch_date_in.empty() ? today() : std::string(batch_date_in);
    require_open_period(batch_date);
    // The inputs leaving, the outputs arriving with their cost and the batch itself are one fact: a batch
    // half stored would leave grain both milled and in the store.
    return tx([&] {
        // Rows are checked inside the transaction, after the date and period checks.
        check_batch_rows(inputs, outputs);
        const bool kept = stock_value_kept();
        std::vector<std::int64_t> moved;
        // Each item is listed once even when it appears twice or on both sides, so its value is
        // counted once in the before and after figures.
        for (const auto* side : {&inputs, &outputs})
            for (const BatchLine& l : *side)
                if (std::find(moved.begin(), moved.end(), l.item_id) == moved.end()) moved.push_back(l.item_id);
        const double value_before = kept ? stock_value_of(moved) : 0.0;
        // The batch row comes first so its id can go on each move; total cost and recipe are
        // filled in at the end.
        std::int64_t batch = ex("INSERT INTO production_batches(batch_date, note, recipe_id, total_cost, created_at) "
                                "VALUES(?, ?, NULL, 0, ?)",
                                {batch_date, note, now()});
        Sum total;
        for (const BatchLine& l : inputs) {
            // Each input re-reads its item, so a repeated input line sees the quantity the
            // previous one left.
            Row item = *q1("SELECT * FROM items WHERE id = ?", {l.item_id});
            const double on_hand = item["qty"].num(), average = item["cost_price"].num();
            if (on_hand - l.qty < -0.001)
                throw Error(strf("Only %s %s in stock.", quantity_text(on_hand).c_str(), item["unit"].str().c_str()));
            // An input is costed at the item's current average to the cent, and its average stays
            // as it was.
            const double cost = round2(l.qty * average);
            total += cost;
            ex("UPDATE items SET qty = ? WHERE id = ?", {on_hand - l.qty, l.item_id});
            ex("INSERT INTO stock_moves(item_id, item_name, move_date, kind, qty, unit_cost, note, created_at, "
               "batch_id, value) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {l.item_id, item["name"].str(), batch_date, STOCK_PRODUCTION_INPUT, l.qty, average, note, now(),
                batch, cost});
        }
        const double total_cost = round2(total.value());
        Sum out_qty;
        for (const BatchLine& l : outputs) out_qty += l.qty;
        Sum given;
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            const BatchLine& l = outputs[i];
            // The last output takes what rounding left over, so the batch's value neither grows nor shrinks.
            const double cost = i + 1 == outputs.size()
                                     ? round2(total_cost - given.value())
                                     : round2(l.share ? total_cost * *l.share / 100 : total_cost * l.qty / out_qty.value());
            given += cost;
            Row item = *q1("SELECT * FROM items WHERE id = ?", {l.item_id});
            const double on_hand = item["qty"].num();
            double average = item["cost_price"].num();
            // The output's cost joins the average over the new quantity; with nothing on hand
            // before, the average becomes cost / qty, and with a non-positive total the old
            // average stays.
            if (on_hand + l.qty > 0) average = round_to((on_hand * average + cost) / (on_hand + l.qty), 4);
            ex("UPDATE items SET qty = ?, cost_price = ? WHERE id = ?", {on_hand + l.qty, average, l.item_id});
            // The logged unit cost is the output's cost per unit, to four decimals.
            ex("INSERT INTO stock_moves(item_id, item_name, move_date, kind, qty, unit_cost, note, created_at, "
               "batch_id, value) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {l.item_id, item["name"].str(), batch_date, STOCK_PRODUCTION, l.qty, round_to(cost / l.qty, 4), note,
                now(), batch, cost});
        }
        ex("UPDATE production_batches SET total_cost = ? WHERE id = ?", {total_cost, batch});
        // The outputs carry the inputs' cost, so the stock's value changes only by the rounding of the
        // items' values and averages.
        if (kept)
            post_stock_value(stock_value_of(moved) - value_before, _required_account("5000"), batch_date,
                             strf("Stock production batch %lld", static_cast<long long>(batch)), "", enterprise_id);
        // A recipe is saved only for a non-blank name; a name already in use throws inside the
        // transaction, taking the whole batch with it.
        if (!trim(recipe_name).empty()) {
            std::int64_t recipe = insert_recipe(recipe_name, inputs, outputs);
            ex("UPDATE production_batches SET recipe_id = ? WHERE id = ?", {recipe, batch});
        }
        return batch;
    });
}

double batch_cost(std::int64_t batch_id) {
    auto r = q1("SELECT total_cost FROM production_batches WHERE id = ?", {batch_id});
    if (!r) throw Error("Batch not found");
    return (*r)["total_cost"].num();
}

std::int64_t save_recipe(std::string_view name, const std::vector<BatchLine>& inputs,
                         const std::vector<BatchLine>& outputs) {
    // The rows are checked and the recipe written in one transaction.
    return tx([&] {
        check_batch_rows(inputs, outputs);
        return insert_recipe(name, inputs, outputs);
    });
}

std::vector<Recipe> recipes() {
    std::vector<Recipe> out;
    for (const Row& r : q("SELECT * FROM recipes ORDER BY name, id")) {
        Recipe rec{r["id"].i64(), r["name"].str(), r["main_item_id"].i64(), {}, {}};
        // Lines are read in id order, so inputs keep their saved order and the first is still the
        // one the per-unit figures refer to; each line's qty holds its per-unit figure.
        for (const Row& l : q("SELECT * FROM recipe_lines WHERE recipe_id = ? ORDER BY id", {rec.id})) {
            BatchLine line{l["item_id"].i64(), l["per_unit"].num(), std::nullopt};
            if (!l["share"].is_null()) line.share = l["share"].num();
            (l["role"].str() == "in" ? rec.inputs : rec.outputs).push_back(line);
        }
        out.push_back(std::move(rec));
    }
    return out;
}

std::int64_t run_recipe(std::int64_t recipe_id, double qty, std::string_view note, std::string_view batch_date) {
    if (!std::isfinite(qty)) throw Error("The quantity is not a valid number.");
    if (!(qty > 0)) throw Error("Enter a quantity.");
    // Every recipe is loaded and the one with this id is used; if none matches, the loop ends and
    // the call throws.
    for (Recipe& r : recipes()) {
        if (r.id != recipe_id) continue;
        for (auto* side : {&r.inputs, &r.outputs})
            for (BatchLine& l : *side) l.qty = round_to(l.qty * qty, 4);
        std::int64_t batch = tx([&] {
            // No recipe name is passed, so no new recipe is saved; the batch is linked to this
            // recipe in the same outer transaction.
            std::int64_t id = record_production_batch(r.inputs, r.outputs, note, batch_date);
            ex("UPDATE production_batches SET recipe_id = ? WHERE id = ?", {recipe_id, id});
            return id;
        });
        return batch;
    }
    throw Error("Recipe not found");
}

std::vector<ProductionBatch> production_batches(std::string_view date_from, std::string_view date_to) {
    require_period(date_from, date_to);
    std::string sql =
        "SELECT b.*, coalesce(r.name, '') AS recipe FROM production_batches b "
        "LEFT JOIN recipes r ON r.id = b.recipe_id WHERE 1 = 1";
    Params params;
    if (!date_from.empty()) {
        sql += " AND b.batch_date >= ?";
        params.emplace_back(date_from);
    }
    if (!date_to.empty()) {
        sql += " AND b.batch_date <= ?";
        params.emplace_back(date_to);
    }
    sql += " ORDER BY b.batch_date, b.id";
    std::vector<ProductionBatch> out;
    for (const Row& r : q(sql, params)) {
        ProductionBatch b;
        b.id = r["id"].i64();
        b.batch_date = r["batch_date"].str();
        b.note = r["note"].str();
        b.recipe = r["recipe"].str();
        b.total_cost = r["total_cost"].num();
        Sum in, made;
        // Moves are split by kind into inputs and outputs; a move whose item no longer exists
        // shows an empty unit.
        for (const Row& m : q("SELECT m.*, coalesce(i.unit, '') AS unit FROM stock_moves m "
                              "LEFT JOIN items i ON i.id = m.item_id WHERE m.batch_id = ? ORDER BY m.id",
                              {b.id})) {
            const bool input = m["kind"].str() == STOCK_PRODUCTION_INPUT;
            (input ? b.inputs : b.outputs).push_back(to_batch_move(m));
            (input ? in : made) += m["qty"].num();
        }
        b.input_qty = in.value();
        b.output_qty = made.value();
        // Yield is output over input quantity, summed across items whatever their units, and 0
        // when nothing went in.
        b.yield = b.input_qty > 0 ? b.output_qty / b.input_qty : 0;
        out.push_back(std::move(b));
    }
    return out;
}

void update_item(std::int64_t item_id, std::string_view name_in, std::string_view unit, double reorder_level,
                 bool active, const SignedInUser& user) {
    require_corrector(user, "A Viewer cannot change items.");
    std::string name = trim(name_in);
    if (name.empty()) throw Error("Enter a name.");
    if (!std::isfinite(reorder_level) || reorder_level < 0)
        throw Error("Enter a reorder level of 0 or more.");

    tx([&] {
        auto old = q1("SELECT * FROM items WHERE id = ?", {item_id});
        if (!old) throw Error("Item not found");
        // The valuation counts active items only: a retired item must not take stock out of it.
        double on_hand = (*old)["qty"].num();
        // Only retiring an active item is checked, so re-saving an already inactive item that
        // still has stock is allowed.
        if (!active && (*old)["active"].i64() != 0 && on_hand != 0)
            throw Error(strf("%s still has %s %s in stock; sell or adjust it to 0 before retiring it.",
                             (*old)["name"].str().c_str(), quantity_text(on_hand).c_str(),
                             (*old)["unit"].str().c_str()));
        ChangeList changes;
        changes.add("name", (*old)["name"].str(), name);
        changes.add("unit", (*old)["unit"].str(), std::string(unit));
        changes.add("reorder level", quantity_text((*old)["reorder_level"].num()),
                    quantity_text(reorder_level));
        changes.add("active", std::to_string((*old)["active"].i64()), active ? "1" : "0");
        // With nothing changed, neither the update nor the audit line is written.
        if (changes.empty()) return;
        // Quantity and cost price are not part of this update.
        ex("UPDATE items SET name = ?, unit = ?, reorder_level = ?, active = ? WHERE id = ?",
           {name, unit, reorder_level, active ? 1 : 0, item_id});
        log_audit(user.username, "Changed item",
                  changes.text(strf("Item %lld", static_cast<long long>(item_id))));
    });
}

}  // namespace core
