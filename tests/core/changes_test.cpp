// Changing and retiring what is not posted (contacts, items, accounts, recurring transactions, staff) and
// disposing of fixed assets: who may, what is refused, what the audit log keeps and what the figures show.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;
using testsupport::Line;
using testsupport::NaN;

// Three signed-in users, one for each role. Viewer is used for refusals. Accountant makes allowed
// changes, and its user name appears as the author of the posted disposal.
const core::SignedInUser ADMIN{"admin", "Administrator", "Admin"};
const core::SignedInUser ACCOUNTANT{"akello", "Akello Grace", "Accountant"};
const core::SignedInUser VIEWER{"okello", "Okello John", "Viewer"};

class Changes : public BookTest {
  protected:
    // Everything a refused change must leave as it was.
    static std::string books() {
        // These tables are compared as a single dump taken before and after a change, so any
        // write, including an audit line, shows up as a difference.
        return dump({"contacts", "items", "accounts", "assets", "employees", "recurring", "journal",
                     "journal_lines", "audit_log"});
    }
    static std::string last_audit() {
        // Takes the newest audit row by id. It gives an empty string when the log is empty.
        auto r = core::q1("SELECT action || ' | ' || details FROM audit_log ORDER BY id DESC LIMIT 1");
        return r ? (*r)[0].str() : "";
    }
    static double balance_line(const std::vector<core::StatementLine>& lines, const char* code) {
        // Gives 0 when the code is absent, so a line that was dropped compares equal to a zero
        // balance.
        for (const auto& l : lines)
            if (l.code == code) return l.amount;
        return 0;
    }
    // A tractor bought on 2026-01-05 for 12,000,000 over 5 years, charged for January and February:
    // 400,000 of depreciation so far.
    static std::int64_t depreciated_tractor() {
        // Only records the asset; the purchase itself is posted by the separate journal below.
        std::int64_t id = core::add_asset("Tractor", "2026-01-05", 12000000, 5.0, 0.0);
        // Capital is paid into bank account 1010 before the purchase entry pays out of it.
        core::record_capital("2026-01-05", 12000000, id_of("1010"));
        core::post_journal("2026-01-05", "Tractor bought",
                           {{id_of("1500"), 12000000.0, 0.0, ""}, {id_of("1010"), 0.0, 12000000.0, ""}});
        // The cost of 12,000,000 spread over 5 years is 2,400,000 a year, or 200,000 a month. Two
        // monthly runs give the 400,000 that appears later on account 1590.
        core::run_depreciation("2026-01");
        core::run_depreciation("2026-02");
        return id;
    }
};

TEST_F(Changes, RefusalsChangeNothing) {
    std::int64_t contact = core::add_contact("Mukwano Traders", "Customer", "0772 000000");
    // The third amount, 50, is the quantity in stock, which is why retiring the item is refused
    // below. The last amount is the reorder level.
    std::int64_t item = core::add_item("Maize", "kg", 900.0, 1200.0, 50.0, 10.0);
    std::int64_t tractor = depreciated_tractor();
    std::int64_t sold = core::add_asset("Old pump", "2026-01-05", 800000, 5.0, 0.0);
    // The pump is disposed of during setup so that a second disposal can be refused below.
    core::dispose_asset(sold, "2026-03-01", 500000, id_of("1000"), id_of("1500"), ADMIN);
    std::int64_t staff = core::add_employee("Nakato Ruth", "Clerk", 600000);
    // The final false leaves the staff member inactive, so reactivating them is a real change.
    core::update_employee(staff, "Nakato Ruth", "Clerk", 600000, 0, "", "", "", "", false);
    std::int64_t rent =
        core::add_recurring("Expense", "Office rent", 300000, id_of("5200"), id_of("1000"), 5);
    const std::int64_t cash = id_of("1000"), equipment = id_of("1500");

    // The last field is the active flag, which here stays 1.
    core::Contact changed{contact, "Mukwano Traders Ltd", "Customer", "0701 111111", "", "", "", 1};
    core::Contact unnamed = changed;
    // A name made only of spaces counts as no name.
    unnamed.name = "  ";
    core::Contact odd_kind = changed;
    odd_kind.kind = "Friend";

    // Each change captures the setup by reference. A refusal must raise the given message; a NaN
    // proceeds value is rejected with the same message as a negative one.
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string message;
    } cases[] = {
        {"viewer edits a contact", [&] { core::update_contact(changed, VIEWER); },
         "A Viewer cannot change contacts."},
        {"contact without a name", [&] { core::update_contact(unnamed, ADMIN); }, "Enter a name."},
        {"contact of no kind", [&] { core::update_contact(odd_kind, ADMIN); },
         "Choose Customer, Supplier or Both."},
        {"viewer edits an item", [&] { core::update_item(item, "Maize grain", "kg", 5, true, VIEWER); },
         "A Viewer cannot change items."},
        {"item without a name", [&] { core::update_item(item, "", "kg", 5, true, ADMIN); }, "Enter a name."},
        {"item reorder level below 0", [&] { core::update_item(item, "Maize", "kg", -1, true, ADMIN); },
         "Enter a reorder level of 0 or more."},
        {"retiring an item in stock", [&] { core::update_item(item, "Maize", "kg", 10, false, ADMIN); },
         "Maize still has 50 kg in stock; sell or adjust it to 0 before retiring it."},
        {"viewer edits an account", [&] { core::update_account(id_of("1010"), "Stanbic", true, VIEWER); },
         "A Viewer cannot change accounts."},
        {"account without a name", [&] { core::update_account(id_of("1010"), " ", true, ADMIN); },
         "Enter a name."},
        {"retiring receivables",
         [&] { core::update_account(id_of("1100"), "Accounts Receivable", false, ADMIN); },
         "Account 1100 Accounts Receivable is used by the program itself and cannot be retired."},
        {"retiring VAT payable", [&] { core::update_account(id_of("2100"), "VAT", false, ACCOUNTANT); },
         "Account 2100 VAT Payable is used by the program itself and cannot be retired."},
        {"retiring accumulated depreciation",
         [&] { core::update_account(id_of("1590"), "Accumulated Depreciation", false, ADMIN); },
         "Account 1590 Accumulated Depreciation is used by the program itself and cannot be retired."},
        {"viewer disposes", [&] { core::dispose_asset(tractor, "2026-03-10", 1, cash, equipment, VIEWER); },
         "A Viewer cannot dispose of assets."},
        {"disposing twice", [&] { core::dispose_asset(sold, "2026-03-10", 1, cash, equipment, ADMIN); },
         "Old pump was already disposed of on 2026-03-01."},
        {"negative proceeds", [&] { core::dispose_asset(tractor, "2026-03-10", -1, cash, equipment, ADMIN); },
         "Enter proceeds of 0 or more."},
        {"proceeds not a number",
         [&] { core::dispose_asset(tractor, "2026-03-10", NaN, cash, equipment, ADMIN); },
         "Enter proceeds of 0 or more."},
        {"disposed before acquired",
         [&] { core::dispose_asset(tractor, "2026-01-04", 1, cash, equipment, ADMIN); },
         "Tractor was acquired on 2026-01-05; choose a disposal date on or after it."},
        {"cost account not an asset",
         [&] { core::dispose_asset(tractor, "2026-03-10", 1, cash, id_of("5200"), ADMIN); },
         "Choose the fixed-asset account that holds the asset's cost."},
        {"viewer reactivates staff", [&] { core::reactivate_employee(staff, VIEWER); },
         "A Viewer cannot reactivate staff."},
        {"viewer edits a recurring item",
         [&] { core::update_recurring(rent, 350000, 5, "Office rent", VIEWER); },
         "A Viewer cannot change recurring transactions."},
        {"recurring amount of 0", [&] { core::update_recurring(rent, 0, 5, "Office rent", ADMIN); },
         "Enter an amount above 0."},
        {"recurring day 32", [&] { core::update_recurring(rent, 350000, 32, "Office rent", ADMIN); },
         "Enter a day of the month from 1 to 31."},
        {"recurring without a description", [&] { core::update_recurring(rent, 350000, 5, " ", ADMIN); },
         "Enter a description."},
        {"recurring for an enterprise the books do not have",
         [&] { core::update_recurring(rent, 350000, 5, "Office rent", ADMIN, 9999); },
         "Enterprise not found."},
    };
    // The snapshot is taken once, after all the setup. Every refusal is compared with it, so a
    // write left behind by an earlier case would also fail the later ones.
    const std::string before = books();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(error_of(c.change), c.message);
        EXPECT_EQ(books(), before);
    }

    // A disposal dated in a closed period is refused like any posting.
    core::set_books_closed_up_to("2026-02-28", ADMIN);
    // The snapshot is taken again after closing the books, so only the disposal attempt is
    // compared.
    const std::string closed = books();
    // The disposal date is after the acquisition date but falls inside the closed period, so only
    // the closing refuses it.
    EXPECT_EQ(error_of([&] { core::dispose_asset(tractor, "2026-02-20", 1, cash, equipment, ADMIN); }),
              "The books are closed up to 2026-02-28. Choose a later date.");
    EXPECT_EQ(books(), closed);
}

TEST_F(Changes, AuditLineNamesOldAndNewValuesOnly) {
    std::int64_t contact =
        core::add_contact("Mukwano Traders", "Customer", "0772 000000", "a@b.ug", "1000", "Mbale");
    std::int64_t item = core::add_item("Maize", "kg", 900.0, 1200.0, 0.0, 10.0);
    std::int64_t staff = core::add_employee("Nakato Ruth", "Clerk", 600000);
    core::update_employee(staff, "Nakato Ruth", "Clerk", 600000, 0, "", "", "", "", false);
    std::int64_t rent =
        core::add_recurring("Expense", "Office rent", 300000, id_of("5200"), id_of("1000"), 5);
    const std::int64_t bank = id_of("1010");
    const std::int64_t maize = core::add_enterprise("Maize", "Crop", "acre", ADMIN);

    // Differs from the stored contact only in phone number and active flag, so the audit line
    // names just those two.
    core::Contact retired{contact, "Mukwano Traders", "Customer", "0701 111111", "a@b.ug",
                          "1000",  "Mbale",           0};
    // Built from the retired copy, so phone and active already match what is stored and only kind
    // and address are reported.
    core::Contact both = retired;
    both.kind = "Both";
    both.address = "Jinja";

    // The cases run in order on shared rows. Each change is measured against the values the
    // previous case left, and an empty audit string means no line may be written at all.
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string audit;  // empty: nothing written
    } cases[] = {
        {"contact phone and active", [&] { core::update_contact(retired, ACCOUNTANT); },
         core::strf("Changed contact | Contact %lld: phone 0772 000000 \u2192 0701 111111; active 1 \u2192 0",
                    static_cast<long long>(contact))},
        {"contact kind and address", [&] { core::update_contact(both, ADMIN); },
         core::strf("Changed contact | Contact %lld: kind Customer \u2192 Both; address Mbale \u2192 Jinja",
                    static_cast<long long>(contact))},
        {"contact unchanged", [&] { core::update_contact(both, ADMIN); }, ""},
        {"item", [&] { core::update_item(item, "Maize grain", "bags", 12.5, false, ADMIN); },
         core::strf(
             "Changed item | Item %lld: name Maize \u2192 Maize grain; unit kg \u2192 bags; reorder level 10 "
             "\u2192 12.5; active 1 \u2192 0",
             static_cast<long long>(item))},
        {"item unchanged", [&] { core::update_item(item, " Maize grain ", "bags", 12.5, false, ADMIN); }, ""},
        {"account", [&] { core::update_account(bank, "Stanbic Bank", false, ACCOUNTANT); },
         "Changed account | Account 1010: name Bank Account \u2192 Stanbic Bank; active 1 \u2192 0"},
        {"account back", [&] { core::update_account(bank, "Stanbic Bank", true, ADMIN); },
         "Changed account | Account 1010: active 0 \u2192 1"},
        {"account unchanged", [&] { core::update_account(bank, "Stanbic Bank", true, ADMIN); }, ""},
        {"staff", [&] { core::reactivate_employee(staff, ADMIN); },
         core::strf("Reactivated staff | Staff %lld (Nakato Ruth): active 0 \u2192 1",
                    static_cast<long long>(staff))},
        {"staff already active", [&] { core::reactivate_employee(staff, ADMIN); }, ""},
        {"recurring", [&] { core::update_recurring(rent, 350000, 7, "Office rent, Mbale", ACCOUNTANT); },
         core::strf(
             "Changed recurring transaction | Recurring %lld: amount 300,000 \u2192 350,000; day 5 \u2192 7; "
             "description Office rent \u2192 Office rent, Mbale",
             static_cast<long long>(rent))},
        {"recurring unchanged", [&] { core::update_recurring(rent, 350000, 7, "Office rent, Mbale", ADMIN); },
         ""},
        {"recurring enterprise",
         [&] { core::update_recurring(rent, 350000, 7, "Office rent, Mbale", ACCOUNTANT, maize); },
         core::strf("Changed recurring transaction | Recurring %lld: enterprise Whole farm \u2192 Maize",
                    static_cast<long long>(rent))},
        // Without an enterprise given, the one it has stays.
        {"recurring enterprise kept",
         [&] { core::update_recurring(rent, 350000, 7, "Office rent, Mbale", ADMIN); }, ""},
        {"recurring back to the whole farm",
         [&] {
             // An empty optional passed explicitly clears the enterprise back to the whole farm,
             // whereas leaving the argument out keeps the current enterprise.
             core::update_recurring(rent, 350000, 7, "Office rent, Mbale", ADMIN,
                                    std::optional<std::int64_t>{});
         },
         core::strf("Changed recurring transaction | Recurring %lld: enterprise Maize \u2192 Whole farm",
                    static_cast<long long>(rent))},
        {"recurring enterprise again",
         [&] { core::update_recurring(rent, 350000, 7, "Office rent, Mbale", ADMIN, maize); },
         core::strf("Changed recurring transaction | Recurring %lld: enterprise Whole farm \u2192 Maize",
                    static_cast<long long>(rent))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A line is counted before each change, so the check proves exactly one audit line was
        // added, or none.
        std::int64_t lines_before = count("audit_log");
        c.change();
        if (c.audit.empty()) {
            EXPECT_EQ(count("audit_log"), lines_before);
        } else {
            EXPECT_EQ(count("audit_log"), lines_before + 1);
            EXPECT_EQ(last_audit(), c.audit);
        }
    }

    // The stored rows carry the new values.
    auto c = core::q1("SELECT * FROM contacts WHERE id = ?", {contact});
    EXPECT_EQ((*c)["phone"].str(), "0701 111111");
    EXPECT_EQ((*c)["kind"].str(), "Both");
    // Still 0, because the later contact changes were copied from the retired version.
    EXPECT_EQ((*c)["active"].i64(), 0);
    auto it = core::q1("SELECT * FROM items WHERE id = ?", {item});
    EXPECT_EQ((*it)["name"].str(), "Maize grain");
    EXPECT_EQ((*it)["reorder_level"].num(), 12.5);
    EXPECT_EQ(core::account(bank)->name, "Stanbic Bank");
    // The staff member reactivated in the cases is counted here.
    EXPECT_EQ(core::employees(true).size(), 1u);
    auto r = core::list_recurring().at(0);
    EXPECT_EQ(r.amount, 350000);
    EXPECT_EQ(r.day_of_month, 7);
    EXPECT_EQ(r.memo, "Office rent, Mbale");
    // The last case set the Maize enterprise, so that is what is stored.
    EXPECT_EQ(r.enterprise_id, maize);
}

// The tractor costs 12,000,000 with 400,000 depreciated, so its book value is 11,600,000. Proceeds
// of 12,000,000 give a gain of 400,000 credited to 4200. Proceeds of 10,000,000 give a loss of
// 1,600,000 debited to 5900. Scrapping for 0 posts no cash line and a loss of 11,600,000.
TEST_F(Changes, DisposalPostsTheGainOrLoss) {
    struct Case {
        const char* what;
        double proceeds;
        std::vector<Line> lines;
        const char *proceeds_text, *result;  // as the audit line gives them
    } cases[] = {
        {"gain",
         12000000,
         {{"1010", 12000000, 0, "Disposal \u2014 Tractor"},
          {"1590", 400000, 0, "Accumulated depreciation"},
          {"1500", 0, 12000000, "Cost"},
          {"4200", 0, 400000, "Gain on disposal"}},
         "12,000,000",
         "gain 400,000"},
        {"loss",
         10000000,
         {{"1010", 10000000, 0, "Disposal \u2014 Tractor"},
          {"1590", 400000, 0, "Accumulated depreciation"},
          {"1500", 0, 12000000, "Cost"},
          {"5900", 1600000, 0, "Loss on disposal"}},
         "10,000,000",
         "loss 1,600,000"},
        {"scrapped",
         0,
         {{"1590", 400000, 0, "Accumulated depreciation"},
          {"1500", 0, 12000000, "Cost"},
          {"5900", 11600000, 0, "Loss on disposal"}},
         "0",
         "loss 11,600,000"},
    };
    // One book for every case: each buys its own tractor, charges it and disposes of it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before this case buys its tractor, so after the disposal, accounts 1500 and 1590
        // must be back to these figures.
        core::BalanceSheet held_before = core::balance_sheet();
        std::int64_t tractor = depreciated_tractor();
        std::int64_t entry_id =
            core::dispose_asset(tractor, "2026-03-10", c.proceeds, id_of("1010"), id_of("1500"), ACCOUNTANT);

        EXPECT_EQ(lines(entry_id), c.lines);
        core::Row posted = entry(entry_id);
        EXPECT_EQ(posted["entry_date"].str(), "2026-03-10");
        EXPECT_EQ(posted["source"].str(), "Disposal");
        EXPECT_EQ(posted["created_by"].str(), "akello");
        auto a = core::q1("SELECT active, disposed_on, proceeds FROM assets WHERE id = ?", {tractor});
        EXPECT_EQ((*a)["active"].i64(), 0);
        EXPECT_EQ((*a)["disposed_on"].str(), "2026-03-10");
        EXPECT_EQ((*a)["proceeds"].num(), c.proceeds);
        // Every tractor bought by an earlier case was disposed of too, so no active asset remains
        // on any pass.
        EXPECT_TRUE(core::assets_list(true).empty());

        core::TrialBalance tb = core::trial_balance();
        EXPECT_EQ(tb.total_debit, tb.total_credit);
        core::BalanceSheet bs = core::balance_sheet();
        EXPECT_TRUE(bs.balances);
        // The asset's cost and its accumulated depreciation are gone from the balance sheet.
        EXPECT_EQ(balance_line(bs.assets, "1500"), balance_line(held_before.assets, "1500"));
        EXPECT_EQ(balance_line(bs.assets, "1590"), balance_line(held_before.assets, "1590"));

        // It depreciates no more, and its entry is corrected only through the asset.
        EXPECT_EQ(core::run_depreciation("2026-03").count, 0);
        // A disposal entry cannot be voided by itself; it is corrected only through the asset.
        EXPECT_EQ(
            error_of([&] { core::void_entry(entry_id, "Wrong", ADMIN); }),
            "This entry belongs to an asset disposal (Disposal \u2014 Tractor); it stands with the disposal and "
            "is not voided on its own.");
        EXPECT_EQ(last_audit(),
                  core::strf("Disposed of asset | Asset %lld (Tractor): disposed on 2026-03-10 for %s; "
                             "%s; active 1 \u2192 0",
                             static_cast<long long>(tractor), c.proceeds_text, c.result));
    }
}

TEST_F(Changes, RetiredThingsLeaveTheChoosersAndStayInReports) {
    std::int64_t buyer = core::add_contact("Mukwano Traders", "Customer");
    std::int64_t invoice = core::create_invoice("2026-03-02", buyer, 500000, id_of("4010"));
    std::int64_t item = core::add_item("Maize", "kg", 1000.0, 1200.0, 50.0, 0.0);
    // Opening stock of 50, plus 20 produced, less 70 sold, leaves 0, so the item can be retired
    // below.
    core::record_stock_move(item, core::STOCK_PRODUCTION, 20, 0.0, "", "2026-03-03");
    core::record_stock_move(item, core::STOCK_SALE, 70, 0.0, "", "2026-03-04");
    // Puts 700,000 on accounts 1020 and 4020, which are retired next and must still show in the
    // reports.
    core::record_income("2026-03-03", 700000, id_of("4020"), id_of("1020"));

    core::update_contact({buyer, "Mukwano Traders", "Customer", "", "", "", "", 0}, ADMIN);
    core::update_item(item, "Maize", "kg", 0, false, ADMIN);
    core::update_account(id_of("1020"), "Mobile Money", false, ADMIN);
    core::update_account(id_of("4020"), "Services Income", false, ADMIN);

    auto has_contact = [](const std::vector<core::Contact>& list, std::int64_t id) {
        for (const auto& c : list)
            if (c.id == id) return true;
        return false;
    };
    // Retired contacts drop out of the chooser list but appear in the full list.
    EXPECT_FALSE(has_contact(core::contacts(std::string("Customer"), true), buyer));
    EXPECT_TRUE(has_contact(core::contacts(std::nullopt, false), buyer));
    // The open invoice still carries the retired contact's name.
    EXPECT_EQ(core::open_documents("Invoice").at(0).id, invoice);
    EXPECT_EQ(core::open_documents("Invoice").at(0).contact_name, "Mukwano Traders");

    EXPECT_TRUE(core::items(true).empty());
    EXPECT_EQ(core::production_report("", "").at(0).item_name, "Maize");

    // Retired accounts leave the active list, but their balances stay in the balance sheet, the
    // income statement and the trial balance.
    for (const auto& a : core::accounts(true)) EXPECT_TRUE(a.code != "1020" && a.code != "4020") << a.code;
    core::BalanceSheet bs = core::balance_sheet();
    EXPECT_EQ(balance_line(bs.assets, "1020"), 700000);
    core::IncomeStatement is = core::income_statement();
    EXPECT_EQ(balance_line(is.income, "4020"), 700000);
    bool in_trial_balance = false;
    for (const auto& row : core::trial_balance().rows)
        in_trial_balance |= row.code == "1020" && row.debit == 700000;
    EXPECT_TRUE(in_trial_balance);

}

TEST_F(Changes, ReactivatedStaffArePaidAndEditedRecurringPostsTheNewAmount) {
    std::int64_t staff = core::add_employee("Nakato Ruth", "Clerk", 600000);
    // Deactivating the only staff member makes payroll refuse as if there were no staff at all.
    core::update_employee(staff, "Nakato Ruth", "Clerk", 600000, 0, "", "", "", "", false);
    EXPECT_EQ(error_of([] { core::run_payroll("2026-02", "admin"); }), "Add staff first.");
    core::reactivate_employee(staff, ACCOUNTANT);
    // After reactivation the same month pays one person.
    EXPECT_EQ(core::run_payroll("2026-02", "admin"), 1);

    std::int64_t rent =
        core::add_recurring("Expense", "Office rent", 300000, id_of("5200"), id_of("1000"), 20);
    // The day moves from 20 to 3 and the amount to 350,000. The posting below uses the new values,
    // not those it was created with.
    core::update_recurring(rent, 350000, 3, "Office rent, Mbale", ACCOUNTANT);
    EXPECT_EQ(core::apply_recurring("admin"), 1);  // day 3 has come by the 15th; day 20 had not
    std::int64_t posted = last_entry();
    // The entry is dated on the new day of the current month.
    EXPECT_EQ(entry(posted)["entry_date"].str(), "2026-03-03");
    EXPECT_EQ(entry(posted)["memo"].str(), "Office rent, Mbale (recurring)");
    // The first line is the expense debit on 5200, carrying the changed amount.
    EXPECT_EQ(std::get<0>(lines(posted).at(0)), "5200");
    EXPECT_EQ(std::get<1>(lines(posted).at(0)), 350000);
}

}  // namespace
