/*
 * Tests that the demo company is kept in its own books file, filled with a fixed sample business,
 * and that moving into and out of it never writes to the real books. DemoBase pins the clock and
 * leaves demo mode on teardown. SeededDemo switches to demo mode and seeds before each test, while
 * DemoCompany tests start in the real books and call open_demo themselves. Figures are read back
 * through the engine's reports and through direct queries, and snapshot() turns whole files into
 * text so that equal strings prove nothing was written. Later tests check that seeding is refused
 * outside demo mode, happens only once, is repeated only on emptied books, and is all-or-nothing
 * when an insert fails.
 */
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;

// Later than every dated sample entry, so that "today" figures include all of them.
constexpr const char* DEMO_NOW = "2026-03-31T10:00:00";
// Must match the date part of DEMO_NOW: stock moves seeded without a date of their own are
// expected to carry this day.
constexpr const char* DEMO_TODAY = "2026-03-31";
// The company_name setting that seeding writes, checked again after a failed seed is retried.
constexpr const char* DEMO_NAME = "Demo — Green Valley Agribusiness Ltd";

class DemoBase : public BookTest {
  protected:
    // The clock is pinned after the base SetUp, so every seed and report in a test sees the same
    // moment; a test that needs another moment pins again in its body.
    void SetUp() override {
        BookTest::SetUp();
        core::pin_clock(DEMO_NOW);
    }
    // Back on the real file before the folder goes, so that the next test starts outside demo mode.
    void TearDown() override {
        // Some tests have already called set_demo(false) themselves; the check skips the switch in
        // that case.
        if (core::in_demo()) core::set_demo(false);
        BookTest::TearDown();
    }

    // The demo books are a file in the data folder, also beside books on a server.
    static std::filesystem::path demo_file() {
        // Rebuilt from data_dir() on each call, so it follows the folder the base fixture
        // prepared; tests delete this file to force a fresh seed.
        return std::filesystem::path(core::data_dir()) / "finance-demo.db";
    }

    // The order matters: seed_demo_company throws unless demo mode is already on, as
    // SeedingOutsideDemoModeIsRefusedAndWritesNothing shows.
    static void open_demo() {
        core::set_demo(true);
        core::seed_demo_company();
    }

    // Every row of every table of the file in use, as text: two equal snapshots mean nothing was written.
    static std::string snapshot() {
        std::string s;
        // The words index's own tables change with its rows; the index itself is read like a table.
        const char* tables = core::on_server()
                                 ? "SELECT CAST(tablename AS text) FROM pg_tables "
                                   "WHERE schemaname = current_schema() ORDER BY 1"
                                 : "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                   "'journal\\_text\\_%' ESCAPE '\\' ORDER BY name";
        // Tables are listed by name in both engines, so two snapshots of the same data give the
        // same text; the backslash escape makes the underscores in the excluded prefix literal
        // instead of LIKE wildcards.
        for (const auto& t : core::q(tables)) {
            // A header for each table keeps an empty table visible and stops rows of different
            // tables running together.
            s += "[" + t[0].str() + "]\n";
            // Every table is keyed by its first column or its first two.
            for (const auto& r : core::q("SELECT * FROM \"" + t[0].str() + "\" ORDER BY 1, 2")) {
                // Every value ends with a bar, so a value moving from one column to the next still
                // changes the text.
                for (size_t i = 0; i < r.size(); ++i) s += r[i].str() + "|";
                s += "\n";
            }
        }
        return s;
    }
};

using DemoCompany = DemoBase;

// Each test starts inside a freshly seeded demo file, on top of DemoBase's pinned clock.
class SeededDemo : public DemoBase {
  protected:
    void SetUp() override {
        DemoBase::SetUp();
        open_demo();
    }
};

// ---- The sample business, read back through the engine's own reports -----------------------------------

TEST_F(SeededDemo, LivesInItsOwnFileWithItsOwnAdministrator) {
    // While demo mode is on, db_path names the demo file rather than the real book.
    EXPECT_EQ(core::db_path(), demo_file().string());
    EXPECT_TRUE(std::filesystem::exists(demo_file()));
    // Seeding creates exactly one user row in the demo file.
    EXPECT_EQ(count("users"), 1);
    EXPECT_GT(count("taxes"), 0);
    EXPECT_EQ(core::get_setting("company_name"), DEMO_NAME);
    EXPECT_EQ(core::get_setting("tin"), "1000123456");
    EXPECT_EQ(core::get_setting("phone"), "0700 000 000");
}

TEST_F(SeededDemo, TrialBalanceHoldsTheSampleYear) {
    using Row = std::tuple<std::string, double, double>;  // code, debit, credit
    std::vector<Row> got;
    auto tb = core::trial_balance();
    // The whole list is compared at once, so row order by code and any extra or missing account
    // both fail the test.
    for (const auto& r : tb.rows) got.emplace_back(r.code, r.debit, r.credit);
    EXPECT_EQ(got, (std::vector<Row>{
                       {"1000", 2350000, 0},   // 2,600,000 maize sales less 250,000 transport
                       {"1010", 8400000, 0},   // capital, seeds, rent and the invoice payment
                       {"1020", 1900000, 0},   // beans via MoMo
                       {"1100", 1540000, 0},   // 3,540,000 invoiced, 2,000,000 paid
                       {"2000", 0, 800000},    // the bill, unpaid
                       {"2100", 0, 540000},    // VAT on the invoice
                       {"3000", 0, 8000000},   // owner's capital
                       {"4010", 0, 7500000},   // two cash sales and the invoice
                       {"5010", 2000000, 0},   // seeds and the fertilizer bill
                       {"5200", 400000, 0},
                       {"5300", 250000, 0},
                   }));
    // Debits 2,350,000 + 8,400,000 + 1,900,000 + 1,540,000 + 2,000,000 + 400,000 + 250,000 and
    // credits 800,000 + 540,000 + 8,000,000 + 7,500,000 both come to 16,840,000.
    EXPECT_EQ(tb.total_debit, 16840000);
    EXPECT_EQ(tb.total_credit, 16840000);
    EXPECT_TRUE(core::balance_sheet().balances);
}

TEST_F(SeededDemo, DashboardShowsTheBusinessAtAGlance) {
    auto d = core::dashboard();
    // Cash is the three cash accounts together: 2,350,000 + 8,400,000 + 1,900,000 = 12,650,000.
    EXPECT_EQ(d.cash, 12650000);
    EXPECT_EQ(d.income, 7500000);
    EXPECT_EQ(d.expense, 2650000);
    // Income less expense: 7,500,000 − (2,000,000 + 400,000 + 250,000) = 4,850,000.
    EXPECT_EQ(d.profit, 4850000);
    // Receivable and payable equal the balances of accounts 1100 and 2000 in the trial balance.
    EXPECT_EQ(d.receivable, 1540000);
    EXPECT_EQ(d.payable, 800000);
}

TEST_F(SeededDemo, EntriesCarryTheirFixedDatesMemosAndTags) {
    using Entry = std::tuple<std::string, std::string, std::string, double, std::string, std::string>;
    std::vector<Entry> got;  // oldest first
    // recent_journals comes newest first, so the loop below walks it backwards to build the list
    // oldest first.
    auto recent = core::recent_journals();
    for (auto it = recent.rbegin(); it != recent.rend(); ++it)
        got.emplace_back(it->entry_date, it->source, it->memo.value_or("(none)"), it->amount,
                         it->contact_name.value_or(""), it->reference);
    EXPECT_EQ(got, (std::vector<Entry>{
                       {"2026-01-05", "Capital", "Owner starting capital", 8000000, "", ""},
                       {"2026-01-10", "Expense", "Seeds & fertilizer", 1200000, "", ""},
                       {"2026-02-01", "Expense", "Store rent Q1", 400000, "", ""},
                       {"2026-02-20", "Income", "Maize sales — market day", 2600000, "", ""},
                       {"2026-03-05", "Income", "Beans sales via MoMo", 1900000, "", ""},
                       {"2026-03-06", "Expense", "Transport to Kampala", 250000, "", ""},
                       {"2026-03-15", "Sale", "20 bags maize flour", 3540000, "Davovir Ovuro Vivovid", "INV-0001"},
                       {"2026-03-18", "Bill", "Fertilizer restock", 800000, "ZezaVezova Radide Zur", "B-101"},
                       {"2026-03-25", "Payment", "Payment for INV-0001", 2000000, "Davovir Ovuro Vivovid", ""},
                   }));
    // Sample entries are written with an empty created_by; the id is streamed so a failure names
    // the entry.
    for (const auto& e : recent) EXPECT_EQ(e.created_by, "") << e.id;
    // Ids follow the order of writing, which is also the order of the dates.
    for (size_t i = 1; i < recent.size(); ++i) EXPECT_LT(recent[i].id, recent[i - 1].id);
}

TEST_F(SeededDemo, InvoiceIsPartPaidAndTheBillOpen) {
    // The invoice is still open because it is only part paid: 3,540,000 total less 2,000,000 paid
    // leaves 1,540,000, the receivable in the trial balance.
    auto invoices = core::open_documents("Invoice");
    ASSERT_EQ(invoices.size(), 1u);
    const auto& inv = invoices[0];
    EXPECT_EQ(inv.number, "INV-0001");
    EXPECT_EQ(inv.contact_name, "Davovir Ovuro Vivovid");
    EXPECT_EQ(inv.doc_date, "2026-03-15");
    EXPECT_EQ(inv.due_date, "");
    EXPECT_EQ(inv.total, 3540000);
    // 540,000 on a net of 3,000,000 is 18%.
    EXPECT_EQ(inv.vat, 540000);
    EXPECT_EQ(inv.paid, 2000000);
    EXPECT_EQ(inv.status, "Part");
    EXPECT_EQ(inv.memo, "20 bags maize flour");

    auto bills = core::open_documents("Bill");
    ASSERT_EQ(bills.size(), 1u);
    const auto& bill = bills[0];
    EXPECT_EQ(bill.number, "B-101");
    EXPECT_EQ(bill.contact_name, "ZezaVezova Radide Zur");
    EXPECT_EQ(bill.doc_date, "2026-03-18");
    EXPECT_EQ(bill.due_date, "");
    EXPECT_EQ(bill.total, 800000);
    EXPECT_EQ(bill.vat, 0);
    EXPECT_EQ(bill.paid, 0);
    EXPECT_EQ(bill.status, "Open");
    EXPECT_EQ(bill.memo, "Fertilizer restock");

    // No quotes are seeded, so the list for that kind is empty.
    EXPECT_TRUE(core::open_documents("Quote").empty());
}

TEST_F(SeededDemo, InvoiceIsQueuedForEfris) {
    // Only the seeded invoice is queued; net 3,000,000 plus VAT 540,000 gives the 3,540,000 total,
    // and the buyer's TIN is the one stored on the customer contact.
    auto rows = core::q("SELECT invoice_no, doc_date, buyer, buyer_tin, net, vat, total, status FROM efris_queue");
    ASSERT_EQ(rows.size(), 1u);
    const auto& r = rows[0];
    EXPECT_EQ(r["invoice_no"].str(), "INV-0001");
    EXPECT_EQ(r["doc_date"].str(), "2026-03-15");
    EXPECT_EQ(r["buyer"].str(), "Davovir Ovuro Vivovid");
    EXPECT_EQ(r["buyer_tin"].str(), "1000567890");
    EXPECT_EQ(r["net"].num(), 3000000);
    EXPECT_EQ(r["vat"].num(), 540000);
    EXPECT_EQ(r["total"].num(), 3540000);
    EXPECT_EQ(r["status"].str(), "Pending");
}

TEST_F(SeededDemo, UsersFirstInvoiceDoesNotRepeatTheSampleNumber) {
    // The sample invoice uses the first number, so after seeding the counter must already stand
    // one past it.
    EXPECT_EQ(core::next_invoice_number(), "INV-0002");
}

TEST_F(SeededDemo, ContactsAreOneCustomerAndOneSupplier) {
    using C = std::tuple<std::string, std::string, std::string, std::string, std::string, std::string>;
    std::vector<C> got;
    // Compared as one list, so the customer is expected before the supplier.
    for (const auto& c : core::contacts()) got.emplace_back(c.name, c.kind, c.phone, c.email, c.tin, c.address);
    EXPECT_EQ(got, (std::vector<C>{{"Davovir Ovuro Vivovid", "Customer", "0772 111 222", "", "1000567890", ""},
                                   {"ZezaVezova Radide Zur", "Supplier", "0752 333 444", "", "", ""}}));
}

TEST_F(SeededDemo, StaffAreRegisteredButNotYetPaid) {
    using E = std::tuple<std::string, std::string, double, double, std::string, std::string, std::string>;
    std::vector<E> got;
    for (const auto& e : core::employees())
        got.emplace_back(e.name, e.role, e.gross_salary, e.commission_pct, e.phone, e.nssf_no, e.tin);
    EXPECT_EQ(got, (std::vector<E>{{"Irene Kato", "Store manager", 800000, 0, "0701 222 333", "NSSF-4451", ""},
                                   {"Paul Mugo", "Field officer", 500000, 0, "", "", ""}}));
    // Staff are registered, but no payroll run is recorded.
    EXPECT_TRUE(core::payroll_history().empty());
}

TEST_F(SeededDemo, StockStandsAfterMillingAndSelling) {
    using V = std::tuple<std::string, std::string, double, double, double, bool>;
    std::vector<V> got;
    // Flour stands at 300 bought + 120 milled − 180 sold = 240 kg, 240 × 2,000 = 480,000; beans
    // 150 × 2,500 = 375,000; total 855,000. Neither is low, since 240 ≥ 50 and 150 ≥ 30.
    auto val = core::stock_valuation();
    for (const auto& r : val.rows) got.emplace_back(r.name, r.unit, r.qty, r.cost, r.value, r.low);
    EXPECT_EQ(got, (std::vector<V>{{"Beans", "kg", 150, 2500, 375000, false},
                                   {"Maize flour", "kg", 240, 2000, 480000, false}}));
    EXPECT_EQ(val.total, 855000);

    using P = std::tuple<std::string, double, double>;  // name, selling price, reorder level
    std::vector<P> prices;
    for (const auto& i : core::items()) prices.emplace_back(i.name, i.selling_price, i.reorder_level);
    EXPECT_EQ(prices, (std::vector<P>{{"Beans", 4000, 30}, {"Maize flour", 3500, 50}}));

    // The moves have no date of their own: they fall on the day of seeding.
    using M = std::tuple<std::string, std::string, std::string, double, std::string>;
    std::vector<M> moves;
    // Ordered by id, which is the order in which the moves were seeded.
    for (const auto& r : core::q("SELECT item_name, move_date, kind, qty, note FROM stock_moves ORDER BY id"))
        moves.emplace_back(r[0].str(), r[1].str(), r[2].str(), r[3].num(), r[4].str());
    EXPECT_EQ(moves, (std::vector<M>{{"Maize flour", DEMO_TODAY, "Purchase", 300, "Opening stock"},
                                     {"Maize flour", DEMO_TODAY, "Production", 120, "Milling batch"},
                                     {"Maize flour", DEMO_TODAY, "Sale", 180, ""},
                                     {"Beans", DEMO_TODAY, "Purchase", 150, "Opening stock"}}));
}

TEST_F(SeededDemo, MillingMachineIsRegisteredWithNothingDepreciated) {
    auto list = core::assets_list();
    ASSERT_EQ(list.size(), 1u);
    const auto& a = list[0];
    EXPECT_EQ(a.name, "Milling machine");
    EXPECT_EQ(a.acquired, "2026-01-05");
    EXPECT_EQ(a.cost, 12000000);
    EXPECT_EQ(a.life_years, 5);
    EXPECT_EQ(a.salvage, 0);
    // Book value equals cost until any depreciation has been run.
    EXPECT_EQ(a.book_value(), 12000000);
    // Five years without salvage: 200,000 a month once depreciation is run.
    auto run = core::run_depreciation("2026-03");
    // One asset is depreciated, and the run total is 12,000,000 / 5 / 12.
    EXPECT_EQ(run.count, 1);
    EXPECT_EQ(run.total, 200000);
}

// Three enterprises, the sample entries spread over them and some left to the whole farm.
TEST_F(SeededDemo, SampleEntriesAreSpreadOverThreeEnterprises) {
    using En = std::tuple<std::string, std::string, std::string>;
    std::vector<En> list;
    for (const auto& e : core::enterprises()) list.emplace_back(e.name, e.kind, e.unit);
    EXPECT_EQ(list, (std::vector<En>{{"Maize", "Crop", "acre"},
                                     {"Milling", "Processing", "tonne"},
                                     {"Poultry", "Livestock", "bird"}}));

    // The run adds one expense line on 5800 tagged to Milling, which is why the expected list ends
    // with it.
    core::run_depreciation("2026-03");
    using T = std::tuple<std::string, std::string, std::string>;  // memo, account code, enterprise
    std::vector<T> tagged;
    // Only income and expense lines, in line-id order; coalesce turns an untagged line into an
    // empty enterprise name.
    for (const auto& r : core::q("SELECT j.memo, a.code, coalesce(e.name, '') FROM journal_lines l "
                                 "JOIN journal j ON j.id = l.journal_id JOIN accounts a ON a.id = l.account_id "
                                 "LEFT JOIN enterprises e ON e.id = l.enterprise_id "
                                 "WHERE a.type IN ('Income', 'Expense') ORDER BY l.id"))
        tagged.emplace_back(r[0].str(), r[1].str(), r[2].str());
    EXPECT_EQ(tagged, (std::vector<T>{{"Seeds & fertilizer", "5010", "Maize"},
                                      {"Store rent Q1", "5200", ""},
                                      {"Maize sales — market day", "4010", "Maize"},
                                      {"Beans sales via MoMo", "4010", ""},
                                      {"Transport to Kampala", "5300", "Poultry"},
                                      {"20 bags maize flour", "4010", "Milling"},
                                      {"Fertilizer restock", "5010", "Maize"},
                                      {"Depreciation 2026-03 \u2014 Milling machine", "5800", "Milling"}}));
    // Balance-sheet lines belong to no enterprise.
    EXPECT_FALSE(core::q1("SELECT 1 FROM journal_lines l JOIN accounts a ON a.id = l.account_id "
                          "WHERE l.enterprise_id IS NOT NULL AND a.type NOT IN ('Income', 'Expense')"));

    using S = std::tuple<std::string, std::string, double>;
    std::vector<S> shares;
    for (const auto& r : core::q("SELECT m.name, e.name, s.share FROM employee_enterprises s "
                                 "JOIN employees m ON m.id = s.employee_id JOIN enterprises e ON e.id = s.enterprise_id "
                                 "ORDER BY m.name, s.share DESC"))
        shares.emplace_back(r[0].str(), r[1].str(), r[2].num());
    // Shares are ordered by employee and then by share descending, and each employee's shares add
    // up to 100.
    EXPECT_EQ(shares, (std::vector<S>{{"Irene Kato", "Milling", 100}, {"Paul Mugo", "Maize", 60},
                                      {"Paul Mugo", "Poultry", 40}}));
}

// ---- The real books never see the sample -----------------------------------------------------------------

TEST_F(DemoCompany, RealBooksGainNothing) {
    // The snapshot is taken of the real books before anything switches files.
    std::string before = snapshot();
    open_demo();
    // The nine sample entries land in the demo file.
    EXPECT_EQ(count("journal"), 9);
    // set_demo(false) returns the path it reopened, which must be the real book file.
    EXPECT_EQ(core::set_demo(false), book().string());
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(core::get_setting("company_name"));  // the real books still get their first-run setup
}

TEST_F(DemoCompany, SeedingOutsideDemoModeIsRefusedAndWritesNothing) {
    // This setting is written in the real books before the snapshot, so the snapshots below cover
    // it.
    core::set_setting("company_name", "Real Farm");
    std::string before = snapshot();
    try {
        // Demo mode is off here, so this call must throw before it writes anything.
        core::seed_demo_company();
        FAIL() << "seeded the real books";
    } catch (const core::Error& e) {
        EXPECT_STREQ(e.what(), "The sample business can only be written into the demo company.");
    }
    EXPECT_EQ(snapshot(), before);
    // The refusal comes before the demo file is even created.
    EXPECT_FALSE(std::filesystem::exists(demo_file()));

    // The same after a round trip through the demo.
    open_demo();
    core::set_demo(false);
    before = snapshot();
    // Leaving the demo does not leave seeding allowed in the real books.
    EXPECT_THROW(core::seed_demo_company(), core::Error);
    EXPECT_EQ(snapshot(), before);
}

// ---- Seeded once ------------------------------------------------------------------------------------------

TEST_F(DemoCompany, LeavingAndReopeningKeepsTheUsersChangesAndAddsNothingTwice) {
    open_demo();
    // The user's own play in the sandbox.
    core::record_expense("2026-03-30", 75000, id_of("5300"), id_of("1000"), "Boda boda");
    core::add_contact("Walk-in buyer");
    core::set_setting("company_name", "My Demo Farm");
    std::string played = snapshot();

    // The books already hold entries, so this call must change nothing.
    core::seed_demo_company();  // a second call while still in the demo
    EXPECT_EQ(snapshot(), played);

    core::set_demo(false);
    open_demo();
    // Reopening keeps the user's changes instead of seeding over them.
    EXPECT_EQ(snapshot(), played);
    EXPECT_EQ(count("journal"), 10);
}

// Erasing the demo books clears the activity, and with a blank slate the lists too (invoice numbering
// starts again either way). Only books left with nothing of their own are seeded again.
TEST_F(DemoCompany, ErasedDemoBooksAreSeededAgainOnlyWhenNothingIsLeft) {
    // Documents refer to their entries, so they go first.
    const std::vector<std::string> activity = {"journal_lines", "documents", "journal", "efris_queue",
                                               "payroll", "stock_moves", "audit_log"};
    const std::vector<std::string> lists = {"contacts", "items", "employees", "assets", "recurring", "budgets"};
    // Each case names which tables are emptied and the counts expected once the demo is reopened.
    struct Case {
        const char* name;
        bool blank_slate;
        std::int64_t journal, contacts, employees, items, assets;
    } cases[] = {
        {"lists kept", false, 0, 2, 2, 2, 1},
        {"blank slate", true, 9, 2, 2, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open_demo();
        std::vector<std::string> clear = activity;
        if (c.blank_slate) clear.insert(clear.end(), lists.begin(), lists.end());
        // Clearing follows the order above, so no row is left pointing at one already removed.
        for (const auto& t : clear) core::ex("DELETE FROM " + t);
        // The invoice counter is reset in both cases, so a reseed can use the first number again.
        core::set_setting("next_invoice_no", "1");

        core::set_demo(false);
        open_demo();
        EXPECT_EQ(count("journal"), c.journal);
        EXPECT_EQ(count("contacts"), c.contacts);
        EXPECT_EQ(count("employees"), c.employees);
        EXPECT_EQ(count("items"), c.items);
        EXPECT_EQ(count("assets"), c.assets);
        if (c.blank_slate) {
            // Reseeding gives the same totals as the first seed.
            EXPECT_EQ(core::trial_balance().total_debit, 16840000);
            EXPECT_EQ(core::stock_valuation().total, 855000);
        }

        // A fresh demo file for the next case.
        core::set_demo(false);
        // The connection is closed before the file is removed, so the next open_demo starts on a
        // new, empty demo file.
        core::close_db();
        std::filesystem::remove(demo_file());
    }
}

// A failure at any step leaves the demo books as they were, so the next opening seeds them whole.
TEST_F(DemoCompany, AFailurePartWayLeavesNothingAndTheNextOpeningSeedsWhole) {
    // Not efris_queue: an invoice stands even when it cannot be queued.
    const char* failing_tables[] = {"settings", "journal_lines", "contacts", "documents", "employees",
                                    "stock_moves", "assets"};
    for (const char* table : failing_tables) {
        SCOPED_TRACE(table);
        core::set_demo(true);
        // Installs a trigger named "refuse" that makes every insert into this table fail with the
        // given message, so seeding breaks at that step.
        testsupport::refuse("refuse", std::string("AFTER INSERT ON ") + table, "", "disk says no");
        // Taken in demo mode before any seeding, so it captures the unseeded demo file.
        std::string before = snapshot();

        EXPECT_THROW(core::seed_demo_company(), core::Error);
        // After the error, no transaction is left open.
        EXPECT_FALSE(core::in_tx());
        EXPECT_EQ(snapshot(), before);

        // The trigger is dropped before the demo is reopened, so this opening can seed in full.
        testsupport::allow("refuse");
        core::set_demo(false);
        open_demo();
        // A full seed after the failure: nine entries, two contacts, four stock moves and one
        // asset.
        EXPECT_EQ(count("journal"), 9);
        EXPECT_EQ(count("contacts"), 2);
        EXPECT_EQ(count("stock_moves"), 4);
        EXPECT_EQ(count("assets"), 1);
        EXPECT_EQ(core::get_setting("company_name"), DEMO_NAME);
        EXPECT_EQ(core::trial_balance().total_debit, 16840000);

        core::set_demo(false);
        core::close_db();
        std::filesystem::remove(demo_file());
    }
}

TEST_F(DemoCompany, SampleDatesStayFixedWhenSeededInALaterYear) {
    // Pinned more than a year after the sample dates to show that seeding does not move entries
    // onto the clock.
    core::pin_clock("2027-06-01T08:00:00");
    open_demo();
    auto recent = core::recent_journals();
    ASSERT_EQ(recent.size(), 9u);
    // Newest first, so the last entry is the oldest sample date and the first is the latest.
    EXPECT_EQ(recent.back().entry_date, "2026-01-05");
    EXPECT_EQ(recent.front().entry_date, "2026-03-25");
    EXPECT_EQ(core::trial_balance().total_debit, 16840000);
}

}  // namespace
