#include "core/stock.h"

#include <cmath>

#include "core/changes.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/db.h"
#include "core/error.h"
#include "core/numbers.h"
#include "core/periods.h"
#include "core/sum.h"
#include "core/text.h"

namespace core {
namespace {

// SQLite stores a NaN as NULL and an infinity as itself: either would be read back as a quantity or a
// cost that no later arithmetic can recover from.
double finite_or_refuse(std::optional<double> x, const char* message) {
    double v = x.value_or(0.0);
    if (!std::isfinite(v)) throw Error(message);
    return v;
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
    sql += " ORDER BY name, id";
    std::vector<Item> out;
    for (const Row& r : q(sql)) out.push_back(to_item(r));
    return out;
}

std::int64_t add_item(std::string_view name, std::string_view unit, std::optional<double> cost_price,
                      std::optional<double> selling_price, std::optional<double> qty,
                      std::optional<double> reorder_level) {
    double cost = finite_or_refuse(cost_price, "The cost price is not a valid number.");
    double price = finite_or_refuse(selling_price, "The selling price is not a valid number.");
    double opening = finite_or_refuse(qty, "The quantity is not a valid number.");
    double level = finite_or_refuse(reorder_level, "The reorder level is not a valid number.");
    // One unit of work: an item whose opening stock failed to record would be re-added by the user,
    // leaving a stray empty twin behind.
    return tx([&] {
        std::int64_t id =
            ex("INSERT INTO items(name, unit, cost_price, selling_price, qty, reorder_level, active) "
               "VALUES(?, ?, ?, ?, 0, ?, 1)",
               {trim(name), unit, cost, price, level});
        if (opening > 0) record_stock_move(id, STOCK_PURCHASE, opening, cost, "Opening stock", today());
        return id;
    });
}

double record_stock_move(std::int64_t item_id, std::string_view kind, double qty,
                         std::optional<double> unit_cost, std::string_view note, std::string_view move_date) {
    require_iso_date(move_date, true);  // empty is today
    // Stock counted at a closed date is part of what was filed.
    require_open_period(move_date.empty() ? today() : std::string(move_date));
    // The quantity, the average cost and the log line are one fact: they commit together or not at all,
    // so the log always explains the quantity on hand.
    return tx([&] {
        auto found = q1("SELECT * FROM items WHERE id = ?", {item_id});
        if (!found) throw Error("Item not found");
        const Row& item = *found;

        if (!std::isfinite(qty)) throw Error("The quantity is not a valid number.");
        double cost_in = finite_or_refuse(unit_cost, "The unit cost is not a valid number.");
        bool sale = kind == STOCK_SALE;
        bool signed_kind = !sale && kind != STOCK_PURCHASE && kind != STOCK_PRODUCTION;
        // Only an adjustment carries a sign; a negative sale would add stock and a negative batch would
        // count against production. A move of nothing is an input slip.
        if (qty == 0 || (qty < 0 && !signed_kind)) throw Error("Enter a quantity.");

        double on_hand = item["qty"].num();
        double new_qty = on_hand + (sale ? -qty : qty);
        if (!std::isfinite(new_qty)) throw Error("The quantity is not a valid number.");
        if (new_qty < -0.001)
            throw Error(strf("Only %s %s in stock.", quantity_text(on_hand).c_str(), item["unit"].str().c_str()));

        if (kind == STOCK_PURCHASE && cost_in != 0 && qty > 0 && on_hand + qty > 0) {
            double current = item["cost_price"].num();
            double average = round_to((on_hand * current + qty * cost_in) / (on_hand + qty), 4);
            if (!std::isfinite(average)) throw Error("The unit cost is not a valid number.");
            ex("UPDATE items SET cost_price = ? WHERE id = ?", {average, item_id});
        }
        ex("UPDATE items SET qty = ? WHERE id = ?", {new_qty, item_id});
        ex("INSERT INTO stock_moves(item_id, item_name, move_date, kind, qty, unit_cost, note, created_at) "
           "VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
           {item_id, item["name"].str(), move_date.empty() ? today() : std::string(move_date), kind, qty,
            cost_in, note, now()});
        return new_qty;
    });
}

StockValuation stock_valuation() {
    StockValuation out;
    Sum total;
    for (const Item& it : items(true)) {
        StockValuationRow row{it.name,
                              it.unit,
                              it.qty,
                              it.cost_price,
                              round2(it.qty * it.cost_price),
                              it.qty <= it.reorder_level};
        total += row.value;
        out.rows.push_back(std::move(row));
    }
    out.total = round2(total.value());
    return out;
}

std::vector<ProductionRow> production_report(std::string_view date_from, std::string_view date_to) {
    require_period(date_from, date_to);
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
        if (changes.empty()) return;
        ex("UPDATE items SET name = ?, unit = ?, reorder_level = ?, active = ? WHERE id = ?",
           {name, unit, reorder_level, active ? 1 : 0, item_id});
        log_audit(user.username, "Changed item",
                  changes.text(strf("Item %lld", static_cast<long long>(item_id))));
    });
}

}  // namespace core
