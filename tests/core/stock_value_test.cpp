// Stock value kept in the books: which account each kind of movement posts against, the switch and its
// opening entry, and long seeded runs of movements after each of which Inventory (1200) equals the stock
// valuation's total to the cent and the trial balance balances.
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/document_lines.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;
using testsupport::Line;

const core::SignedInUser ADMIN{"admin", "Administrator", "Admin"};

long long cents(double x) {
    return std::llround(x * 100);
}

// Fixture with three probes that the tests call after each movement: Inventory's balance in the
// ledger, the valuation's total in cents, and whether the trial balance's two sides agree to the
// cent.
class StockValue : public BookTest {
  protected:
    // Reads the ledger balance of the account coded 1200, not the stock valuation, so comparing it
    // with valued() tests that the two agree.
    static double inventory() { return core::account_balance(id_of("1200")); }
    // Returned in cents so that it can be compared directly with cents(inventory()).
    static long long valued() { return cents(core::stock_valuation().total); }
    static bool balanced() {
        const core::TrialBalance tb = core::trial_balance();
        // Both totals are rounded before comparing, so a gap of less than half a cent between
        // debit and credit still counts as balanced.
        return cents(tb.total_debit) == cents(tb.total_credit);
    }
    // Every stored value a refused movement must leave as it was, and the setting.
    static std::string books() {
        // The setting is appended with "(absent)" as its fallback, so a refused switch that
        // created the setting would still show as a change.
        return dump({"items", "stock_moves", "journal", "journal_lines", "accounts", "audit_log"}) +
               core::get_setting("stock_in_books", "(absent)");
    }
};

// Walks one item through each kind of movement and checks that each posts exactly one two-line
// entry, debiting and crediting the accounts in the table for the exact change in the valuation.
TEST_F(StockValue, EachKindOfMovementPostsItsChangeOfValueAgainstItsAccount) {
    // Switched on while nothing is in stock, so the opening entry has nothing to bring in.
    core::set_stock_value_kept(true, ADMIN);
    EXPECT_EQ(count("journal"), 0);  // nothing in stock yet: no opening entry
    // Opening stock is the owner's, as every opening balance is.
    const auto maize = core::add_item("Maize", "kg", 1000.3333, 0, 100, 0);
    // 100 kg at 1000.3333 is worth 100033.33; the line text carries the quantity with the item's
    // unit.
    EXPECT_EQ(lines(last_entry()), (std::vector<Line>{{"1200", 100033.33, 0, "Stock purchase: Maize, 100 kg"},
                                                      {"3000", 0, 100033.33, "Stock purchase: Maize, 100 kg"}}));
    EXPECT_EQ(entry(last_entry())["source"].str(), "Stock");
    EXPECT_EQ(entry(last_entry())["entry_date"].str(), "2026-03-15");

    const auto bank = id_of("1010");
    // debit and credit are listed for the direction the case really moves, and grows says which
    // way the valuation must go.
    const struct Case {
        const char* what;
        std::function<void()> move;
        const char *debit, *credit;  // when the stock's value grows; the other way round when it shrinks
        bool grows;
    } cases[] = {
        {"purchase paid from the bank",
         [&] { core::record_stock_move(maize, "Purchase", 12.5, 1210.777, "", "2026-03-10", bank); }, "1200",
         "1010", true},
        {"purchase with nothing said about paying is owed",
         [&] { core::record_stock_move(maize, "Purchase", 3, 999.99); }, "1200", "2000", true},
        {"sale", [&] { core::record_stock_move(maize, "Sale", 17.25); }, "5000", "1200", false},
        {"adjustment down", [&] { core::record_stock_move(maize, "Adjustment", -2.5); }, "5510", "1200", false},
        {"adjustment up", [&] { core::record_stock_move(maize, "Adjustment", 1); }, "1200", "5510", true},
        {"a count, any other signed kind", [&] { core::record_stock_move(maize, "Stock count", -0.75); }, "5510",
         "1200", false},
        {"production", [&] { core::record_stock_move(maize, "Production", 4); }, "1200", "5000", true},
        {"return", [&] { core::record_stock_move(maize, "Return", 2, 950.5); }, "1200", "5000", true},
        {"a move whose counter the caller names",
         [&] {
             // Built by hand to call _move_stock directly with a counter account the caller chose;
             // its created_by is checked after the loop, once this last case has run.
             core::StockMove m;
             m.item_id = maize;
             m.kind = "Purchase";
             m.qty = 5;
             m.unit_cost = 1333.3333;
             m.counter_account = id_of("5020");
             m.created_by = "clerk";
             core::_move_stock(m);
         },
         "1200", "5020", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The valuation is read in cents before the move so that the move's change can be measured
        // without float drift.
        const long long before = valued();
        const auto entries = count("journal");
        c.move();
        ASSERT_EQ(count("journal"), entries + 1);
        // The cent difference is turned back into money; its absolute value must equal both the
        // debit line and the credit line.
        const double change = (valued() - before) / 100.0;
        ASSERT_EQ(change > 0, c.grows);
        const auto got = lines(last_entry());
        // Exactly two lines, read as debit first and credit second.
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(std::get<0>(got[0]), c.debit);
        EXPECT_EQ(cents(std::get<1>(got[0])), cents(std::fabs(change)));
        EXPECT_EQ(std::get<0>(got[1]), c.credit);
        EXPECT_EQ(cents(std::get<2>(got[1])), cents(std::fabs(change)));
        EXPECT_EQ(entry(last_entry())["source"].str(), "Stock");
        // After every case the ledger and the valuation still agree, so no cent is lost to
        // rounding across the run of cases.
        EXPECT_EQ(cents(inventory()), valued());
        EXPECT_TRUE(balanced());
    }
    // The hand-built move was the last case, so its user name must have reached the entry.
    EXPECT_EQ(entry(last_entry())["created_by"].str(), "clerk");
    // Entry 2 is the first case's purchase, entry 1 being the opening stock: 12.5 × 1210.777 =
    // 15134.7125, posted as 15134.71.
    EXPECT_EQ(lines(2)[0], (Line{"1200", 15134.71, 0, "Stock purchase: Maize, 12.5 kg"}));
    // The movement's own date, not the day of the test, dates its entry.
    EXPECT_EQ(entry(2)["entry_date"].str(), "2026-03-10");
    // The stock-loss account came into the chart when first needed.
    const auto loss = core::account_by_code("5510");
    // The loss account was not asked for by the test; it exists because a movement needed it.
    ASSERT_TRUE(loss);
    EXPECT_EQ(loss->name, "Stock Losses & Adjustments");
    EXPECT_EQ(loss->type, "Expense");
    EXPECT_EQ(loss->subtype.value_or(""), "Operating Expense");
}

// When the caller's own entry has already moved value into Inventory (value_in_entry), only the
// gap between the stock's change and that value is posted.
TEST_F(StockValue, WhatTheCallersEntryAlreadyMovedIsNotPostedAgain) {
    core::set_stock_value_kept(true, ADMIN);
    const auto beans = core::add_item("Beans", "kg", 0, 0, 0, 0);
    // A bill line debited to Inventory put its net there itself: only the rounding of the value is left.
    core::StockMove m;
    m.item_id = beans;
    m.kind = "Purchase";
    m.qty = 3;
    m.unit_cost = 1000.001;  // 3000.003: the stock is worth 3000.00
    m.value_in_entry = 3000.00;
    const auto entries = count("journal");
    // 3 × 1000.001 = 3000.003, which is 3000.00 to the cent, the same as value_in_entry, so no
    // entry is written.
    core::_move_stock(m);
    EXPECT_EQ(count("journal"), entries);
    m.value_in_entry = 2999.5;
    // The same struct runs again with a smaller value_in_entry, so this time a gap remains to be
    // posted.
    core::_move_stock(m);
    // 6 kg at 1000.001 are worth 6000.01: 3000.01 more, of which the entry put in 2999.50.
    EXPECT_EQ(lines(last_entry()), (std::vector<Line>{{"1200", 0.51, 0, "Stock purchase: Beans, 3 kg"},
                                                      {"5000", 0, 0.51, "Stock purchase: Beans, 3 kg"}}));
}

// Each refusal compares the full dump before and after, so a partly written movement, entry or
// audit row would fail the case.
TEST_F(StockValue, RefusedMovementsStoreNothing) {
    core::set_stock_value_kept(true, ADMIN);
    // 10 kg on hand, so each case that takes 11 kg goes beyond stock.
    const auto maize = core::add_item("Maize", "kg", 1000, 0, 10, 0);
    const struct {
        const char* what;
        std::function<void()> move;
        const char* message;
    } cases[] = {
        {"paid from an income account",
         [&] { core::record_stock_move(maize, "Purchase", 1, 1000, "", "", id_of("4000")); },
         "Choose a cash account, or Accounts Payable for goods bought on credit."},
        {"paid from no account", [&] { core::record_stock_move(maize, "Purchase", 1, 1000, "", "", 99999); },
         "Account not found."},
        {"sold beyond stock", [&] { core::record_stock_move(maize, "Sale", 11); }, "Only 10 kg in stock."},
        {"adjusted below zero", [&] { core::record_stock_move(maize, "Adjustment", -11); }, "Only 10 kg in stock."},
        {"milled beyond stock",
         [&] { core::record_production_batch({{maize, 11, std::nullopt}}, {{maize, 5, std::nullopt}}); },
         "Only 10 kg in stock."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = books();
        // error_of yields the thrown message, compared word for word.
        EXPECT_EQ(error_of(c.move), c.message);
        EXPECT_EQ(books(), before);
    }
}

TEST_F(StockValue, SwitchingOnBringsInventoryToTheStocksValueThatDay) {
    // Kept in quantities only, nothing posts: the program's old way.
    const auto maize = core::add_item("Maize", "kg", 1000.5, 0, 300, 0);
    const auto beans = core::add_item("Beans", "bag", 90000, 0, 12, 0);
    // Paid from 1000; with the setting off even a paid purchase writes no entry.
    core::record_stock_move(maize, "Purchase", 20, 1100.25, "", "", id_of("1000"));
    core::record_stock_move(maize, "Sale", 50.5);
    core::record_stock_move(beans, "Adjustment", -1);
    core::record_production_batch({{maize, 100, std::nullopt}}, {{beans, 2, std::nullopt}});
    // Purchases, sales, adjustments and a batch have all run, and none posted.
    EXPECT_EQ(count("journal"), 0);
    EXPECT_FALSE(core::stock_value_kept());
    // Inventory already holds an opening balance typed in by hand.
    core::record_opening_balance(id_of("1200"), 250000, "2026-01-01");

    const core::SignedInUser viewer{"vera", "Vera", "Viewer"};
    std::string before = books();
    // A Viewer is refused, and the dump shows nothing was stored.
    EXPECT_EQ(error_of([&] { core::set_stock_value_kept(true, viewer); }),
              "Only an Admin or an Accountant can change how stock is kept in the books.");
    EXPECT_EQ(books(), before);
    // Today's date in closed books: the opening entry cannot be written, and so the setting is not stored.
    core::set_books_closed_up_to("2026-03-31", ADMIN);
    before = books();
    EXPECT_EQ(error_of([&] { core::set_stock_value_kept(true, ADMIN); }),
              "The books are closed up to 2026-03-31. Choose a later date.");
    EXPECT_EQ(books(), before);
    // An empty date reopens the books, so the next switch can post.
    core::set_books_closed_up_to("", ADMIN);

    // The total is read before the switch; the opening entry must debit Inventory by total −
    // 250000, rounded to the cent.
    const double total = core::stock_valuation().total;
    const auto entries = count("journal");
    // An Accountant is allowed, and the entry carries its user name.
    core::set_stock_value_kept(true, core::SignedInUser{"acc", "Accountant", "Accountant"});
    EXPECT_TRUE(core::stock_value_kept());
    EXPECT_EQ(core::get_setting("stock_in_books", ""), "1");
    ASSERT_EQ(count("journal"), entries + 1);
    const auto opening = last_entry();
    EXPECT_EQ(entry(opening)["entry_date"].str(), "2026-03-15");
    EXPECT_EQ(entry(opening)["memo"].str(), "Opening stock value");
    EXPECT_EQ(entry(opening)["created_by"].str(), "acc");
    const double brought = core::round2(total - 250000);
    EXPECT_EQ(lines(opening), (std::vector<Line>{{"1200", brought, 0, "Opening stock value"},
                                                 {"3000", 0, brought, "Opening stock value"}}));
    EXPECT_EQ(cents(inventory()), valued());
    EXPECT_TRUE(balanced());
    // The switch is recorded in the audit log as well as in the journal.
    EXPECT_EQ(core::audit_log(1).at(0).action, "Kept stock value in the books");

    // Switching to what is set already writes nothing.
    before = books();
    // The dump covers audit_log too, so a repeat switch must not even write an audit row.
    core::set_stock_value_kept(true, ADMIN);
    EXPECT_EQ(books(), before);

    // Switched off, movements stop posting and no entry is made for the switch.
    core::set_stock_value_kept(false, ADMIN);
    EXPECT_EQ(count("journal"), entries + 1);
    EXPECT_EQ(core::audit_log(1).at(0).action, "Stopped keeping stock value in the books");
    // This sale changes the valuation but not Inventory, so the two drift apart.
    core::record_stock_move(maize, "Sale", 10);
    EXPECT_EQ(count("journal"), entries + 1);
    EXPECT_NE(cents(inventory()), valued());

    // On again, the drift of the time off is brought back.
    core::set_stock_value_kept(true, ADMIN);
    EXPECT_EQ(count("journal"), entries + 2);
    EXPECT_EQ(std::get<0>(lines(last_entry())[1]), "1200");  // the stock shrank: Inventory is credited
    EXPECT_EQ(cents(inventory()), valued());
}

// One seeded run of random movements: purchases at odd unit costs, sales, adjustments, production batches
// and recipe runs, itemised invoices and bills, returned goods and voids, the setting switched on part way.
class StockValueRun : public StockValue, public ::testing::WithParamInterface<unsigned> {};

// Random movements of every kind, checked after each step; the seed fixes the sequence, so a
// failing run repeats exactly.
TEST_P(StockValueRun, InventoryEqualsTheStockValueAfterEveryMovement) {
    std::mt19937 rng(GetParam());
    // Uniform integer from 0 to n − 1.
    auto pick = [&](int n) { return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    // Uniform draw rounded to the given decimal places: with places 3, a draw of 12.34567 gives
    // 12.346.
    auto amount = [&](double lo, double hi, int places) {
        const double p = std::pow(10.0, places);
        return std::round(std::uniform_real_distribution<double>(lo, hi)(rng) * p) / p;
    };
    std::vector<std::int64_t> items;
    const char* names[] = {"Maize grain", "Maize flour", "Bran", "Beans", "Sunflower cake"};
    // Five items, each with a random opening cost to four places and a quantity to two places.
    for (const char* n : names) items.push_back(core::add_item(n, "kg", amount(100, 3000, 4), 0, amount(0, 500, 2)));
    // Three cash accounts and 2000, which the first test shows is the account a purchase on credit
    // posts against.
    const std::vector<std::int64_t> paid_from = {id_of("1000"), id_of("1010"), id_of("1020"), id_of("2000")};
    // 100 of the first item gives 75 of the second and 20 of the third.
    const auto recipe = core::save_recipe("Milling", {{items[0], 100, std::nullopt}},
                                          {{items[1], 75, std::nullopt}, {items[2], 20, std::nullopt}});
    // Reads the quantity straight from the items table so that draws can be sized near what is on
    // hand.
    auto on_hand = [](std::int64_t id) { return (*core::q1("SELECT qty FROM items WHERE id = ?", {id}))["qty"].num(); };

    const std::int64_t customer = core::add_contact("Nakato Traders");
    const std::int64_t supplier = core::add_contact("Kato Farm", "Supplier");
    const char* rates[] = {core::VAT_STANDARD, core::VAT_ZERO, core::VAT_EXEMPT};
    // A line of an item or, with no item, of the account.
    auto line = [&](std::optional<std::int64_t> item, std::optional<std::int64_t> account, double qty) {
        core::DocumentLine l;
        l.item_id = item;
        l.account_id = account;
        l.qty = qty;
        l.unit_price = amount(0.5, 5000, 3);
        // Each line takes one of the three VAT codes at random.
        l.vat_code = rates[pick(3)];
        return l;
    };
    std::vector<std::int64_t> documents;  // invoices and bills not voided yet

    // Step 10 to 29, so each run has steps both before and after the switch.
    const int switch_at = 10 + pick(20);
    for (int step = 0; step < 90; ++step) {
        if (step == switch_at) {
            // An opening entry is expected only when Inventory and the valuation differ at the
            // moment of switching.
            const bool off_by = cents(inventory()) != valued();
            core::set_stock_value_kept(true, ADMIN);
            EXPECT_EQ(count("journal WHERE source = 'Stock'"), off_by ? 1 : 0) << "the opening entry";
        }
        const std::int64_t item = items[static_cast<std::size_t>(pick(static_cast<int>(items.size())))];
        std::string did;
        try {
            switch (pick(10)) {
                case 0:
                    did = "purchase";
                    // Quantities down to 0.001 and costs to four places make values that do not
                    // fall on whole cents.
                    core::record_stock_move(item, "Purchase", amount(0.001, 80, 3), amount(0.01, 4000, 4), "", "",
                                            paid_from[static_cast<std::size_t>(pick(4))]);
                    break;
                case 1:
                    did = "sale";
                    // Up to 110% of the stock plus 1, so some sales go beyond stock and are
                    // refused.
                    core::record_stock_move(item, "Sale", amount(0.001, on_hand(item) * 1.1 + 1, 3));
                    break;
                case 2:
                    did = "adjustment";
                    // amount returns a multiple of 0.001, so adding 0.0005 puts a digit in the
                    // fourth place and keeps the quantity from ever being zero.
                    core::record_stock_move(item, "Adjustment", amount(-20, 20, 3) + 0.0005);
                    break;
                case 3: {
                    did = "batch";
                    const std::int64_t out = items[static_cast<std::size_t>(pick(static_cast<int>(items.size())))];
                    // Two outputs: a random item, which may be the input itself, and always the
                    // third item.
                    std::vector<core::BatchLine> made = {{out, amount(0.1, 60, 2), std::nullopt},
                                                         {items[2], amount(0.1, 30, 2), std::nullopt}};
                    // Half the time the batch gets cost shares that add up to 100.
                    if (pick(2)) {
                        const double share = amount(1, 99, 1);
                        made[0].share = share;
                        made[1].share = 100 - share;
                    }
                    // Input up to on hand plus 1, so some batches go beyond stock.
                    core::record_production_batch({{item, amount(0.01, on_hand(item) + 1, 3), std::nullopt}}, made);
                    break;
                }
                case 4:
                    did = "recipe";
                    core::run_recipe(recipe, amount(0.5, 40, 2));
                    break;
                case 5:
                    did = "return";
                    core::record_stock_move(item, "Return", amount(0.01, 10, 2), amount(1, 3000, 4));
                    break;
                case 6: {
                    did = "itemised invoice";
                    // Invoiced quantity stays within what is on hand; half the time a line on
                    // account 4020 with no item is added.
                    std::vector<core::DocumentLine> lines = {line(item, std::nullopt, amount(0.01, on_hand(item), 2))};
                    if (pick(2)) lines.push_back(line(std::nullopt, id_of("4020"), 1));
                    documents.push_back(core::create_itemised_invoice("2026-03-15", customer, lines));
                    break;
                }
                case 7: {
                    did = "itemised bill";
                    // The bought goods' account: Inventory, Produce Purchases, or left to the program.
                    const std::optional<std::int64_t> accounts[] = {id_of("1200"), id_of("5020"), std::nullopt};
                    documents.push_back(core::create_itemised_bill(
                        "2026-03-15", supplier, {line(item, accounts[pick(3)], amount(0.01, 50, 2))}));
                    break;
                }
                case 8: {
                    did = "returned goods";
                    // Before any document exists this step does nothing, and the checks below
                    // still run.
                    if (documents.empty()) break;
                    const std::int64_t doc = documents[static_cast<std::size_t>(pick(static_cast<int>(documents.size())))];
                    // Only invoices take a return credit note here; a bill that is picked skips
                    // the step.
                    if ((*core::q1("SELECT doctype FROM documents WHERE id = ?", {doc}))["doctype"].str() != "Invoice")
                        break;
                    // An invoice's first line is always the item line built in the invoice step.
                    const core::DocumentLine sold = core::document_lines(doc).front();
                    // The returned quantity goes up to all that was sold on the line.
                    core::create_return_credit_note(doc, "2026-03-15", {{sold.id, amount(0.01, sold.qty, 2)}},
                                                    "Damp bags", ADMIN);
                    break;
                }
                case 9: {
                    did = "void";
                    if (documents.empty()) break;
                    // If void_document throws, erase is skipped and the document stays in the list
                    // for later picks.
                    const auto at = documents.begin() + pick(static_cast<int>(documents.size()));
                    core::void_document(*at, "Typed twice", ADMIN);
                    documents.erase(at);
                    break;
                }
            }
        } catch (const core::Error& e) {
            // Beyond stock, beyond what was sold, and a void of an invoice with goods come back are refused;
            // anything else is a fault.
            const std::string why = e.what();
            // Only these three refusals are expected; any other error fails the run with the
            // step's kind and message.
            ASSERT_TRUE(why.find("in stock.") != std::string::npos || why.find("can come back.") != std::string::npos ||
                        why.find("has a credit note against it.") != std::string::npos)
                << did << ": " << why;
        }
        // Placed after the try block, so it labels the checks below with the step and its kind.
        SCOPED_TRACE("step " + std::to_string(step) + ": " + did);
        // The trial balance must balance at every step, before and after the switch.
        ASSERT_TRUE(balanced());
        // From the switch on, Inventory must match the valuation; before it, no entry with the
        // Stock source may exist.
        if (step >= switch_at)
            ASSERT_EQ(cents(inventory()), valued());
        else
            ASSERT_EQ(count("journal WHERE source = 'Stock'"), 0) << "nothing posts while the setting is off";
    }
}

// Three fixed seeds, each a separate run with its own switch step.
INSTANTIATE_TEST_SUITE_P(Seeds, StockValueRun, ::testing::Values(1u, 29u, 2026u));

}  // namespace
