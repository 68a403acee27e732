/*
 * Checks the chart of accounts in new books. It covers the seeded accounts and their text order,
 * lookup by id and by code (given as text or as a number), listing by type with inactive accounts
 * hidden unless asked for, adding and updating accounts with trimming and a type check, reseeding
 * around codes that already exist, and which types have a normal debit side.
 */
#include <algorithm>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;

class Chart : public BookTest {};

// Reduces a listing to its codes in order, so a test can check order and presence with one
// comparison.
std::vector<std::string> codes(const std::vector<core::Account>& list) {
    std::vector<std::string> out;
    for (const auto& a : list) out.push_back(a.code);
    return out;
}

TEST_F(Chart, NewBooksHoldTheSeededChartAndAccumulatedDepreciation) {
    auto all = core::accounts(false);
    ASSERT_EQ(all.size(), 35u);
    EXPECT_EQ(all.front().code, "1000");
    EXPECT_EQ(all.front().name, "Cash on Hand");
    EXPECT_EQ(all.front().is_cash, 1);
    // Text order: 1590 between 1500 and 1600.
    EXPECT_EQ(all[6].code, "1500");
    EXPECT_EQ(all[7].code, "1590");
    EXPECT_EQ(all[8].code, "1600");
    auto acc_dep = core::account_by_code("1590");
    EXPECT_EQ(acc_dep->name, "Accumulated Depreciation");
    EXPECT_EQ(acc_dep->type, "Asset");
    EXPECT_EQ(acc_dep->subtype, "Fixed Asset");
    EXPECT_EQ(acc_dep->is_cash, 0);
    auto farm_inputs = core::account_by_code(5010);
    EXPECT_EQ(farm_inputs->name, "Farm Inputs (seed, fertilizer)");
    EXPECT_EQ(farm_inputs->subtype, "Cost of Sales");
    // The counts by type are 10 Asset, 5 Liability and 3 Equity, which leaves 17 of the 35 for
    // Income and Expense.
    EXPECT_EQ(core::accounts(true, {core::ASSET}).size(), 10u);
    EXPECT_EQ(core::accounts(true, {"Liability"}).size(), 5u);
    EXPECT_EQ(core::accounts(true, {"Equity"}).size(), 3u);
    // Codes are compared as text, so 1700 is the last asset code.
    EXPECT_EQ(codes(core::accounts(true, {"Asset"})).back(), "1700");
}

TEST_F(Chart, ListsByTypeInCodeOrderAndHidesInactive) {
    auto id = core::add_account("10000", "Big code", core::INCOME);
    core::update_account(core::account_by_code("4100")->id, "Grants & Subsidies", "4100", "Other Income",
                         false, false);
    auto list = codes(core::accounts(true, {core::INCOME, core::EXPENSE}));
    EXPECT_EQ(list.front(), "10000");  // sorts before "4000" as text
    EXPECT_EQ(std::count(list.begin(), list.end(), "4100"), 0);
    // The 17 are the added 10000, four Income accounts still active once 4100 is hidden, and
    // twelve Expense accounts.
    EXPECT_EQ(list.size(), 1u + 4u + 12u);
    auto with_inactive = codes(core::accounts(false, {core::INCOME}));
    EXPECT_EQ(std::count(with_inactive.begin(), with_inactive.end(), "4100"), 1);
    EXPECT_EQ(core::account(id)->name, "Big code");
    EXPECT_FALSE(core::account(99999));
    EXPECT_FALSE(core::account_by_code("9999"));
}

TEST_F(Chart, AddAccountChecksTheTypeAndTrims) {
    try {
        // The type must match exactly, so lowercase "asset" is refused.
        core::add_account("5950", "Vet fees", "asset");
        FAIL();
    } catch (const core::Error& e) {
        EXPECT_STREQ(e.what(), "Invalid account type");
    }
    // The refused add leaves the account count unchanged at 35.
    EXPECT_EQ(count("accounts"), 35);

    auto id = core::add_account("  5950 ", "  Vet fees  ", core::EXPENSE, "Operating Expense", true);
    auto a = core::account(id);
    EXPECT_EQ(a->code, "5950");
    EXPECT_EQ(a->name, "Vet fees");
    EXPECT_EQ(a->subtype, "Operating Expense");
    EXPECT_EQ(a->is_cash, 1);
    EXPECT_EQ(a->active, 1);
    EXPECT_EQ(core::account_by_code(5950)->id, id);
}

TEST_F(Chart, UpdateAccountSetsEverythingButTheType) {
    auto id = core::account_by_code("5200")->id;
    core::update_account(id, " Land rent ", " 5210 ", "Farm Expense", true, false);
    auto a = core::account(id);
    EXPECT_EQ(a->name, "Land rent");
    EXPECT_EQ(a->code, "5210");
    EXPECT_EQ(a->subtype, "Farm Expense");
    EXPECT_EQ(a->type, "Expense");
    EXPECT_EQ(a->is_cash, 1);
    EXPECT_EQ(a->active, 0);
    // The code 1000 already belongs to another account, and the database refuses the duplicate.
    EXPECT_THROW(core::update_account(id, "Rent", "1000"), core::DbError);
    core::update_account(424242, "Nobody", "0000");  // unknown id: nothing happens
    EXPECT_FALSE(core::account_by_code("0000"));
}

TEST_F(Chart, SeedingKeepsExistingCodes) {
    // Empties the chart so seeding meets a 1000 that it did not create.
    core::ex("DELETE FROM accounts");
    core::add_account("1000", "Till", core::ASSET, "Cash", true);
    core::seed_chart_of_accounts();
    // Seeding skips a code that is already present, so Till keeps its own name and subtype.
    EXPECT_EQ(count("accounts"), 34);
    EXPECT_EQ(core::account_by_code("1000")->name, "Till");
    EXPECT_EQ(core::account_by_code("1000")->subtype, "Cash");
    EXPECT_EQ(core::account_by_code("1010")->name, "Bank Account");
}

// A plain test with no fixture, because is_normal_debit needs no books.
TEST(NormalSides, AssetAndExpenseAreDebit) {
    EXPECT_TRUE(core::is_normal_debit("Asset"));
    EXPECT_TRUE(core::is_normal_debit("Expense"));
    EXPECT_FALSE(core::is_normal_debit("Liability"));
    EXPECT_FALSE(core::is_normal_debit("Equity"));
    EXPECT_FALSE(core::is_normal_debit("Income"));
    // The type name is matched by case, so "asset" is not a debit type.
    EXPECT_FALSE(core::is_normal_debit("asset"));
}

}  // namespace
