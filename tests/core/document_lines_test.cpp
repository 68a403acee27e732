/*
 * Tests for itemised documents: how typed lines become per-line nets and VAT, and how invoices,
 * bills, quotations, credit notes and voids built from those lines write the documents, the stored
 * lines, the journal entry, the stock moves, item quantities and average costs, and the
 * fiscalisation queue. Each test starts from the book fixture's chart and settings. Refusals are
 * checked by comparing a dump of every table such a document writes, plus the invoice counter,
 * from before and after the call. Success cases check the stored rows and trace the average cost
 * step by step, and most end by checking that debits and credits over unvoided entries still
 * agree.
 */
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "core/document_lines.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;
using testsupport::Inf;
using testsupport::Line;
using testsupport::NaN;

// A line that names an item and leaves the account empty, so the posting or the conversion picks
// the account. The VAT code defaults to the standard rate.
core::DocumentLine item_line(std::int64_t item, double qty, double price, const char* vat = core::VAT_STANDARD) {
    return testsupport::doc_line(item, std::nullopt, qty, price, vat);
}
// A line that names an account and no item. It moves no stock and carries no cost, and its
// description is stored as given.
core::DocumentLine account_line(std::int64_t account, double qty, double price,
                                const char* vat = core::VAT_STANDARD, std::string description = "") {
    return testsupport::doc_line(std::nullopt, account, qty, price, vat, std::move(description));
}

class DocumentLines : public BookTest {
  protected:
    // Both helpers dereference the query result, so they are only used with ids the test has just
    // created.
    static core::Row item(std::int64_t id) { return *core::q1("SELECT * FROM items WHERE id = ?", {id}); }
    static core::Row doc(std::int64_t id) { return *core::q1("SELECT * FROM documents WHERE id = ?", {id}); }
    // Every table an itemised document writes: what a refused one must leave as it was.
    static std::string stored() {
        return dump({"documents", "document_lines", "stock_moves", "items", "journal", "journal_lines",
                     "efris_queue"}) +
               core::get_setting("next_invoice_no", "1");
    }
    // Debits and credits are each summed over entries that are not voided and rounded to the cent.
    // SQLite's total() gives 0.0 when there are no rows, so a book without entries also passes.
    static void expect_balanced() {
        auto r = *core::q1(
            "SELECT round(total(l.debit), 2) AS dr, round(total(l.credit), 2) AS cr FROM journal_lines l "
            "JOIN journal j ON j.id = l.journal_id WHERE j.voided = 0");
        EXPECT_NEAR(r["dr"].num(), r["cr"].num(), 0.001) << "trial balance";
    }
};

// The figures of a document are the sums of its lines, each line rounded to the cent on its own.
TEST_F(DocumentLines, FiguresAreRoundedPerLineAndSummed) {
    // One typed line: quantity, unit price and VAT code.
    struct In {
        double qty, price;
        const char* vat;
    };
    // For the first case, 50 × 95,000 = 4,750,000 with 855,000 VAT, 20 × 30,000 = 600,000 exempt,
    // and 100,000 with 18,000 VAT. That gives net 5,450,000, VAT 873,000 and total 6,323,000.
    struct Case {
        const char* what;
        std::vector<In> lines;
        std::vector<std::pair<double, double>> want_lines;  // net, VAT
        double net, vat, total;
    } cases[] = {
        {"the mill's invoice",
         {{50, 95000, core::VAT_STANDARD}, {20, 30000, core::VAT_EXEMPT}, {1, 100000, core::VAT_STANDARD}},
         {{4750000, 855000}, {600000, 0}, {100000, 18000}},
         5450000,
         873000,
         6323000},
        // 0.333 × 3 = 0.999 → 1.00 on each line.
        {"thirds", {{0.333, 3, core::VAT_STANDARD}, {0.333, 3, core::VAT_STANDARD}, {0.333, 3, core::VAT_STANDARD}},
         {{1.00, 0.18}, {1.00, 0.18}, {1.00, 0.18}}, 3.00, 0.54, 3.54},
        // 18 % of 0.25 is 0.045, which rounds per line to 0.04 (to even on the binary value); the sum of
        // the lines' VAT (0.08) differs from 18 % of the net (0.09): the lines win.
        {"VAT rounded per line", {{1, 0.25, core::VAT_STANDARD}, {1, 0.25, core::VAT_STANDARD}},
         {{0.25, 0.04}, {0.25, 0.04}}, 0.50, 0.08, 0.58},
        {"zero rated and exempt carry no VAT",
         {{2.5, 1999.99, core::VAT_ZERO}, {3, 0.005, core::VAT_EXEMPT}, {7, 0.1, core::VAT_STANDARD}},
         {{4999.98, 0}, {0.01, 0}, {0.70, 0.13}}, 5000.69, 0.13, 5000.82},
        {"a free line", {{4, 0, core::VAT_STANDARD}}, {{0, 0}}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<core::DocumentLine> lines;
        // Every line posts to account 4010, so only the figures differ between cases.
        for (const In& in : c.lines) lines.push_back(account_line(id_of("4010"), in.qty, in.price, in.vat));
        core::LineTotals t = core::work_out_lines(lines);
        // ASSERT ends the case here, so the loop below never indexes past the expected list.
        ASSERT_EQ(lines.size(), c.want_lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_DOUBLE_EQ(lines[i].net, c.want_lines[i].first) << "line " << i + 1;
            EXPECT_DOUBLE_EQ(lines[i].vat, c.want_lines[i].second) << "line " << i + 1;
        }
        EXPECT_DOUBLE_EQ(t.net, c.net);
        EXPECT_DOUBLE_EQ(t.vat, c.vat);
        EXPECT_DOUBLE_EQ(t.total, c.total);
    }
}

// The standard rate is read from the vat_rate setting at call time, and its label is formatted
// from it, so 0.175 reads "17.5 %". Exempt lines have rate 0. Any text that is not one of the VAT
// codes is refused, even a number such as "18".
TEST_F(DocumentLines, StandardRateIsTheBooksRate) {
    EXPECT_DOUBLE_EQ(core::line_vat_rate(core::VAT_STANDARD), 0.18);
    EXPECT_EQ(core::vat_rate_label(core::VAT_STANDARD), "18 %");
    EXPECT_EQ(core::vat_rate_label(core::VAT_ZERO), "Zero rated");
    EXPECT_EQ(core::vat_rate_label(core::VAT_EXEMPT), "Exempt");
    core::set_setting("vat_rate", "0.175");
    EXPECT_DOUBLE_EQ(core::line_vat_rate(core::VAT_STANDARD), 0.175);
    EXPECT_EQ(core::vat_rate_label(core::VAT_STANDARD), "17.5 %");
    EXPECT_EQ(core::line_vat_rate(core::VAT_EXEMPT), 0);
    EXPECT_EQ(error_of([] { core::line_vat_rate("18"); }), "Choose a VAT rate.");
}

// Each bad input is refused with a message that names the 1-based line. The whole invoice call
// must give the same message and write nothing.
TEST_F(DocumentLines, LinesThatCannotBeWorkedOutAreRefused) {
    const std::int64_t sales = id_of("4010");
    struct Case {
        std::vector<core::DocumentLine> lines;
        const char* message;
    } cases[] = {
        {{}, "Enter at least one line."},
        {{account_line(sales, 1, 10), core::DocumentLine{}}, "Choose an item or an account on line 2."},
        {{account_line(sales, 0, 10)}, "Enter a quantity on line 1."},
        {{account_line(sales, -1, 10)}, "Enter a quantity on line 1."},
        {{account_line(sales, NaN, 10)}, "Enter a quantity on line 1."},
        {{account_line(sales, 1, 10), account_line(sales, 1, -0.01)}, "Enter a unit price on line 2."},
        {{account_line(sales, 1, NaN)}, "Enter a unit price on line 1."},
        {{account_line(sales, 1, Inf)}, "Enter a unit price on line 1."},
        {{account_line(sales, 1, 10, "Half")}, "Choose a VAT rate."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(error_of([&] { core::work_out_lines(c.lines); }), c.message);
        // The snapshot is taken per case, so each refusal is checked on its own.
        const std::string before = stored();
        // No contact is given, so the invoice is for no named customer.
        EXPECT_EQ(error_of([&] { core::create_itemised_invoice("2026-03-10", std::nullopt, c.lines); }), c.message);
        EXPECT_EQ(stored(), before);
    }
}

// An itemised invoice: the document keeps its total and VAT, the entry credits each account with its
// lines' nets, the lines are stored with the names filled in and the cost of the stock they took, the
// flour leaves stock at its average cost and the invoice is queued for fiscalisation.
TEST_F(DocumentLines, InvoiceStoresLinesEntryStockAndQueue) {
    // Judging by the figures below, flour stands at a cost of 70,000 a bag with 80 in stock, and
    // bran at 12,000 with 40.
    const std::int64_t flour = core::add_item("Maize flour", "bag", 70000, 95000, 80);
    const std::int64_t bran = core::add_item("Bran", "bag", 12000, 30000, 40);
    const std::int64_t transport = id_of("4010");
    const std::int64_t customer = core::add_contact("Nakato Traders");
    std::vector<core::DocumentLine> typed = {
        item_line(flour, 50, 95000), item_line(bran, 20, 30000, core::VAT_EXEMPT),
        account_line(transport, 1, 100000, core::VAT_STANDARD, "Transport to Jinja")};
    // Arguments: date, contact, lines, due date, number, memo, user.
    const std::int64_t id = core::create_itemised_invoice("2026-03-10", customer, typed, "2026-04-09", "INV-0100",
                                                           "March flour", "akello");
    auto d = doc(id);
    EXPECT_EQ(d["doctype"].str(), "Invoice");
    EXPECT_EQ(d["number"].str(), "INV-0100");
    EXPECT_DOUBLE_EQ(d["total"].num(), 6323000);
    EXPECT_DOUBLE_EQ(d["vat"].num(), 873000);
    EXPECT_EQ(d["due_date"].str(), "2026-04-09");
    // Item lines without an account credit 4000 together: 4,750,000 + 600,000 = 5,350,000. The
    // transport line credits its own 4010. VAT is one credit line of 873,000, and receivables are
    // debited with the total. Entry lines take the memo, except the VAT line.
    EXPECT_EQ(lines(d["journal_id"].i64()),
              (std::vector<Line>{{"1100", 6323000, 0, "March flour"},
                                 {"4000", 0, 5350000, "March flour"},
                                 {"4010", 0, 100000, "March flour"},
                                 {"2100", 0, 873000, "VAT"}}));

    auto stored_lines = core::document_lines(id);
    ASSERT_EQ(stored_lines.size(), 3u);
    // The item line was typed without a description, so the item's name was filled in. The line's
    // account was also set to 4000.
    EXPECT_EQ(stored_lines[0].description, "Maize flour");
    EXPECT_EQ(stored_lines[0].item_id, flour);
    EXPECT_EQ(stored_lines[0].account_id, id_of("4000"));
    // The cost is the quantity times the average cost at the time of sale: 50 × 70,000.
    EXPECT_DOUBLE_EQ(stored_lines[0].cost, 3500000);
    EXPECT_EQ(stored_lines[1].description, "Bran");
    EXPECT_EQ(stored_lines[1].vat_code, core::VAT_EXEMPT);
    EXPECT_DOUBLE_EQ(stored_lines[1].net, 600000);
    // 20 × 12,000 = 240,000. The line is exempt, so its net of 600,000 carries no VAT.
    EXPECT_DOUBLE_EQ(stored_lines[1].cost, 240000);
    EXPECT_EQ(stored_lines[2].description, "Transport to Jinja");
    EXPECT_FALSE(stored_lines[2].item_id);
    EXPECT_DOUBLE_EQ(stored_lines[2].vat, 18000);
    EXPECT_DOUBLE_EQ(stored_lines[2].cost, 0);

    // 80 − 50 = 30 bags left. Bran goes from 40 to 20.
    EXPECT_DOUBLE_EQ(item(flour)["qty"].num(), 30);
    EXPECT_DOUBLE_EQ(item(bran)["qty"].num(), 20);
    // Only the two item lines make stock moves. The transport line makes none.
    EXPECT_EQ(count("stock_moves WHERE kind = 'Sale' AND document_id = " + std::to_string(id)), 2);
    EXPECT_EQ(count("efris_queue WHERE doc_id = " + std::to_string(id)), 1);
    // An invoice made from a single amount stores no lines.
    EXPECT_TRUE(core::document_lines(core::create_invoice("2026-03-10", customer, 100, transport)).empty());
    expect_balanced();
}

// A sale of more than the store holds is refused with the stock screen's words, and nothing of the
// invoice is kept: no document, lines, moves, entry, queue row or invoice number.
TEST_F(DocumentLines, SaleBeyondStockStoresNothing) {
    const std::int64_t flour = core::add_item("Maize flour", "bag", 70000, 95000, 30);
    const std::int64_t bran = core::add_item("Bran", "bag", 12000, 30000, 40);
    const std::string before = stored();
    // The number is taken inside the same transaction as the invoice. When the refusal rolls it
    // back, the counter's advance goes too, which the counter in stored() proves.
    EXPECT_EQ(error_of([&] {
                  core::tx([&] {
                      // Thirty bags are in stock. The first flour line leaves 10, so the second,
                      // asking 11, is refused with what is left after the earlier lines of the
                      // same document.
                      core::create_itemised_invoice("2026-03-10", std::nullopt,
                                                    {item_line(bran, 5, 30000), item_line(flour, 20, 95000),
                                                     item_line(flour, 11, 95000)},
                                                    "", core::next_invoice_number());
                  });
              }),
              "Only 10 bag in stock.");
    EXPECT_EQ(stored(), before);
}

// A bill's item lines bring stock in at their unit price, to Inventory when stock value is kept in the
// books and to Produce Purchases otherwise; a line may name its own account.
TEST_F(DocumentLines, BillBringsStockInAtItsUnitPrice) {
    // Maize stands at a cost of 900 with 1,000 kg in stock.
    const std::int64_t maize = core::add_item("Maize", "kg", 900, 0, 1000);
    const std::int64_t supplier = core::add_contact("Kato Farm", "Supplier");
    // Arguments: date, supplier, lines, due date, and the supplier's number, which becomes the
    // stock move's note.
    const std::int64_t id = core::create_itemised_bill(
        "2026-03-05", supplier,
        {item_line(maize, 3000, 1000, core::VAT_EXEMPT), account_line(id_of("5100"), 1, 50000)}, "", "KF-17");
    auto d = doc(id);
    // 3,000 × 1,000 = 3,000,000 exempt, plus 50,000 with 9,000 VAT, gives 3,059,000.
    EXPECT_DOUBLE_EQ(d["total"].num(), 3059000);
    EXPECT_DOUBLE_EQ(d["vat"].num(), 9000);
    // A bill mirrors an invoice. Item lines without an account debit 5020, account lines debit
    // their own account, VAT is debited, and payables (2000) are credited with the total.
    EXPECT_EQ(lines(d["journal_id"].i64()),
              (std::vector<Line>{{"5020", 3000000, 0, "Bill"},
                                 {"5100", 50000, 0, "Bill"},
                                 {"2100", 9000, 0, "VAT"},
                                 {"2000", 0, 3059000, "Bill"}}));
    EXPECT_DOUBLE_EQ(item(maize)["qty"].num(), 4000);
    // The weighted average is (1,000 × 900 + 3,000 × 1,000) / 4,000 = 3,900,000 / 4,000 = 975.
    EXPECT_DOUBLE_EQ(item(maize)["cost_price"].num(), 975);
    auto stored_lines = core::document_lines(id);
    EXPECT_EQ(stored_lines[0].account_id, id_of("5020"));
    // A bought line's cost is the quantity times the unit price paid.
    EXPECT_DOUBLE_EQ(stored_lines[0].cost, 3000000);
    auto move = *core::q1("SELECT * FROM stock_moves WHERE document_id = ?", {id});
    EXPECT_EQ(move["kind"].str(), "Purchase");
    EXPECT_DOUBLE_EQ(move["unit_cost"].num(), 1000);
    EXPECT_EQ(move["note"].str(), "KF-17");
    EXPECT_EQ(move["move_date"].str(), "2026-03-05");

    // With stock value kept in the books, bought goods go to Inventory unless the line says otherwise.
    core::set_setting("stock_in_books", "1");
    // The lambda builds the second line and gives it its own account, which the setting must not
    // override.
    const std::int64_t kept = core::create_itemised_bill(
        "2026-03-06", supplier, {item_line(maize, 10, 1000), [&] {
                                     auto l = item_line(maize, 5, 1000);
                                     l.account_id = id_of("5010");
                                     return l;
                                 }()});
    auto kept_lines = core::document_lines(kept);
    EXPECT_EQ(kept_lines[0].account_id, id_of("1200"));
    EXPECT_EQ(kept_lines[1].account_id, id_of("5010"));
    // 4,000 + 10 + 5 = 4,015. Both lines bring stock in, whichever account they post to.
    EXPECT_DOUBLE_EQ(item(maize)["qty"].num(), 4015);
    expect_balanced();
}

// A quotation keeps its lines and moves nothing; converting it makes an invoice of the same lines (those
// without an account take the income account chosen then) and only then does the stock leave.
TEST_F(DocumentLines, QuotationMovesStockOnlyWhenConverted) {
    const std::int64_t flour = core::add_item("Maize flour", "bag", 70000, 95000, 80);
    const std::int64_t customer = core::add_contact("Nakato Traders");
    // Arguments: date, contact, lines, number, memo, due date.
    const std::int64_t quote = core::create_itemised_quote(
        "2026-03-01", customer,
        {item_line(flour, 10, 95000), account_line(id_of("4010"), 1, 50000, core::VAT_ZERO, "Delivery")}, "Q-0009",
        "For the school", "2026-03-31");
    // 10 × 95,000 = 950,000 plus 171,000 VAT, plus a 50,000 zero-rated delivery, gives 1,171,000.
    EXPECT_DOUBLE_EQ(doc(quote)["total"].num(), 1171000);
    EXPECT_FALSE(doc(quote)["journal_id"].opt_i64());
    EXPECT_EQ(count("stock_moves WHERE kind = 'Sale'"), 0);
    EXPECT_DOUBLE_EQ(item(flour)["qty"].num(), 80);
    ASSERT_EQ(core::document_lines(quote).size(), 2u);
    // The item line is stored without an account, so the income account is decided only at
    // conversion.
    EXPECT_FALSE(core::document_lines(quote)[0].account_id);

    // Arguments: quotation, income account for lines without one, user, invoice date.
    const std::int64_t inv = core::convert_quote(quote, id_of("4020"), "akello", "2026-03-12");
    EXPECT_EQ(doc(quote)["status"].str(), "Converted");
    EXPECT_DOUBLE_EQ(doc(inv)["total"].num(), 1171000);
    EXPECT_DOUBLE_EQ(doc(inv)["vat"].num(), 171000);
    auto inv_lines = core::document_lines(inv);
    ASSERT_EQ(inv_lines.size(), 2u);
    EXPECT_EQ(inv_lines[0].item_id, flour);
    EXPECT_EQ(inv_lines[0].account_id, id_of("4020"));
    // The cost is taken at conversion, at the average then: 10 × 70,000.
    EXPECT_DOUBLE_EQ(inv_lines[0].cost, 700000);
    EXPECT_EQ(inv_lines[1].description, "Delivery");
    EXPECT_EQ(inv_lines[1].account_id, id_of("4010"));
    EXPECT_EQ(inv_lines[1].vat_code, core::VAT_ZERO);
    EXPECT_DOUBLE_EQ(item(flour)["qty"].num(), 70);
    EXPECT_EQ(count("stock_moves WHERE kind = 'Sale' AND document_id = " + std::to_string(inv)), 1);
    EXPECT_EQ(count("efris_queue WHERE doc_id = " + std::to_string(inv)), 1);
    expect_balanced();
}

// Stock through sales, bills, returns and voids: returns come back at the cost the goods left at, a voided
// invoice brings its goods back and a voided bill takes them out again; the quantities and the average cost
// follow each step and the books stay balanced.
TEST_F(DocumentLines, StockFollowsSalesBillsReturnsAndVoids) {
    const core::SignedInUser user{"akello", "Akello Grace", "Accountant"};
    const std::int64_t flour = core::add_item("Maize flour", "bag", 70000, 95000, 80);
    const std::int64_t customer = core::add_contact("Nakato Traders");
    const std::int64_t supplier = core::add_contact("Kato Farm", "Supplier");
    // Checks the item's quantity and average cost after each step.
    auto expect_stock = [&](double qty, double cost) {
        EXPECT_DOUBLE_EQ(item(flour)["qty"].num(), qty);
        EXPECT_DOUBLE_EQ(item(flour)["cost_price"].num(), cost);
    };
    // (80 × 70,000 + 20 × 76,000) / 100 = 71,200.
    core::create_itemised_bill("2026-03-02", supplier, {item_line(flour, 20, 76000)});
    expect_stock(100, 71200);
    // A sale takes stock out at the average, so the average stays as it was.
    const std::int64_t sale = core::create_itemised_invoice("2026-03-03", customer, {item_line(flour, 50, 95000)});
    expect_stock(50, 71200);
    // (50 × 71,200 + 50 × 80,000) / 100 = 75,600.
    const std::int64_t dear = core::create_itemised_bill("2026-03-04", supplier, {item_line(flour, 50, 80000)});
    expect_stock(100, 75600);

    const std::int64_t line = core::document_lines(sale)[0].id;
    // Goods are returned against the id of the sale line, with a quantity, a reason and the user.
    // The new average is (100 × 75,600 + 10 × 71,200) / 110 = 8,272,000 / 110 = 75,200.
    const std::int64_t note = core::create_return_credit_note(sale, "2026-03-05", {{line, 10}}, "Damp bags", user);
    expect_stock(110, 75200);  // ten bags back at the 71,200 they left at
    // 10 × 95,000 = 950,000 plus 18 % VAT of 171,000.
    EXPECT_DOUBLE_EQ(doc(note)["total"].num(), 1121000);
    // The credit note reverses the sale's posting. It debits the line's income account and VAT,
    // and credits receivables.
    EXPECT_EQ(lines(doc(note)["journal_id"].i64()),
              (std::vector<Line>{{"4000", 950000, 0, "Credit note for an invoice: Damp bags"},
                                 {"2100", 171000, 0, "VAT"},
                                 {"1100", 0, 1121000, "Credit note for an invoice: Damp bags"}}));
    auto back = core::document_lines(note);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_DOUBLE_EQ(back[0].qty, 10);
    // The cost is 10 × 71,200, the cost the goods left at.
    EXPECT_DOUBLE_EQ(back[0].cost, 712000);
    auto move = *core::q1("SELECT * FROM stock_moves WHERE document_id = ?", {note});
    EXPECT_EQ(move["kind"].str(), "Return");
    EXPECT_DOUBLE_EQ(move["unit_cost"].num(), 71200);
    EXPECT_EQ(count("efris_queue WHERE doc_id = " + std::to_string(note)), 1);

    const std::string before = stored();
    // Fifty were sold and ten came back, so at most 40 can return.
    EXPECT_EQ(error_of([&] { core::create_return_credit_note(sale, "2026-03-06", {{line, 41}}, "More", user); }),
              "Only 40 of line 1 can come back.");
    // Entries in one request are counted together. Thirty would leave 10, so the next 11 is
    // refused.
    EXPECT_EQ(error_of([&] {
                  core::create_return_credit_note(sale, "2026-03-06", {{line, 30}, {line, 11}}, "More", user);
              }),
              "Only 10 of line 1 can come back.");
    EXPECT_EQ(stored(), before);
    // The rest of the line: its share of the line is what the first return left, to the cent.
    const std::int64_t rest = core::create_return_credit_note(sale, "2026-03-06", {{line, 40}}, "More", user);
    // 40 × 95,000 = 3,800,000 plus 684,000 VAT.
    EXPECT_DOUBLE_EQ(doc(rest)["total"].num(), 4484000);
    // The sale line's cost was 3,560,000. The first return took 712,000, which leaves 2,848,000.
    EXPECT_DOUBLE_EQ(core::document_lines(rest)[0].cost, 2848000);
    // (110 × 75,200 + 2,848,000) / 150 = 74,133.33…, which the test expects to four decimals.
    expect_stock(150, 74133.3333);

    // The current average is captured so the sale and the voids after it can be checked against
    // it.
    const double cost_now = item(flour)["cost_price"].num();
    const std::int64_t again = core::create_itemised_invoice("2026-03-07", customer, {item_line(flour, 30, 95000)});
    expect_stock(120, cost_now);
    // Voiding the invoice brings its 30 bags back at the cost they left at, so the average does
    // not change.
    core::void_document(again, "Typed twice", user);
    expect_stock(150, cost_now);
    EXPECT_EQ(doc(again)["status"].str(), "Void");
    // The void's stock comes back as a Return move filed under the voided invoice.
    EXPECT_EQ(count("stock_moves WHERE kind = 'Return' AND document_id = " + std::to_string(again)), 1);
    // Voiding the bill takes its 50 bags out again: 150 − 50 = 100.
    core::void_document(dear, "Wrong supplier", user);
    expect_stock(100, cost_now);
    expect_balanced();
}

// A bill whose goods are already sold cannot be voided: they are no longer there to leave, and the void
// stores nothing.
TEST_F(DocumentLines, VoidingABillBeyondStockIsRefused) {
    const core::SignedInUser user{"akello", "Akello Grace", "Accountant"};
    // No cost, price or quantity is given, so bran starts with nothing in stock.
    const std::int64_t bran = core::add_item("Bran", "bag");
    const std::int64_t bill = core::create_itemised_bill("2026-03-02", std::nullopt, {item_line(bran, 10, 12000)});
    core::create_itemised_invoice("2026-03-03", std::nullopt, {item_line(bran, 6, 30000)});
    // The audit log is added to the snapshot, so a refused void must not log anything either.
    const std::string before = stored() + dump({"audit_log"});
    // The bill brought 10 in and 6 were sold. Undoing it needs all 10, but only 4 are there.
    EXPECT_EQ(error_of([&] { core::void_document(bill, "Wrong", user); }), "Only 4 bag in stock.");
    EXPECT_EQ(stored() + dump({"audit_log"}), before);
    EXPECT_EQ(doc(bill)["status"].str(), "Open");
}

// An itemised quotation keeps its amounts as its lines make them; the rest of it can still change.
TEST_F(DocumentLines, ItemisedQuotationAmountsStayWithItsLines) {
    const core::SignedInUser user{"akello", "Akello Grace", "Accountant"};
    // 2 × 50,000 = 100,000 with 18,000 VAT gives 118,000.
    const std::int64_t quote =
        core::create_itemised_quote("2026-03-01", std::nullopt, {account_line(id_of("4020"), 2, 50000)}, "Q-0001");
    // Arguments: quotation, date, contact, net, VAT, memo, due date, user. Amounts that differ
    // from what the lines make are refused.
    EXPECT_EQ(error_of([&] {
                  core::update_quote(quote, "2026-03-01", std::nullopt, 90000, 16200, "", "", user);
              }),
              "Quotation Q-0001 is made of lines; its amounts cannot be changed. Void it and make a new one.");
    // The amounts here equal the lines' own, so the date, memo and due date can change.
    core::update_quote(quote, "2026-03-02", std::nullopt, 100000, 18000, "Borehole service", "2026-03-30", user);
    EXPECT_EQ(doc(quote)["memo"].str(), "Borehole service");
    EXPECT_DOUBLE_EQ(doc(quote)["total"].num(), 118000);
}

TEST_F(DocumentLines, ReturnsThatCannotBeMadeAreRefused) {
    const core::SignedInUser user{"akello", "Akello Grace", "Accountant"};
    const std::int64_t flour = core::add_item("Maize flour", "bag", 70000, 95000, 80);
    const std::int64_t sale = core::create_itemised_invoice("2026-03-03", std::nullopt, {item_line(flour, 5, 95000)});
    const std::int64_t other = core::create_itemised_invoice("2026-03-03", std::nullopt, {item_line(flour, 5, 95000)});
    // The line from the other invoice exists but must be refused on this one.
    const std::int64_t line = core::document_lines(sale)[0].id, elsewhere = core::document_lines(other)[0].id;
    struct Case {
        std::vector<core::ReturnedLine> returned;
        const char* reason;
        core::SignedInUser who;
        const char* message;
    } cases[] = {
        {{}, "Damp", user, "Enter what came back."},
        {{{line, 0}}, "Damp", user, "Enter a quantity."},
        {{{line, NaN}}, "Damp", user, "Enter a quantity."},
        {{{elsewhere, 1}}, "Damp", user, "That line is not on this invoice."},
        {{{line, 6}}, "Damp", user, "Only 5 of line 1 can come back."},
        {{{line, 1}}, " ", user, "Give the reason for the credit note."},
        {{{line, 1}}, "Damp", {"okello", "Okello", "Viewer"}, "A Viewer cannot raise credit notes."},
    };
    // One snapshot for all the cases: together they must leave the books as they were.
    const std::string before = stored();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(error_of([&] { core::create_return_credit_note(sale, "2026-03-05", c.returned, c.reason, c.who); }),
                  c.message);
    }
    EXPECT_EQ(stored(), before);
    // Once the other invoice is void, even a valid line of its own cannot come back.
    core::void_document(other, "Typed twice", user);
    EXPECT_EQ(error_of([&] { core::create_return_credit_note(other, "2026-03-05", {{elsewhere, 1}}, "Damp", user); }),
              "An invoice is void; there is nothing to correct.");
    // No refused call made a credit note.
    EXPECT_EQ(count("documents WHERE doctype = 'CreditNote'"), 0);
}

}  // namespace
