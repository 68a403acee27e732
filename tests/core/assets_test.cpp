/*
 * Tests the fixed-asset register and its monthly depreciation through the core functions, on the
 * book fixture. AssetsBase adds helpers that read an asset's row, dump the tables a run may touch,
 * name the month n months after 2026-03 and sum an account's net over the book. Depreciation tests
 * either pin the clock or pass a period to core::run_depreciation. They then check the journal
 * entries on accounts 5800 and 1590 and the register's accum_dep and last_dep_period. Failure
 * cases compare a books() dump taken before the call with one taken after, so they prove that
 * nothing was written.
 */
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;
using testsupport::Line;

using testsupport::Inf;
using testsupport::NaN;

class AssetsBase : public BookTest {
  protected:
    static core::Row asset(std::int64_t id) { return *core::q1("SELECT * FROM assets WHERE id = ?", {id}); }
    // Everything a refused or partly failed run may touch.
    static std::string books() { return dump({"assets", "journal", "journal_lines"}); }
    // The month period n months after 2026-03.
    static std::string month(int n) {
        // m counts months from January 2026: n = 0 gives m = 2, which prints as 2026-03; n = 10
        // gives m = 12, which carries into 2027-01.
        int m = 2 + n;  // months since January 2026, from 0
        return core::strf("%04d-%02d", 2026 + m / 12, m % 12 + 1);
    }
    // Sum of an account's debits less its credits over the whole book.
    static double net(const char* code) {
        // Depreciation debits 5800 and credits 1590, so a fully charged asset shows as +cost on
        // 5800 and as -cost on 1590.
        return (*core::q1(
            "SELECT coalesce(sum(l.debit - l.credit), 0) FROM journal_lines l JOIN accounts a "
            "ON a.id = l.account_id WHERE a.code = ?",
            {code}))[0]
            .num();
    }
};

using Assets = AssetsBase;
using Depreciation = AssetsBase;

// The name is given with spaces around it and is expected back trimmed, so the checks also cover
// that add_asset strips them.
TEST_F(Assets, AddStoresTheAssetAndPostsNothing) {
    struct Case {
        std::optional<double> life, salvage;
        double want_life, want_salvage;
    } cases[] = {
        {5.0, 0.0, 5, 0},
        {2.5, 100000.0, 2.5, 100000},
        {0.0, 0.0, 5, 0},  // a life of 0 is stored as 5
        {std::nullopt, std::nullopt, 5, 0},
        {0.05, 0.0, 0.05, 0},  // stored as given; the charge treats it as 0.1
    };
    // Every case adds a new asset and none is deleted, so the count below is these five plus the
    // nameless one.
    for (const Case& c : cases) {
        auto id = core::add_asset("  Milling machine ", "2026-01-05", 12000000, c.life, c.salvage);
        auto r = asset(id);
        EXPECT_EQ(r["name"].str(), "Milling machine");
        EXPECT_EQ(r["acquired"].str(), "2026-01-05");
        EXPECT_EQ(r["cost"].num(), 12000000);
        EXPECT_EQ(r["life_years"].num(), c.want_life);
        EXPECT_EQ(r["salvage"].num(), c.want_salvage);
        EXPECT_EQ(r["accum_dep"].num(), 0);
        EXPECT_TRUE(r["last_dep_period"].is_null());
        EXPECT_EQ(r["active"].i64(), 1);
    }
    // No validation of its own beyond numbers and the date: the register's dialog asks for a name and a cost.
    core::add_asset("", "2026-01-05", 0);
    EXPECT_EQ(count("assets"), 6);
    EXPECT_EQ(count("journal"), 0);
}

// A non-finite amount must fail before anything is inserted; each case checks that the table is
// still empty.
TEST_F(Assets, AmountsThatAreNotNumbersAreRefused) {
    struct Case {
        double cost;
        std::optional<double> life, salvage;
        const char* message;
    } cases[] = {
        {NaN, 5.0, 0.0, "The cost is not a valid number."},
        {Inf, 5.0, 0.0, "The cost is not a valid number."},
        {1000, NaN, 0.0, "The useful life is not a valid number."},
        {1000, -Inf, 0.0, "The useful life is not a valid number."},
        {1000, 5.0, NaN, "The salvage value is not a valid number."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { core::add_asset("Tractor", "2026-01-05", c.cost, c.life, c.salvage); }),
                  c.message);
        EXPECT_EQ(count("assets"), 0) << c.message;
    }
}

// The Generator row is inserted directly with NULL life and salvage, to show how assets_list reads
// empty columns. The inactive pickup appears only in assets_list(false).
TEST_F(Assets, RegisterListsAllInNameOrder) {
    core::add_asset("Tractor", "2025-06-01", 80000000, 8);
    core::add_asset("Milling machine", "2026-01-05", 12000000);
    auto gone = core::add_asset("Old pickup", "2019-02-01", 30000000);
    core::ex("UPDATE assets SET active = 0 WHERE id = ?", {gone});
    core::ex("INSERT INTO assets(name, cost, life_years, salvage) VALUES('Generator', 5000000, NULL, NULL)");

    auto all = core::assets_list(false);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].name, "Generator");
    EXPECT_EQ(all[0].life_years, 5);  // empty reads as 5
    EXPECT_EQ(all[0].salvage, 0);
    EXPECT_EQ(all[0].acquired, std::nullopt);
    EXPECT_EQ(all[1].name, "Milling machine");
    EXPECT_EQ(all[2].name, "Old pickup");
    EXPECT_EQ(all[2].active, 0);
    EXPECT_EQ(all[3].name, "Tractor");
    EXPECT_EQ(all[3].life_years, 8);
    EXPECT_EQ(all[3].acquired, "2025-06-01");
    std::vector<std::string> active;
    for (const auto& a : core::assets_list()) active.push_back(a.name);
    EXPECT_EQ(active, (std::vector<std::string>{"Generator", "Milling machine", "Tractor"}));
}

// 12,000,000 over 5 years is 12000000 / 60 = 200,000 a month. Month(0) is 2026-03, so the loop
// ends at 2031-02 with the asset down to its salvage of 0.
TEST_F(Depreciation, SixtyMonthsTakeTheMachineToItsSalvageToTheCent) {
    auto id = core::add_asset("Milling machine", "2026-01-05", 12000000, 5);
    for (int n = 0; n < 60; ++n) {
        std::string period = month(n);
        SCOPED_TRACE(period);
        // With the clock pinned on the 15th and an empty period, the run charges the pinned month,
        // and the entry is dated the 28th of it.
        core::pin_clock(period + "-15T08:00:00");
        auto [done, total] = core::run_depreciation("", "okello");
        ASSERT_EQ(done, 1);
        EXPECT_EQ(total, 200000);

        // The newest entry by id is the one this run has just posted.
        auto e = *core::q1("SELECT * FROM journal ORDER BY id DESC LIMIT 1");
        EXPECT_EQ(e["entry_date"].str(), period + "-28");
        EXPECT_EQ(e["memo"].str(), "Depreciation " + period + " \u2014 Milling machine");
        EXPECT_EQ(e["source"].str(), "Depreciation");
        EXPECT_EQ(e["created_by"].str(), "okello");
        EXPECT_EQ(lines(e["id"].i64()), (std::vector<Line>{{"5800", 200000, 0, "Depreciation"},
                                                           {"1590", 0, 200000, "Depreciation"}}));
        EXPECT_EQ(asset(id)["last_dep_period"].str(), period);

        // A second run in the same month posts nothing.
        auto again = core::run_depreciation();
        EXPECT_EQ(again.count, 0);
        EXPECT_EQ(again.total, 0);
    }
    EXPECT_EQ(count("journal"), 60);
    auto a = core::assets_list()[0];
    EXPECT_EQ(a.accum_dep, 12000000);
    EXPECT_EQ(a.book_value(), 0);
    EXPECT_EQ(net("5800"), 12000000);
    EXPECT_EQ(net("1590"), -12000000);
    EXPECT_EQ(core::account_balance(core::account_by_code("1590")->id), -12000000);

    // Month(60) is 2031-03; with nothing left to charge, even a new month posts no entry.
    core::pin_clock(month(60) + "-15T08:00:00");
    auto after = core::run_depreciation();
    EXPECT_EQ(after.count, 0);
    EXPECT_EQ(after.total, 0);
    EXPECT_EQ(count("journal"), 60);
}

TEST_F(Depreciation, EachAssetEndsExactlyAtItsSalvageValue) {
    struct Case {
        const char* what;
        double cost;
        std::optional<double> life;
        double salvage;
        double charge;  // a full month
        int months;     // months charged in all
        double last;    // the final month's amount
    } cases[] = {
        {"salvage 400", 1000, 1.0, 400, 50, 12, 50},
        {"charge rounded up: the last month is short", 1000, 3.0, 0, 27.78, 36, 27.70},
        {"charge rounded down: a month more for the rest", 1000, 7.0, 0, 11.90, 85, 0.40},
        {"cents in cost and salvage", 100.10, 1.0, 0.05, 8.34, 12, 8.31},
        {"life 0.05 counts as 0.1", 1200, 0.05, 0, 1000, 2, 200},
        {"life 0 is 5 years", 6000, 0.0, 0, 100, 60, 100},
        {"no life given is 5 years", 6000, std::nullopt, 0, 100, 60, 100},
        {"a base of 0.07 over a year", 0.07, 1.0, 0, 0.01, 7, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases share one book, so the register is emptied here, and the journal is emptied at the
        // end of each case.
        core::ex("DELETE FROM assets");
        auto id = core::add_asset("Asset", "2026-01-05", c.cost, c.life, c.salvage);
        std::vector<double> posted;
        // The cap of 200 months is above every expected count; a run that posts nothing ends the
        // asset.
        for (int n = 0; n < 200; ++n) {
            auto [done, total] = core::run_depreciation(month(n));
            if (done == 0) {
                EXPECT_EQ(total, 0);
                break;
            }
            posted.push_back(total);
            auto a = asset(id);
            // Never below the salvage value on the way.
            EXPECT_GE(core::round2(c.cost - a["accum_dep"].num()), c.salvage) << month(n);
        }
        ASSERT_EQ(static_cast<int>(posted.size()), c.months);
        // All months but the last must post exactly the full charge.
        for (size_t i = 0; i + 1 < posted.size(); ++i) EXPECT_EQ(posted[i], c.charge) << i;
        EXPECT_EQ(posted.back(), c.last);

        auto a = core::assets_list()[0];
        EXPECT_EQ(a.accum_dep, core::round2(c.cost - c.salvage));
        EXPECT_EQ(a.book_value(), core::round2(c.salvage));
        // The ledger carries exactly what the register says.
        EXPECT_EQ(core::round2(net("5800")), a.accum_dep);
        EXPECT_EQ(core::round2(-net("1590")), a.accum_dep);
        core::ex("DELETE FROM journal_lines");
        core::ex("DELETE FROM journal");
    }
}

// Spare motor has nothing to depreciate because its salvage equals its cost, and Idle huller is
// inactive, so only Dryer (600 / 12 = 50) and the mill (200,000) post, giving 200,050.
TEST_F(Depreciation, OneChargePerAssetAndMonthNeverCaughtUp) {
    auto mill = core::add_asset("Milling machine", "2026-01-05", 12000000, 5);
    auto dryer = core::add_asset("Dryer", "2026-02-01", 1000, 1, 400);
    auto spare = core::add_asset("Spare motor", "2026-02-01", 500, 5, 500);  // salvage at cost: nothing to do
    auto idle = core::add_asset("Idle huller", "2024-01-01", 600000, 1);
    core::ex("UPDATE assets SET active = 0 WHERE id = ?", {idle});

    auto run = core::run_depreciation("2026-03", "akello");
    EXPECT_EQ(run.count, 2);
    EXPECT_EQ(run.total, 200050);
    // Entries go in name order.
    auto memos = core::q("SELECT memo FROM journal ORDER BY id");
    ASSERT_EQ(memos.size(), 2u);
    EXPECT_EQ(memos[0][0].str(), "Depreciation 2026-03 \u2014 Dryer");
    EXPECT_EQ(memos[1][0].str(), "Depreciation 2026-03 \u2014 Milling machine");

    // A month without a run is not caught up; an earlier month than the last one posted does nothing.
    run = core::run_depreciation("2026-06");
    EXPECT_EQ(run.count, 2);
    EXPECT_EQ(run.total, 200050);
    run = core::run_depreciation("2026-05");
    EXPECT_EQ(run.count, 0);
    EXPECT_EQ(run.total, 0);
    EXPECT_EQ(asset(mill)["accum_dep"].num(), 400000);
    EXPECT_EQ(asset(mill)["last_dep_period"].str(), "2026-06");
    EXPECT_EQ(asset(dryer)["accum_dep"].num(), 100);
    EXPECT_EQ(asset(spare)["accum_dep"].num(), 0);
    EXPECT_TRUE(asset(spare)["last_dep_period"].is_null());
    EXPECT_EQ(asset(idle)["accum_dep"].num(), 0);
    EXPECT_EQ(count("journal"), 4);
    EXPECT_EQ(core::assets_list(false).size(), 4u);
}

// A clock pinned to the year's last second still falls in 2026-12, so the entry goes to the 28th,
// and a second run for that month finds the asset already charged.
TEST_F(Depreciation, TheCurrentMonthWhenNoPeriodIsGiven) {
    core::add_asset("Milling machine", "2026-01-05", 12000000, 5);
    core::pin_clock("2026-12-31T23:59:59");
    EXPECT_EQ(core::run_depreciation().count, 1);
    EXPECT_EQ((*core::q1("SELECT entry_date FROM journal"))[0].str(), "2026-12-28");
    EXPECT_EQ(core::run_depreciation("2026-12").count, 0);
}

TEST_F(Depreciation, APeriodThatIsNotAMonthIsRefused) {
    core::add_asset("Milling machine", "2026-01-05", 12000000, 5);
    auto before = books();
    // These cover a one-digit month, months 13 and 00, a name, a full date, no dash and a leading
    // space.
    for (const char* period : {"2026-3", "2026-13", "2026-00", "March", "2026-03-01", "202603", " 2026-03"}) {
        EXPECT_EQ(error_of([&] { core::run_depreciation(period); }),
                  "The period must be a month in the form YYYY-MM.")
            << period;
        EXPECT_EQ(books(), before) << period;
    }
}

TEST_F(Depreciation, AMissingAccountFailsOnlyWhenAnAssetIsDue) {
    for (const char* code : {"5800", "1590"}) {
        SCOPED_TRACE(code);
        core::ex("DELETE FROM assets");
        // Prefixing the code with x hides the account from a lookup by code; the update at the end
        // of the loop puts it back for the next code.
        core::ex("UPDATE accounts SET code = 'x' || code WHERE code = ?", {code});
        // With nothing due the run has no need of the accounts.
        auto run = core::run_depreciation("2026-03");
        EXPECT_EQ(run.count, 0);

        core::add_asset("Milling machine", "2026-01-05", 12000000, 5);
        auto before = books();
        EXPECT_EQ(error_of([] { core::run_depreciation("2026-03"); }),
                  std::string("The chart of accounts has no account with code ") + code + ".");
        EXPECT_EQ(books(), before);
        core::ex("UPDATE accounts SET code = ? WHERE code = 'x' || ?", {code, code});
    }
}

// A run is one change: a failure at any asset leaves every asset uncharged, so the next run charges
// each of them once.
TEST_F(Depreciation, AFailedPostingUndoesTheWholeRun) {
    // Assets are processed in name order, so Alpha mill posts first, then Bolt fails and Zebra
    // truck is never reached. The test proves that Alpha's posting is undone too.
    auto first = core::add_asset("Alpha mill", "2026-01-05", 12000, 1);
    // 0.5 over ten years charges 0.0042 a month, which rounds to nothing.
    auto tiny = core::add_asset("Bolt", "2026-01-05", 0.5, 10);
    auto last = core::add_asset("Zebra truck", "2026-01-05", 24000, 1);

    auto before = books();
    EXPECT_EQ(error_of([] { core::run_depreciation("2026-03"); }), "Entry has no amounts.");
    // Restarting reopens the book, so the comparison reads what was committed and not what the
    // connection had open.
    restart();
    EXPECT_EQ(books(), before);
    EXPECT_EQ(count("journal"), 0);
    for (auto id : {first, tiny, last}) {
        EXPECT_EQ(asset(id)["accum_dep"].num(), 0);
        EXPECT_TRUE(asset(id)["last_dep_period"].is_null());
    }
}

TEST_F(Depreciation, AnEntryAndItsRegisterUpdateCommitTogether) {
    auto mill = core::add_asset("Milling machine", "2026-01-05", 12000000, 5);
    // Updates of assets are made to fail with "disk full" after the entry could already have been
    // written, so the check shows that the journal entry is rolled back along with the register.
    testsupport::refuse("no_update", "BEFORE UPDATE ON assets", "", "disk full");
    auto before = books();
    EXPECT_EQ(error_of([] { core::run_depreciation("2026-03"); }), "disk full");
    EXPECT_EQ(books(), before);

    // Otherwise the next run would charge the month a second time.
    testsupport::allow("no_update");
    // Once updates are allowed again, the same month is charged once, which shows that no trace of
    // the failed run marks it as done.
    restart();
    EXPECT_EQ(core::run_depreciation("2026-03").count, 1);
    EXPECT_EQ(count("journal"), 1);
    EXPECT_EQ(asset(mill)["accum_dep"].num(), 200000);
}

}  // namespace
