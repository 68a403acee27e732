/*
 * Checks that closing the books up to a date blocks every kind of posting dated on or before it,
 * including voids, payroll runs, depreciation, stock moves and imports. The Periods fixture closes
 * the books to 2026-02-28 before each test; tests that need earlier records open the books, add
 * them and close again. Each operation is tried on either side of the cut-off and the table
 * snapshot is compared. Other tests cover who may move the cut-off, the audit rows each move
 * leaves, and recurring items and CSV imports that fall in the closed period.
 */
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;

// The exact refusal text for the cut-off the fixture sets.
constexpr const char* CLOSED = "The books are closed up to 2026-02-28. Choose a later date.";
const core::SignedInUser ADMIN{"admin", "Administrator", "Admin"};

// Today is 2026-03-15 (the pinned clock); the books are closed up to the end of February.
class Periods : public BookTest {
  protected:
    // Closing here runs as the admin, so each test's audit log opens with this change.
    void SetUp() override {
        BookTest::SetUp();
        core::set_books_closed_up_to("2026-02-28", ADMIN);
    }
    // The tables any of the operations below may write to, so a refusal is seen to change none of
    // them.
    static std::string books() {
        return dump({"journal", "journal_lines", "documents", "payroll", "stock_moves", "items", "assets",
                     "recurring"});
    }
};

// Every way into the books, dated on the closed date (refused) and on the day after it (posted).
struct Operation {
    const char* name;
    std::function<void(const std::string& date)> run;
};

TEST_F(Periods, EveryOperationDatedOnOrBeforeTheClosedDateIsRefusedAndOneAfterItPasses) {
    // The books are opened so records dated before the cut-off can be set up, then closed again.
    core::set_books_closed_up_to("", ADMIN);
    auto customer = core::add_contact("Kato Farm Supplies");
    auto invoice = core::create_invoice("2026-03-02", customer, 100000, id_of("4100"));
    core::add_employee("Sarah Nansubuga", "Clerk", 800000);
    auto item = core::add_item("Maize", "kg", 1000.0, 1500.0, 50.0);
    core::add_asset("Tractor", "2025-12-01", 60000000, 5);
    auto old_entry = core::record_income("2026-01-10", 5000, id_of("4100"), id_of("1000"));
    auto open_entry = core::record_income("2026-03-01", 5000, id_of("4100"), id_of("1000"));
    core::set_books_closed_up_to("2026-02-28", ADMIN);

    const Operation ops[] = {
        {"money in",
         [&](const std::string& d) { core::record_income(d, 2000, id_of("4100"), id_of("1000")); }},
        {"money out",
         [&](const std::string& d) { core::record_expense(d, 2000, id_of("5200"), id_of("1000")); }},
        {"invoice", [&](const std::string& d) { core::create_invoice(d, customer, 1000, id_of("4100")); }},
        {"bill", [&](const std::string& d) { core::create_bill(d, customer, 1000, id_of("5200")); }},
        {"payment", [&](const std::string& d) { core::pay_document(invoice, 1000, id_of("1000"), d); }},
        {"payroll run", [&](const std::string& d) { core::run_payroll(d.substr(0, 7), "admin"); }},
        {"stock move", [&](const std::string& d) { core::record_stock_move(item, "Sale", 1, 0.0, "", d); }},
        {"depreciation", [&](const std::string& d) { core::run_depreciation(d.substr(0, 7)); }},
        {"void",
         [&](const std::string& d) { core::void_journal(d < "2026-03-01" ? old_entry : open_entry); }},
    };
    for (const Operation& op : ops) {
        SCOPED_TRACE(op.name);
        std::string before = books();
        // Payroll and depreciation are dated the 28th of their month.
        EXPECT_EQ(error_of([&] { op.run("2026-02-28"); }), CLOSED);
        EXPECT_EQ(books(), before);
        EXPECT_EQ(error_of([&] { op.run("2026-01-05"); }), CLOSED);
        // Each operation run after the cut-off must pass and change the snapshot, so the refusal
        // above really came from the date.
        EXPECT_EQ(error_of([&] { op.run("2026-03-28"); }), "(accepted)");
        EXPECT_NE(books(), before);
    }
}

TEST_F(Periods, AnEmptyDateOpensTheBooksAndOnlyAnAdminChangesItEachChangeAudited) {
    EXPECT_EQ(core::books_closed_up_to(), "2026-02-28");
    for (const char* role : {"Accountant", "Viewer"}) {
        SCOPED_TRACE(role);
        EXPECT_EQ(error_of([&] {
                      core::set_books_closed_up_to("", {"amina", "Amina", role});
                  }),
                  "Only an Admin can close the books.");
    }
    // A date not written YYYY-MM-DD is refused and the cut-off stays as it was.
    EXPECT_NE(error_of([&] { core::set_books_closed_up_to("30/06/2026", ADMIN); }), "(accepted)");
    EXPECT_EQ(core::books_closed_up_to(), "2026-02-28");

    core::set_books_closed_up_to("2026-06-30", ADMIN);
    EXPECT_EQ(error_of([&] { core::record_income("2026-06-30", 10, id_of("4100"), id_of("1000")); }),
              "The books are closed up to 2026-06-30. Choose a later date.");
    // An empty date opens the books, so even a much older date then posts.
    core::set_books_closed_up_to("", ADMIN);
    EXPECT_EQ(core::books_closed_up_to(), "");
    EXPECT_EQ(error_of([&] { core::record_income("2020-01-01", 10, id_of("4100"), id_of("1000")); }),
              "(accepted)");

    std::vector<std::string> audit;
    for (const auto& r : core::q("SELECT username, action, details FROM audit_log ORDER BY id"))
        audit.push_back(r[0].str() + "|" + r[1].str() + "|" + r[2].str());
    // Each change is audited with its old and new value, with an open book shown as "open".
    EXPECT_EQ(audit, (std::vector<std::string>{
                         "admin|Set books closed up to|from open to 2026-02-28",
                         "admin|Set books closed up to|from 2026-02-28 to 2026-06-30",
                         "admin|Set books closed up to|from 2026-06-30 to open",
                     }));
}

TEST_F(Periods, ARecurringItemDueInAClosedPeriodWaitsUnpostedAndPostsOnceTheBooksReopen) {
    auto rent = core::add_recurring("Expense", "Office rent", 450000, id_of("5200"), id_of("1000"), 5);
    core::set_books_closed_up_to("2026-03-31", ADMIN);
    int waiting = -1;
    // The out-parameter counts items held back by the closed period; their last_applied stays null
    // so they fall due again.
    EXPECT_EQ(core::apply_recurring("admin", &waiting), 0);
    EXPECT_EQ(waiting, 1);
    EXPECT_EQ(count("journal"), 0);
    EXPECT_TRUE((*core::q1("SELECT last_applied FROM recurring WHERE id = ?", {rent}))[0].is_null());

    core::set_books_closed_up_to("2026-02-28", ADMIN);
    EXPECT_EQ(core::apply_recurring("admin", &waiting), 1);
    EXPECT_EQ(waiting, 0);
    // Reopening posts the held item on its due date, not on the day it was finally applied.
    EXPECT_EQ(entry(last_entry())["entry_date"].str(), "2026-03-05");
}

TEST_F(Periods, AnImportSkipsTheRowsDatedInTheClosedPeriodWithTheReasonAndPostsTheRest) {
    auto path = dir() / "history.csv";
    // The file uses CRLF line endings; the header is row 1, so the closed-period row is 2 and the
    // bad kind row 4.
    std::ofstream(path, std::ios::binary) << "date,kind,amount,account_code,cash_code,memo\r\n"
                                             "2026-02-28,income,500,4100,1000,closed\r\n"
                                             "2026-03-01,income,700,4100,1000,open\r\n"
                                             "2026-03-02,gift,700,4100,1000,bad kind\r\n";
    std::vector<std::string> reasons;
    auto [posted, skipped] = core::import_transactions_csv(path.string(), &reasons);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(skipped, (std::vector<int>{2, 4}));
    // Reasons are listed in the same order as the skipped rows.
    EXPECT_EQ(reasons, (std::vector<std::string>{CLOSED, "The row is not a complete, valid transaction."}));
    ASSERT_EQ(count("journal"), 1);
    EXPECT_EQ(entry(last_entry())["entry_date"].str(), "2026-03-01");
}

}  // namespace
