/*
 * Checks that every posting path puts the enterprise tag only on income and expense lines, and
 * never on the cash, receivable, payable, tax or stock side. It also checks that itemised
 * documents group their lines by account and enterprise, that unknown enterprises are refused,
 * that pay and commission are split over a staff member's shares, and that imported history rows
 * are tagged by enterprise name. The EnterpriseTags fixture builds on BookTest: SetUp adds two
 * enterprises and two contacts whose ids the tests read. Its helpers read a journal's lines back
 * as account code and tag, and build document lines that carry an enterprise.
 */
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "core/credit_notes.h"
#include "core/document_lines.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;

const core::SignedInUser ADMIN{"admin", "Administrator", "Admin"};

// One posting line as the tags go: the account's code and the enterprise the line carries.
using Tagged = std::pair<std::string, std::optional<std::int64_t>>;

class EnterpriseTags : public BookTest {
  protected:
    // The base SetUp runs first so the books exist before the enterprises and contacts are added
    // to them.
    void SetUp() override {
        BookTest::SetUp();
        maize = core::add_enterprise("Maize", "Crop", "acre", ADMIN);
        poultry = core::add_enterprise("Poultry", "Livestock", "bird", ADMIN);
        customer = core::add_contact("Mukisa Foods", "Customer");
        supplier = core::add_contact("Agro Inputs", "Supplier");
    }
    // Lines come back in line id order, so a comparison checks the order the engine posted them in
    // as well as the tags; an untagged line reads as nullopt.
    static std::vector<Tagged> tags(std::int64_t journal_id) {
        std::vector<Tagged> out;
        for (const core::Row& r : core::q("SELECT a.code, l.enterprise_id FROM journal_lines l "
                                          "JOIN accounts a ON a.id = l.account_id WHERE l.journal_id = ? ORDER BY l.id",
                                          {journal_id}))
            out.emplace_back(r[0].str(), r[1].opt_i64());
        return out;
    }
    // Expects the document to exist and to have posted an entry; returns that entry's id so tags()
    // can read its lines.
    static std::int64_t journal_of(std::int64_t doc_id) {
        return (*core::q1("SELECT journal_id FROM documents WHERE id = ?", {doc_id}))[0].i64();
    }
    // Quantity 1 with no item, so the line's amount is the price; VAT defaults to exempt so no tax
    // line joins the entry.
    static core::DocumentLine on_account(const char* code, double price, std::optional<std::int64_t> enterprise,
                                         const char* vat = core::VAT_EXEMPT) {
        core::DocumentLine l = testsupport::doc_line(std::nullopt, id_of(code), 1, price, vat);
        l.enterprise_id = enterprise;
        return l;
    }
    // An item line, also VAT exempt, so the only lines posted come from the item and its counter
    // account.
    static core::DocumentLine on_item(std::int64_t item, double qty, double price,
                                      std::optional<std::int64_t> enterprise) {
        core::DocumentLine l = testsupport::doc_line(item, std::nullopt, qty, price, core::VAT_EXEMPT);
        l.enterprise_id = enterprise;
        return l;
    }
    // A new item in stock, its value kept in the books.
    static std::int64_t kept_stock_item(const std::string& name, double qty, double cost) {
        // The counter makes each name unique across calls, such as "Layers mash 1" then "Layers
        // mash 2", because several cases in one test add an item of the same name.
        static int made = 0;
        // Stock value is kept in the books before the item is added, so sales, write-offs and
        // batches post cost entries that the cases can inspect.
        core::set_stock_value_kept(true, ADMIN);
        return core::add_item(name + " " + std::to_string(++made), "kg", cost, cost * 2, qty, 0.0);
    }

  public:
    // Public so the case lambdas, which receive the fixture by reference, can read the contact
    // ids.
    std::int64_t maize = 0, poultry = 0, customer = 0, supplier = 0;
};

// Every part of the engine that posts income or expense puts the enterprise on those lines and on no
// other; called without one, it tags nothing.
TEST_F(EnterpriseTags, IncomeAndExpenseLinesCarryTheEnterpriseAndBalanceSheetLinesNone) {
    // Each case posts twice, once tagged with Poultry and once untagged, into the same books;
    // last_entry() therefore has to be the entry that case just made.
    struct Case {
        const char* what;
        // Posts with the enterprise given (or none) and returns the entry to look at.
        std::function<std::int64_t(EnterpriseTags&, std::optional<std::int64_t>)> post;
        // The entry's lines: account code, and whether the line carries the enterprise.
        std::vector<std::pair<std::string, bool>> want;
    } cases[] = {
        {"money in",
         [](EnterpriseTags&, std::optional<std::int64_t> e) {
             // Expects cash 1000 debited first and income 4010 credited second, with only the
             // income line tagged.
             return core::record_income("2026-03-01", 500, id_of("4010"), id_of("1000"), "Eggs", std::nullopt, "",
                                        std::nullopt, std::nullopt, e);
         },
         {{"1000", false}, {"4010", true}}},
        {"money out",
         [](EnterpriseTags&, std::optional<std::int64_t> e) {
             return core::record_expense("2026-03-01", 300, id_of("5010"), id_of("1010"), "Feed", std::nullopt, "",
                                         std::nullopt, std::nullopt, e);
         },
         {{"5010", true}, {"1010", false}}},
        {"quick invoice",
         [](EnterpriseTags& t, std::optional<std::int64_t> e) {
             // The 180 brings a line on 2100 into the entry, and that line stays untagged along
             // with the receivable.
             return journal_of(core::create_invoice("2026-03-02", t.customer, 1000, id_of("4010"), 180, "", "", "",
                                                    "", e));
         },
         {{"1100", false}, {"4010", true}, {"2100", false}}},
        {"quick bill",
         [](EnterpriseTags& t, std::optional<std::int64_t> e) {
             return journal_of(
                 core::create_bill("2026-03-02", t.supplier, 1000, id_of("5010"), 180, "", "B-1", "", "", e));
         },
         {{"5010", true}, {"2100", false}, {"2000", false}}},
        {"itemised bill",
         [](EnterpriseTags& t, std::optional<std::int64_t> e) {
             // The tag rides on each document line rather than on the call; two expense accounts
             // give two tagged lines and one untagged payable.
             return journal_of(core::create_itemised_bill(
                 "2026-03-02", t.supplier, {on_account("5010", 400, e), on_account("5200", 100, e)}, "", "B-2"));
         },
         {{"5010", true}, {"5200", true}, {"2000", false}}},
        {"quotation converted",
         [](EnterpriseTags& t, std::optional<std::int64_t> e) {
             std::int64_t quote =
                 core::create_itemised_quote("2026-03-01", t.customer, {on_account("4010", 700, e)}, "", "");
             // The tag set on the quote's line carries through the conversion to the invoice's
             // income line.
             return journal_of(core::convert_quote(quote, id_of("4000"), "", "2026-03-03"));
         },
         {{"1100", false}, {"4010", true}}},
        {"credit note on a quick invoice",
         [](EnterpriseTags& t, std::optional<std::int64_t> e) {
             std::int64_t invoice =
                 core::create_invoice("2026-03-02", t.customer, 1000, id_of("4010"), 0, "", "", "", "", e);
             // The note is given no enterprise of its own; its income line takes the invoice's
             // tag, and the receivable stays untagged.
             return journal_of(core::create_credit_note(invoice, "2026-03-04", 200, 0, "Short weight", ADMIN));
         },
         {{"4010", true}, {"1100", false}}},
        {"goods sold from stock",
         [](EnterpriseTags&, std::optional<std::int64_t> e) {
             std::int64_t item = kept_stock_item("Layers mash", 10, 1000);
             // Selling 2 units of kept stock posts the goods' cost to 5000, tagged, against stock
             // 1200, untagged; the move's return value is not used, so last_entry() finds that
             // entry.
             core::record_stock_move(item, core::STOCK_SALE, 2, 0.0, "", "2026-03-05", std::nullopt, e);
             return last_entry();
         },
         {{"5000", true}, {"1200", false}}},
        {"stock written off",
         [](EnterpriseTags&, std::optional<std::int64_t> e) {
             std::int64_t item = kept_stock_item("Layers mash", 10, 1000);
             // Writing off one unit posts the loss to 5510 with the tag, against stock.
             core::record_stock_move(item, core::STOCK_ADJUSTMENT, -1, 0.0, "Rats", "2026-03-05", std::nullopt, e);
             return last_entry();
         },
         {{"5510", true}, {"1200", false}}},
        {"production batch",
         [](EnterpriseTags&, std::optional<std::int64_t> e) {
             // One shilling's grain milled into 300 kg: the outputs' average (to 4 decimals) loses a cent.
             std::int64_t grain = kept_stock_item("Grain", 3, 1);
             // Bran starts with no cost and no stock. The 1 shilling of grain spread over 300 kg
             // is 0.0033 a kg at four decimals, which comes to 0.99, so 0.01 is left over; that
             // cent's entry on 5000 and 1200 is the last one and the one checked.
             std::int64_t bran = core::add_item("Bran", "kg", 0.0, 0.0, 0.0, 0.0);
             core::record_production_batch({{grain, 1, std::nullopt}}, {{bran, 300, std::nullopt}}, "", "2026-03-05",
                                           "", e);
             return last_entry();
         },
         {{"5000", true}, {"1200", false}}},
        {"depreciation",
         [](EnterpriseTags&, std::optional<std::int64_t> e) {
             // The asset carries the tag; running March's depreciation posts expense 5800, tagged,
             // against 1590, untagged.
             core::add_asset("Incubator", "2026-01-01", 1200000, 5, 0.0, e);
             core::run_depreciation("2026-03");
             return last_entry();
         },
         {{"5800", true}, {"1590", false}}},
        {"standing expense",
         [](EnterpriseTags&, std::optional<std::int64_t> e) {
             // The standing item stores the tag and apply_recurring posts it, so the tag has to
             // survive being stored and posted later.
             core::add_recurring("Expense", "Vet retainer", 50000, id_of("5200"), id_of("1000"), 1, e);
             core::apply_recurring();
             return last_entry();
         },
         {{"5200", true}, {"1000", false}}},
        {"standing income",
         [](EnterpriseTags&, std::optional<std::int64_t> e) {
             core::add_recurring("Income", "Egg contract", 80000, id_of("4010"), id_of("1000"), 1, e);
             core::apply_recurring();
             return last_entry();
         },
         {{"1000", false}, {"4010", true}}},
    };
    for (const Case& c : cases)
        for (std::optional<std::int64_t> enterprise : {std::optional<std::int64_t>(poultry), std::optional<std::int64_t>()}) {
            SCOPED_TRACE(std::string(c.what) + (enterprise ? ", tagged" : ", untagged"));
            std::int64_t journal = c.post(*this, enterprise);
            std::vector<Tagged> want;
            for (const auto& [code, tagged] : c.want)
                want.emplace_back(code, tagged ? enterprise : std::nullopt);
            EXPECT_EQ(tags(journal), want);
        }
}

// An itemised document posts one line per account and enterprise, and each document line keeps its own;
// a return reverses each line with the enterprise it was sold for, and the goods' cost follows them.
TEST_F(EnterpriseTags, DocumentLinesAreGroupedByAccountAndEnterpriseAndReturnsFollowThem) {
    std::int64_t item = kept_stock_item("Maize grain", 100, 500);
    // Three lines on 4010, tagged Maize, Poultry and Maize, then an untagged one and a Maize item
    // line.
    std::int64_t invoice = core::create_itemised_invoice(
        "2026-03-10", customer,
        {on_account("4010", 1000, maize), on_account("4010", 600, poultry), on_account("4010", 300, maize),
         on_account("4010", 50, std::nullopt), on_item(item, 4, 900, maize)},
        "", "", "");
    // The two Maize lines on 4010 merge into one posting line, and the grouped lines appear in the
    // order each account and enterprise first shows up; the item line's income lands on 4000.
    EXPECT_EQ(tags(journal_of(invoice)), (std::vector<Tagged>{{"1100", std::nullopt},
                                                              {"4010", maize},
                                                              {"4010", poultry},
                                                              {"4010", std::nullopt},
                                                              {"4000", maize}}));
    auto amounts = core::q("SELECT credit FROM journal_lines WHERE journal_id = ? ORDER BY id", {journal_of(invoice)});
    EXPECT_EQ(amounts[1][0].num(), 1300);
    std::vector<std::optional<std::int64_t>> stored;
    // The stored document lines keep the tag each was entered with, five in all; the grouping
    // happens only in the journal.
    for (const core::DocumentLine& l : core::document_lines(invoice)) stored.push_back(l.enterprise_id);
    EXPECT_EQ(stored, (std::vector<std::optional<std::int64_t>>{maize, poultry, maize, std::nullopt, maize}));
    // The goods' cost leaves stock for the enterprise that sold them.
    EXPECT_EQ(tags(last_entry()), (std::vector<Tagged>{{"5000", maize}, {"1200", std::nullopt}}));

    const std::vector<core::DocumentLine> sold = core::document_lines(invoice);
    // sold[1] is the Poultry line on 4010 and sold[4] is the Maize item line; one of each is
    // returned.
    std::int64_t note = core::create_return_credit_note(
        invoice, "2026-03-12", {{sold[1].id, 1}, {sold[4].id, 1}}, "Returned", ADMIN);
    // Each reversed income line keeps the enterprise it was sold for, and the receivable comes
    // last, untagged.
    EXPECT_EQ(tags(journal_of(note)),
              (std::vector<Tagged>{{"4010", poultry}, {"4000", maize}, {"1100", std::nullopt}}));
    // The goods go back into stock, and the cost comes off 5000 for Maize.
    EXPECT_EQ(tags(last_entry()), (std::vector<Tagged>{{"1200", std::nullopt}, {"5000", maize}}));
}

// A tag naming no enterprise of the books is refused and posts nothing.
TEST_F(EnterpriseTags, AnUnknownEnterpriseIsRefused) {
    // The snapshot of both journal tables proves that the refused call wrote nothing.
    std::string before = dump({"journal", "journal_lines"});
    EXPECT_EQ(error_of([&] {
                  // 999 is an id the fixture never created.
                  core::record_income("2026-03-01", 500, id_of("4010"), id_of("1000"), "", std::nullopt, "",
                                      std::nullopt, std::nullopt, 999);
              }),
              "Enterprise not found.");
    EXPECT_EQ(dump({"journal", "journal_lines"}), before);
}

// A staff member's pay and commission are shared over their enterprises, the parts adding up to the cost
// to the cent; staff without shares stay the whole farm's.
TEST_F(EnterpriseTags, PayIsSharedOverTheStaffMembersEnterprises) {
    std::int64_t shared = core::add_employee("Okello Sam", "Herdsman", 1234567.89);
    core::add_employee("Nakato Ann", "Clerk", 500000);
    // Okello's pay is split 60/40 over Maize and Poultry; Nakato gets no shares and stays the
    // whole farm's.
    core::set_employee_enterprises(shared, {{maize, 60}, {poultry, 40}}, ADMIN);
    ASSERT_EQ(core::run_payroll("2026-02", "admin"), 2);

    // Reads the 5100 lines of Okello's payroll entry alongside that payroll row's gross and
    // employer NSSF, whose sum is the cost being split.
    auto split = core::q(
        "SELECT l.enterprise_id, l.debit, p.gross, p.nssf_employer FROM journal_lines l "
        "JOIN payroll p ON p.journal_id = l.journal_id JOIN accounts a ON a.id = l.account_id "
        "WHERE a.code = '5100' AND p.employee_id = ? ORDER BY l.id",
        {shared});
    ASSERT_EQ(split.size(), 2u);
    const double cost = core::round2(split[0][2].num() + split[0][3].num());
    EXPECT_EQ(split[0][0].opt_i64(), maize);
    EXPECT_EQ(split[1][0].opt_i64(), poultry);
    // The first part is 60% of the cost rounded to the cent; the second is what is left, so the
    // two always add up to the cost exactly.
    EXPECT_EQ(split[0][1].num(), core::round2(cost * 0.6));
    EXPECT_EQ(core::round2(split[0][1].num() + split[1][1].num()), cost);

    auto whole = core::q(
        "SELECT l.enterprise_id FROM journal_lines l JOIN payroll p ON p.journal_id = l.journal_id "
        "WHERE p.employee_name = 'Nakato Ann'");
    // Nakato's entry has three lines, and none of them carries a tag.
    ASSERT_EQ(whole.size(), 3u);
    for (const core::Row& r : whole) EXPECT_FALSE(r[0].opt_i64());

    // 100.01 split 60/40: 60% is 60.006, which rounds to 60.01, and the rest is 40.00; the cash
    // line stays untagged.
    std::int64_t commission = core::record_commission("2026-03-01", shared, 100.01, id_of("1000"), "Sales bonus");
    EXPECT_EQ(tags(commission), (std::vector<Tagged>{{"5150", maize}, {"5150", poultry}, {"1000", std::nullopt}}));
    auto parts = core::q("SELECT debit FROM journal_lines WHERE journal_id = ? ORDER BY id", {commission});
    EXPECT_EQ(parts[0][0].num(), 60.01);
    EXPECT_EQ(parts[1][0].num(), 40.0);
}

// The history import takes an optional enterprise column, by name with case aside; a name the books do
// not know skips the row with the reason in words.
TEST_F(EnterpriseTags, HistoryImportTagsRowsByEnterpriseName) {
    const std::string path = (dir() / "history.csv").string();
    // The enterprise column matches names regardless of case: "poultry" and "MAIZE" match, an
    // empty cell leaves the row untagged, and "Goats" names no enterprise.
    std::ofstream(path) << "date,kind,amount,account_code,cash_code,memo,enterprise\n"
                           "2026-03-01,income,1000,4010,1000,Eggs,poultry\n"
                           "2026-03-02,expense,200,5010,1000,Seed,MAIZE\n"
                           "2026-03-03,expense,50,5200,1000,Rent,\n"
                           "2026-03-04,expense,70,5200,1000,Goat feed,Goats\n";
    std::vector<std::string> reasons;
    auto [posted, skipped] = core::import_transactions_csv(path, &reasons);
    EXPECT_EQ(posted, 3);
    EXPECT_EQ(skipped, std::vector<int>{5});
    EXPECT_EQ(reasons, std::vector<std::string>{"There is no enterprise named \"Goats\"."});
    std::vector<std::vector<Tagged>> got;
    // The three posted rows are the only entries in these books, in file order, each with its cash
    // line untagged.
    for (const core::Row& r : core::q("SELECT id FROM journal ORDER BY id")) got.push_back(tags(r[0].i64()));
    EXPECT_EQ(got, (std::vector<std::vector<Tagged>>{{{"1000", std::nullopt}, {"4010", poultry}},
                                                     {{"5010", maize}, {"1000", std::nullopt}},
                                                     {{"5200", std::nullopt}, {"1000", std::nullopt}}}));
}

}  // namespace
