/*
 * Checks the stock engine: items with opening stock, single stock moves with average costing, the
 * stock valuation, the production report, and milling batches with saved recipes. `StockBase`
 * reads rows straight from the tables. `stock()` and `batch_tables()` dump every stored value so
 * that a refused call can be compared before and after. The `Batches` fixture creates grain, flour
 * and bran items in `SetUp`, and `output_values` reads back the value each batch gave its outputs,
 * in the order they were written.
 */
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;
using testsupport::PINNED_NOW;

using testsupport::Inf;
using testsupport::NaN;

class StockBase : public BookTest {
  protected:
    // Dereferences the query result, so the item must exist.
    static core::Row item(std::int64_t id) { return *core::q1("SELECT * FROM items WHERE id = ?", {id}); }
    // The highest id is the move written last.
    static core::Row last_move() { return *core::q1("SELECT * FROM stock_moves ORDER BY id DESC LIMIT 1"); }
    // Every stored value of the stock tables: what a refused operation must leave as it was.
    static std::string stock() { return dump({"items", "stock_moves"}); }
};

using Items = StockBase;
using StockMoves = StockBase;
using StockValuation = StockBase;
using StockProduction = StockBase;

// The name is trimmed of spaces and tabs. A positive opening quantity writes one Purchase move at
// the cost price, dated the pinned today and noted as opening stock.
TEST_F(Items, AddWithOpeningStockRecordsTheOpeningPurchase) {
    auto id = core::add_item("  Maize flour \t", "kg", 2000, 3500, 300, 50);
    auto it = item(id);
    EXPECT_EQ(it["name"].str(), "Maize flour");
    EXPECT_EQ(it["unit"].str(), "kg");
    EXPECT_EQ(it["qty"].num(), 300);
    EXPECT_EQ(it["cost_price"].num(), 2000);
    EXPECT_EQ(it["selling_price"].num(), 3500);
    EXPECT_EQ(it["reorder_level"].num(), 50);
    EXPECT_EQ(it["active"].i64(), 1);

    ASSERT_EQ(count("stock_moves"), 1);
    auto m = last_move();
    EXPECT_EQ(m["item_id"].i64(), id);
    EXPECT_EQ(m["item_name"].str(), "Maize flour");
    EXPECT_EQ(m["move_date"].str(), "2026-03-15");
    EXPECT_EQ(m["kind"].str(), "Purchase");
    EXPECT_EQ(m["qty"].num(), 300);
    EXPECT_EQ(m["unit_cost"].num(), 2000);
    EXPECT_EQ(m["note"].str(), "Opening stock");
    EXPECT_EQ(m["created_at"].str(), PINNED_NOW);
}

// No case logs a move: the quantity is stored as 0 even when -4 is given, while the prices and the
// level are kept.
TEST_F(Items, AddWithoutOpeningStockLogsNothing) {
    struct Case {
        std::optional<double> cost, price, qty, level;
        double want_cost, want_price, want_level;
    } cases[] = {
        {0.0, 0.0, 0.0, 0.0, 0, 0, 0},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, 0, 0},  // empty counts as 0
        {1500.0, 2200.0, -4.0, 10.0, 1500, 2200, 10},                       // no opening stock below 0
    };
    for (const Case& c : cases) {
        auto id = core::add_item("Beans", "bag", c.cost, c.price, c.qty, c.level);
        auto it = item(id);
        EXPECT_EQ(it["unit"].str(), "bag");
        EXPECT_EQ(it["qty"].num(), 0);
        EXPECT_EQ(it["cost_price"].num(), c.want_cost);
        EXPECT_EQ(it["selling_price"].num(), c.want_price);
        EXPECT_EQ(it["reorder_level"].num(), c.want_level);
    }
    EXPECT_EQ(core::items()[0].unit, "bag");
    // With no unit given, the unit is kg.
    EXPECT_EQ(item(core::add_item("Salt"))["unit"].str(), "kg");
    EXPECT_EQ(count("stock_moves"), 0);
}

TEST_F(Items, ListedByNameWithInactiveOnRequest) {
    for (const char* name : {"maize bran", "Sunflower", "Beans", "Cassava"}) core::add_item(name);
    auto gone = core::add_item("Barley");
    core::ex("UPDATE items SET active = 0 WHERE id = ?", {gone});

    auto names = [](bool active_only) {
        std::vector<std::string> out;
        for (const auto& it : core::items(active_only)) out.push_back(it.name);
        return out;
    };
    // Byte order: capitals before small letters.
    EXPECT_EQ(names(true), (std::vector<std::string>{"Beans", "Cassava", "Sunflower", "maize bran"}));
    EXPECT_EQ(names(false),
              (std::vector<std::string>{"Barley", "Beans", "Cassava", "Sunflower", "maize bran"}));
    // With inactive items included, Barley sorts first and its active flag reads 0.
    EXPECT_EQ(core::items(false)[0].active, 0);
}

// Each non-finite number is refused with a message naming its field, and neither the item nor a
// move is stored.
TEST_F(Items, RefusedNumbersStoreNoItem) {
    struct Case {
        std::optional<double> cost, price, qty, level;
        const char* message;
    } cases[] = {
        {NaN, 0.0, 10.0, 0.0, "The cost price is not a valid number."},
        {Inf, 0.0, 0.0, 0.0, "The cost price is not a valid number."},
        {0.0, NaN, 0.0, 0.0, "The selling price is not a valid number."},
        {2000.0, 0.0, NaN, 0.0, "The quantity is not a valid number."},
        {2000.0, 0.0, Inf, 0.0, "The quantity is not a valid number."},
        {0.0, 0.0, 0.0, -Inf, "The reorder level is not a valid number."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { core::add_item("Beans", "kg", c.cost, c.price, c.qty, c.level); }),
                  c.message);
        EXPECT_EQ(count("items"), 0) << c.message;
        EXPECT_EQ(count("stock_moves"), 0) << c.message;
    }
}

// The trigger makes every insert into `stock_moves` fail. The item is gone too, so the item and
// its opening move are written in one transaction.
TEST_F(Items, AnItemAndItsOpeningStockAreStoredTogether) {
    // The log refuses every line, as a full disk would.
    testsupport::refuse("no_moves", "BEFORE INSERT ON stock_moves", "", "disk full");
    EXPECT_EQ(error_of([] { core::add_item("Beans", "kg", 2500, 4000, 150, 30); }), "disk full");
    EXPECT_EQ(count("items"), 0);
}

// Worked average: (300 × 2000 + 100 × 2600) / 400 = 860000 / 400 = 2150. Also (1 × 1 + 2 × 2) / 3
// = 1.6666…, stored as 1.6667. Only a purchase with a nonzero cost moves the cost. Any other kind
// adds its signed quantity, and a sale takes its positive quantity away.
TEST_F(StockMoves, AverageCostAndQuantity) {
    struct Case {
        const char* what;
        double on_hand, cost;  // the item before the move
        const char* kind;
        double qty, unit_cost;
        double want_qty, want_cost;
    } cases[] = {
        {"purchase averages", 300, 2000, "Purchase", 100, 2600, 400, 2150},
        {"purchase into empty stock takes its cost", 0, 2000, "Purchase", 10, 2500, 10, 2500},
        {"average kept to four decimals", 1, 1, "Purchase", 2, 2, 3, 1.6667},
        {"purchase at cost 0 keeps the cost", 300, 2000, "Purchase", 50, 0, 350, 2000},
        {"production keeps the cost", 300, 2150, "Production", 120, 5000, 420, 2150},
        {"sale keeps the cost", 420, 2150, "Sale", 100, 9999, 320, 2150},
        {"selling everything leaves 0", 420, 2150, "Sale", 420, 0, 0, 2150},
        {"negative adjustment", 300, 2000, "Adjustment", -5, 0, 295, 2000},
        {"positive adjustment", 300, 2000, "Adjustment", 5, 1000, 305, 2000},
        {"another kind is an adjustment", 300, 2000, "Spoilage", -3, 0, 297, 2000},
        {"fractions", 12.5, 800, "Sale", 0.25, 0, 12.25, 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set up by hand so that an opening purchase does not move the cost first.
        auto id = core::add_item("Maize flour", "kg", c.cost);
        // The quantity is set directly so that each case starts from `on_hand` at `cost`.
        core::ex("UPDATE items SET qty = ? WHERE id = ?", {c.on_hand, id});

        // The call returns the new quantity on hand.
        EXPECT_EQ(core::record_stock_move(id, c.kind, c.qty, c.unit_cost, "Milling batch", "2026-03-02"),
                  c.want_qty);
        EXPECT_EQ(item(id)["qty"].num(), c.want_qty);
        EXPECT_EQ(item(id)["cost_price"].num(), c.want_cost);
        auto m = last_move();
        EXPECT_EQ(m["item_id"].i64(), id);
        EXPECT_EQ(m["kind"].str(), c.kind);
        EXPECT_EQ(m["qty"].num(), c.qty);  // as given: positive for a sale
        EXPECT_EQ(m["unit_cost"].num(), c.unit_cost);
        EXPECT_EQ(m["note"].str(), "Milling batch");
        EXPECT_EQ(m["move_date"].str(), "2026-03-02");
    }
}

TEST_F(StockMoves, TheSequenceOfTheItemsScreen) {
    auto maize = core::add_item("Maize flour", "kg", 2000, 3500, 300, 50);
    // The opening 300 plus 100 at 2600 gives 400 at an average of 2150.
    EXPECT_EQ(core::record_stock_move(maize, "Purchase", 100, 2600), 400);
    EXPECT_EQ(item(maize)["cost_price"].num(), 2150);
    EXPECT_EQ(core::record_stock_move(maize, "Production", 120, std::nullopt, "Milling batch"), 520);
    EXPECT_EQ(core::record_stock_move(maize, "Sale", 100), 420);
    // The refusal message uses the item's unit and logs nothing.
    EXPECT_EQ(error_of([&] { core::record_stock_move(maize, "Sale", 500); }), "Only 420 kg in stock.");
    EXPECT_EQ(core::record_stock_move(maize, "Sale", 420), 0);
    EXPECT_EQ(item(maize)["cost_price"].num(), 2150);

    // The log explains the quantity on hand; undated moves are dated today.
    auto r = *core::q1(
        "SELECT count(*), sum(CASE kind WHEN 'Sale' THEN -qty ELSE qty END), min(move_date), max(move_date) "
        "FROM stock_moves WHERE item_id = ?",
        {maize});
    // Five moves: the opening, the purchase, the production and two sales. With sales counted
    // negative, 300 + 100 + 120 - 100 - 420 = 0.
    EXPECT_EQ(r[0].i64(), 5);
    EXPECT_EQ(r[1].num(), 0);
    EXPECT_EQ(r[2].str(), "2026-03-15");
    EXPECT_EQ(r[3].str(), "2026-03-15");
}

// Each move copies the item's name at the time it is made, so a rename does not rewrite earlier
// lines.
TEST_F(StockMoves, AMoveKeepsTheItemsNameOfTheDay) {
    auto id = core::add_item("Maize", "kg", 0, 0, 10);
    core::ex("UPDATE items SET name = 'Maize grain' WHERE id = ?", {id});
    core::record_stock_move(id, "Sale", 4);
    auto names = core::q("SELECT item_name FROM stock_moves ORDER BY id");
    EXPECT_EQ(names[0][0].str(), "Maize");
    EXPECT_EQ(names[1][0].str(), "Maize grain");
}

TEST_F(StockMoves, RefusalsStoreNothing) {
    // Maize ends at 300 + 120 = 420, which is the figure in the messages below.
    auto maize = core::add_item("Maize flour", "kg", 2000, 3500, 300, 50);
    core::record_stock_move(maize, "Production", 120);
    auto beans = core::add_item("Beans", "bag", 2500, 0, 12.5);
    // One million shows with thousands separators in its refusal message.
    auto big = core::add_item("Sorghum", "kg", 1, 0, 1e6);
    // Adding 1e308 to the 1e308 on hand overflows to infinity. With 1e300 at a cost of 1e300, the
    // average overflows instead.
    auto huge = core::add_item("Tally", "kg", 0, 0, 1e308);

    struct Case {
        std::int64_t item;
        const char* kind;
        double qty, unit_cost;
        const char* message;
    } cases[] = {
        {9999, "Sale", 1, 0, "Item not found"},
        {9999, "Purchase", 1, 100, "Item not found"},
        {maize, "Sale", 500, 0, "Only 420 kg in stock."},
        {maize, "Adjustment", -421, 0, "Only 420 kg in stock."},
        {maize, "Sale", 420.0011, 0, "Only 420 kg in stock."},  // more than the 0.001 allowed short
        {beans, "Sale", 13, 0, "Only 12.5 bag in stock."},
        {big, "Sale", 1e6 + 1, 0, "Only 1,000,000 kg in stock."},
        {maize, "Sale", NaN, 0, "The quantity is not a valid number."},
        {maize, "Purchase", Inf, 2000, "The quantity is not a valid number."},
        {maize, "Adjustment", -Inf, 0, "The quantity is not a valid number."},
        {huge, "Purchase", 1e308, 0, "The quantity is not a valid number."},  // overflows on adding
        {maize, "Purchase", 10, NaN, "The unit cost is not a valid number."},
        {maize, "Sale", 10, Inf, "The unit cost is not a valid number."},
        {huge, "Purchase", 1e300, 1e300, "The unit cost is not a valid number."},  // the average overflows
        {maize, "Sale", 0, 0, "Enter a quantity."},
        {maize, "Purchase", 0, 2000, "Enter a quantity."},
        {maize, "Production", 0, 0, "Enter a quantity."},
        {maize, "Adjustment", 0, 0, "Enter a quantity."},
        {maize, "Sale", -5, 0, "Enter a quantity."},  // would add stock
        {maize, "Purchase", -5, 2000, "Enter a quantity."},
        {maize, "Production", -5, 0, "Enter a quantity."},
    };
    for (const Case& c : cases) {
        // The full dump shows that a refusal leaves every stored value as it was.
        auto before = stock();
        EXPECT_EQ(error_of([&] { core::record_stock_move(c.item, c.kind, c.qty, c.unit_cost); }), c.message)
            << c.kind << " " << c.qty;
        EXPECT_EQ(stock(), before) << c.message;
    }
}

TEST_F(StockMoves, ASmallShortfallIsAcceptedUnrounded) {
    auto id = core::add_item("Honey", "litre", 0, 0, 10);
    // 10.0009 is within the 0.001 allowed short, so the quantity becomes 10 - 10.0009, about
    // -0.0009, stored without rounding.
    EXPECT_EQ(core::record_stock_move(id, "Sale", 10.0009), 10 - 10.0009);
    EXPECT_LT(item(id)["qty"].num(), 0);
    EXPECT_EQ(item(id)["qty"].num(), 10 - 10.0009);
    // With a little below nothing on hand, the message shows it in the general format.
    EXPECT_EQ(error_of([&] { core::record_stock_move(id, "Sale", 1); }), "Only -0.0009 litre in stock.");
}

TEST_F(StockMoves, TheQuantityAndItsLogLineCommitTogether) {
    auto id = core::add_item("Maize flour", "kg", 2000, 0, 300);
    testsupport::refuse("no_moves", "BEFORE INSERT ON stock_moves", "", "disk full");
    auto before = stock();
    // The purchase would raise the quantity to 400 and the cost to 2150, but the log insert fails.
    EXPECT_EQ(error_of([&] { core::record_stock_move(id, "Purchase", 100, 2600); }), "disk full");
    EXPECT_EQ(stock(), before);
    // Reopening the book shows that the quantity and the cost are unchanged, because the update
    // was rolled back together with the failed log line.
    restart();
    EXPECT_EQ(item(id)["qty"].num(), 300);
    EXPECT_EQ(item(id)["cost_price"].num(), 2000);
}

// Only active items, by name. A value is quantity × cost rounded to cents, and an item is low when
// its quantity is at or below its reorder level. The total is 75000 + 3.33 + 0 + 903000 =
// 978003.33.
TEST_F(StockValuation, RowsValuesLowFlagsAndTotal) {
    core::add_item("Maize flour", "kg", 2150, 3500, 420, 50);
    core::add_item("Beans", "kg", 2500, 4000, 30, 30);   // at the level: low
    core::add_item("Cassava", "bag", 0.3333, 0, 10, 2);  // 3.333 -> 3.33
    core::add_item("Empty", "kg");                       // 0 at level 0: low
    auto gone = core::add_item("Old stock", "kg", 1000, 0, 5);
    core::ex("UPDATE items SET active = 0 WHERE id = ?", {gone});

    auto [rows, total] = core::stock_valuation();
    ASSERT_EQ(rows.size(), 4u);
    struct Want {
        const char* name;
        const char* unit;
        double qty, cost, value;
        bool low;
    } want[] = {
        {"Beans", "kg", 30, 2500, 75000, true},
        {"Cassava", "bag", 10, 0.3333, 3.33, false},
        {"Empty", "kg", 0, 0, 0, true},
        {"Maize flour", "kg", 420, 2150, 903000, false},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, want[i].name);
        EXPECT_EQ(rows[i].unit, want[i].unit);
        EXPECT_EQ(rows[i].qty, want[i].qty);
        EXPECT_EQ(rows[i].cost, want[i].cost);
        EXPECT_EQ(rows[i].value, want[i].value) << want[i].name;
        EXPECT_EQ(rows[i].low, want[i].low) << want[i].name;
    }
    EXPECT_EQ(total, 978003.33);
}

TEST_F(StockValuation, TheTotalAddsTheRoundedValues) {
    // Each 0.004 shows as 0.00; the total agrees with the rows rather than with the unrounded 0.012.
    for (const char* name : {"A", "B", "C"}) core::add_item(name, "kg", 0.004, 0, 1, 0);
    auto [rows, total] = core::stock_valuation();
    for (const auto& r : rows) EXPECT_EQ(r.value, 0);
    EXPECT_EQ(total, 0);

    // With no items, there are no rows and the total is 0.
    core::ex("DELETE FROM items");
    auto none = core::stock_valuation();
    EXPECT_TRUE(none.rows.empty());
    EXPECT_EQ(none.total, 0);
}

// Only Production moves count. They are summed per item name within an inclusive date range, and
// `batches` counts the moves. Maize is 120 + 80.5 = 200.5 from two moves.
TEST_F(StockProduction, SumsAndCountsTheBatchesInTheRange) {
    auto maize = core::add_item("Maize flour", "kg", 2000, 0, 300);
    auto oil = core::add_item("Sunflower oil", "litre");
    auto beans = core::add_item("Beans", "kg", 0, 0, 100);
    core::record_stock_move(maize, "Production", 120, 0, "", "2026-01-01");  // on the first day: in
    core::record_stock_move(maize, "Production", 80.5, 0, "", "2026-02-10");
    core::record_stock_move(maize, "Production", 999, 0, "", "2025-12-31");   // before the range
    core::record_stock_move(oil, "Production", 40, 0, "", "2026-03-31");      // on the last day: in
    core::record_stock_move(oil, "Production", 300, 0, "", "2026-04-01");     // after the range
    core::record_stock_move(maize, "Purchase", 500, 2000, "", "2026-02-01");  // not production
    core::record_stock_move(beans, "Adjustment", 50, 0, "", "2026-02-01");
    core::record_stock_move(beans, "Production", 7, 0, "", "2026-05-01");  // outside: no row at all

    auto rows = core::production_report("2026-01-01", "2026-03-31");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].item_name, "Maize flour");
    EXPECT_EQ(rows[0].produced, 200.5);
    EXPECT_EQ(rows[0].batches, 2);
    EXPECT_EQ(rows[1].item_name, "Sunflower oil");
    EXPECT_EQ(rows[1].produced, 40);
    EXPECT_EQ(rows[1].batches, 1);

    // Largest first, whatever the names; an empty bound is not applied.
    rows = core::production_report("2026-03-01", "");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].item_name, "Sunflower oil");
    EXPECT_EQ(rows[0].produced, 340);
    EXPECT_EQ(rows[1].item_name, "Beans");
    // With no bounds, maize's batch from before the range also counts, so there are three rows.
    EXPECT_EQ(core::production_report("", "").size(), 3u);
    EXPECT_TRUE(core::production_report("2027-01-01", "2027-12-31").empty());
}

TEST_F(StockProduction, OneRowPerItemName) {
    // Names are not unique; the report goes by the name each batch was made under.
    auto a = core::add_item("Maize flour");
    auto b = core::add_item("Maize flour", "bag");
    // `a` and `b` are separate items that share one name, so their 10 and 5 join into one row of
    // 15.
    core::record_stock_move(a, "Production", 10, 0, "", "2026-03-01");
    core::record_stock_move(b, "Production", 5, 0, "", "2026-03-02");
    auto rows = core::production_report("2026-03-01", "2026-03-31");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].produced, 15);
    EXPECT_EQ(rows[0].batches, 2);
}

}  // namespace

// Milling: grain leaves stock at its average cost and the flour and bran carry that cost.
class Batches : public StockBase {
  protected:
    // Grain is 6000 kg at 1000, flour is 500 kg at 1400, and bran starts empty. These ids are used
    // by every batch test.
    void SetUp() override {
        StockBase::SetUp();
        maize = core::add_item("Maize grain", "kg", 1000, 0, 6000);
        flour = core::add_item("Maize flour", "kg", 1400, 0, 500);
        bran = core::add_item("Bran", "kg", 0, 0, 0);
    }
    // Every stored value of what a batch writes: what a refused one must leave as it was.
    static std::string batch_tables() {
        // Includes the recipe tables, so a refused batch that names a recipe must save no recipe
        // either.
        return dump({"items", "stock_moves", "production_batches", "recipes", "recipe_lines"});
    }
    static std::vector<double> output_values(std::int64_t batch) {
        std::vector<double> out;
        for (const auto& r : core::q("SELECT value FROM stock_moves WHERE batch_id = ? AND kind = 'Production' "
                                     "ORDER BY id",
                                     {batch}))
            out.push_back(r[0].num());
        return out;
    }
    std::int64_t maize = 0, flour = 0, bran = 0;
};

// The grain leaves at its average cost: 6000 × 1000 = 6,000,000. Shared by quantity, 4500 / 5700
// of it is 4,736,842.11 and 1200 / 5700 is 1,263,157.89.
TEST_F(Batches, MillingUsesUpTheGrainAndGivesItsCostToTheFlourAndBran) {
    auto batch = core::record_production_batch({{maize, 6000, {}}}, {{flour, 4500, {}}, {bran, 1200, {}}},
                                               "Mill run 1", "2026-03-10");
    EXPECT_EQ(item(maize)["qty"].num(), 0);
    EXPECT_EQ(item(maize)["cost_price"].num(), 1000);
    EXPECT_EQ(item(flour)["qty"].num(), 5000);
    // 4,500 of 5,700 kg made carry 4,736,842.11 of the 6,000,000; averaged with the 500 kg at 1,400.
    EXPECT_EQ(item(flour)["cost_price"].num(), 1087.3684);
    EXPECT_EQ(item(bran)["qty"].num(), 1200);
    EXPECT_EQ(item(bran)["cost_price"].num(), 1052.6316);
    EXPECT_EQ(output_values(batch), (std::vector<double>{4736842.11, 1263157.89}));
    EXPECT_EQ(core::batch_cost(batch), 6000000);

    // The grain used is logged as a 'Production input' at its average cost, with value = qty ×
    // unit cost.
    auto used = *core::q1("SELECT * FROM stock_moves WHERE batch_id = ? AND kind = 'Production input'", {batch});
    EXPECT_EQ(used["item_id"].i64(), maize);
    EXPECT_EQ(used["qty"].num(), 6000);
    EXPECT_EQ(used["unit_cost"].num(), 1000);
    EXPECT_EQ(used["value"].num(), 6000000);
    EXPECT_EQ(used["move_date"].str(), "2026-03-10");
    EXPECT_EQ(used["note"].str(), "Mill run 1");
    // One input move and two output moves.
    EXPECT_EQ(count("stock_moves WHERE batch_id IS NOT NULL"), 3);
    // Milling moves value and makes none; only the unit costs' fourth decimal shows in the valuation.
    EXPECT_NEAR(core::stock_valuation().total, 6000000 + 500 * 1400, 0.5);
}

TEST_F(Batches, TheCostIsSharedToTheCent) {
    // 1,000 kg at 1,000.3333 (1,000,333.30) and 3 kg at 333.33333 (1,000.00): 1,001,333.30 in all.
    auto grain = core::add_item("Sorghum", "kg", 1000.3333, 0, 1000);
    auto beans = core::add_item("Beans", "kg", 333.33333, 0, 3);
    auto husk = core::add_item("Husks", "kg", 0, 0, 0);
    struct Case {
        const char* what;
        std::vector<std::optional<double>> shares;
        std::vector<double> values;
    } cases[] = {
        {"by quantity, 700:200:100", {{}, {}, {}}, {700933.31, 200266.66, 100133.33}},
        {"by shares, the last takes the cents left", {33.33, 33.33, 33.34}, {333744.39, 333744.39, 333844.52}},
        {"a share of nothing", {100.0, 0.0, 0.0}, {1001333.30, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each batch uses up both inputs, so their quantities are reset before every case.
        core::ex("UPDATE items SET qty = 1000 WHERE id = ?", {grain});
        core::ex("UPDATE items SET qty = 3 WHERE id = ?", {beans});
        auto batch = core::record_production_batch(
            {{grain, 1000, {}}, {beans, 3, {}}},
            {{flour, 700, c.shares[0]}, {bran, 200, c.shares[1]}, {husk, 100, c.shares[2]}});
        EXPECT_EQ(core::batch_cost(batch), 1001333.30);
        EXPECT_EQ(output_values(batch), c.values);
    }
}

// A recipe is saved first so that the last case can hit a name that already exists.
TEST_F(Batches, RefusalsStoreNothing) {
    auto gone = std::int64_t{9999};
    using Lines = std::vector<core::BatchLine>;
    const Lines grain{{maize, 6000, {}}}, made{{flour, 4500, {}}, {bran, 1200, {}}};
    core::save_recipe("Maize milling", grain, made);
    struct Case {
        Lines in, out;
        const char* date;
        const char* recipe;
        const char* message;
    } cases[] = {
        {{{maize, 6000.5, {}}}, made, "", "", "Only 6,000 kg in stock."},
        // The second row of the same grain finds what the first left.
        {{{maize, 4000, {}}, {maize, 2500, {}}}, made, "", "", "Only 2,000 kg in stock."},
        {{{maize, 10, {}}, {bran, 1, {}}}, made, "", "", "Only 0 kg in stock."},
        {{}, made, "", "", "Enter what the batch used."},
        {grain, {}, "", "", "Enter what the batch made."},
        {{{maize, 0, {}}}, made, "", "", "Enter a quantity."},
        {grain, {{flour, -1, {}}}, "", "", "Enter a quantity."},
        {grain, {{flour, NaN, {}}}, "", "", "The quantity is not a valid number."},
        {{{gone, 1, {}}}, made, "", "", "Item not found"},
        {grain, {{flour, 4500, 80.0}, {bran, 1200, {}}}, "", "",
         "Give every output a share, or none to share the cost by quantity."},
        {grain, {{flour, 4500, 80.0}, {bran, 1200, 19.0}}, "", "", "The shares must add up to 100 %."},
        {grain, {{flour, 4500, 120.0}, {bran, 1200, -20.0}}, "", "", "The shares must add up to 100 %."},
        {grain, made, "", "  Maize milling ", "A recipe named Maize milling already exists."},
    };
    for (const Case& c : cases) {
        auto before = batch_tables();
        EXPECT_EQ(error_of([&] { core::record_production_batch(c.in, c.out, "", c.date, c.recipe); }), c.message);
        EXPECT_EQ(batch_tables(), before) << c.message;
    }
    auto before = batch_tables();
    // A day that does not exist is refused, whatever the message, and nothing is stored.
    EXPECT_FALSE(error_of([&] { core::record_production_batch(grain, made, "", "2026-02-30"); }).empty());
    EXPECT_EQ(batch_tables(), before);
}

TEST_F(Batches, ASavedRecipeRunsAgainWithOneQuantity) {
    // The recipe is stored per one unit of the main input: 3000 / 4000 = 0.75 of flour and 800 /
    // 4000 = 0.2 of bran, with the shares kept.
    auto first = core::record_production_batch({{maize, 4000, {}}}, {{flour, 3000, 80.0}, {bran, 800, 20.0}}, "",
                                               "", " Maize milling ");
    auto saved = core::recipes();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].name, "Maize milling");
    EXPECT_EQ(saved[0].main_item_id, maize);
    ASSERT_EQ(saved[0].inputs.size(), 1u);
    EXPECT_EQ(saved[0].inputs[0].qty, 1);
    ASSERT_EQ(saved[0].outputs.size(), 2u);
    EXPECT_EQ(saved[0].outputs[0].qty, 0.75);
    EXPECT_EQ(saved[0].outputs[1].qty, 0.2);
    EXPECT_EQ(saved[0].outputs[1].share, 20.0);

    // 2000 kg of grain makes 1500 flour and 400 bran. Its cost of 2,000,000 splits 80:20 into
    // 1,600,000 and 400,000. Grain falls to 6000 - 4000 - 2000 = 0.
    auto again = core::run_recipe(saved[0].id, 2000, "Second run", "2026-03-12");
    EXPECT_NE(again, first);
    EXPECT_EQ(item(maize)["qty"].num(), 0);
    EXPECT_EQ(item(flour)["qty"].num(), 500 + 3000 + 1500);
    EXPECT_EQ(item(bran)["qty"].num(), 800 + 400);
    EXPECT_EQ(output_values(again), (std::vector<double>{1600000, 400000}));
    auto batches = core::production_batches("2026-03-12", "2026-03-12");
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].recipe, "Maize milling");
    EXPECT_EQ(batches[0].note, "Second run");

    auto before = batch_tables();
    // The grain is used up, so the recipe is refused at any quantity. These refusals and a blank
    // name store nothing.
    EXPECT_EQ(error_of([&] { core::run_recipe(saved[0].id, 1); }), "Only 0 kg in stock.");
    EXPECT_EQ(error_of([&] { core::run_recipe(saved[0].id, 0); }), "Enter a quantity.");
    EXPECT_EQ(error_of([&] { core::run_recipe(777, 1); }), "Recipe not found");
    EXPECT_EQ(error_of([&] { core::save_recipe(" ", {{maize, 1, {}}}, {{flour, 1, {}}}); }), "Enter a name.");
    EXPECT_EQ(batch_tables(), before);
}

TEST_F(Batches, TheProductionReportShowsInputsOutputsAndTheYield) {
    // The batch from before the range should not appear in the report below.
    core::record_production_batch({{maize, 1000, {}}}, {{flour, 700, {}}}, "", "2025-12-30");  // the year before
    core::record_production_batch({{maize, 4000, {}}, {flour, 100, {}}}, {{flour, 3000, {}}, {bran, 900, {}}}, "",
                                  "2026-03-01");
    auto batches = core::production_batches("2026-01-01", "2026-03-15");
    ASSERT_EQ(batches.size(), 1u);
    const auto& b = batches[0];
    EXPECT_EQ(b.batch_date, "2026-03-01");
    ASSERT_EQ(b.inputs.size(), 2u);
    EXPECT_EQ(b.inputs[0].item_name, "Maize grain");
    EXPECT_EQ(b.inputs[0].unit, "kg");
    EXPECT_EQ(b.inputs[0].qty, 4000);
    EXPECT_EQ(b.inputs[1].item_name, "Maize flour");
    ASSERT_EQ(b.outputs.size(), 2u);
    EXPECT_EQ(b.outputs[1].item_name, "Bran");
    EXPECT_EQ(b.outputs[1].qty, 900);
    // Inputs are 4000 + 100 = 4100 and outputs are 3000 + 900 = 3900. The yield is output over
    // input, and the total cost is the sum of the input costs.
    EXPECT_EQ(b.input_qty, 4100);
    EXPECT_EQ(b.output_qty, 3900);
    EXPECT_DOUBLE_EQ(b.yield, 3900.0 / 4100);
    EXPECT_EQ(b.total_cost, b.inputs[0].cost + b.inputs[1].cost);
    // What a batch made counts as production beside the single moves.
    auto made = core::production_report("2026-01-01", "2026-03-15");
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].item_name, "Maize flour");
    EXPECT_EQ(made[0].produced, 3000);
    EXPECT_EQ(core::production_batches("", "").size(), 2u);
}
