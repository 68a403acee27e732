/*
 * Tests for posting entries to the journal, voiding them, the recorders built on posting, and
 * conversion of foreign amounts to the base currency. Each test posts through core and then reads
 * rows back through the BookTest helpers (id_of, count, entry, lines). Posting is checked to be
 * all or nothing: a rejected or failed entry leaves no row in journal or journal_lines. The clock
 * is pinned by the fixture, so created_at can be compared exactly.
 */
#include <limits>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using core::PostingLine;
using testsupport::BookTest;

class Journal : public BookTest {};

TEST_F(Journal, PostsOneEntryWithItsLinesInOrder) {
    // A PostingLine reads as account id, debit, credit and description. The trailing arguments are
    // reference, source, contact id and created_by.
    auto id = core::post_journal("2026-03-01", "Sold maize",
                                 {{id_of("1000"), 100.0, {}, "cash"}, {id_of("4010"), {}, 100.0, ""}}, "R-7",
                                 "Manual", std::nullopt, "akello");
    EXPECT_EQ(count("journal"), 1);
    auto e = entry(id);
    EXPECT_EQ(e["entry_date"].str(), "2026-03-01");
    EXPECT_EQ(e["reference"].str(), "R-7");
    EXPECT_EQ(e["memo"].str(), "Sold maize");
    EXPECT_EQ(e["source"].str(), "Manual");
    EXPECT_TRUE(e["contact_id"].is_null());
    EXPECT_EQ(e["created_at"].str(), testsupport::PINNED_NOW);
    EXPECT_EQ(e["created_by"].str(), "akello");
    EXPECT_EQ(e["voided"].i64(), 0);
    // A plain posting leaves currency null but still stores an fx_rate of 1.
    EXPECT_TRUE(e["currency"].is_null());
    EXPECT_EQ(e["fx_rate"].num(), 1.0);
    using L = testsupport::Line;
    // Lines come back in the order given, with a missing side read as 0. A line with an empty
    // description takes the entry's memo, so the second line reads "Sold maize".
    EXPECT_EQ(lines(id), (std::vector<L>{{"1000", 100, 0, "cash"}, {"4010", 0, 100, "Sold maize"}}));
    EXPECT_EQ(count("journal_lines WHERE reconciled = 0"), 2);
}

TEST_F(Journal, BalanceRules) {
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    // Each case is one request and the error text it must raise. Debits and credits are compared
    // only after rounding to cents, and the message shows both totals with two decimals.
    struct Case {
        std::vector<std::pair<std::optional<double>, std::optional<double>>>
            amounts;        // debit, credit per line
        const char* error;  // nullptr when accepted
    } cases[] = {
        {{{100.0, {}}, {{}, 100.0}}, nullptr},
        {{{100.004, {}}, {{}, 100.0}}, nullptr},  // both round to 100.00
        {{{100.01, {}}, {{}, 100.0}}, "Entry is not balanced: debits 100.01 \u2260 credits 100.00"},
        {{{1234567.5, {}}, {{}, 1.0}}, "Entry is not balanced: debits 1234567.50 \u2260 credits 1.00"},
        {{{0.0, 0.0}, {0.0, 0.0}}, "Entry has no amounts."},
        {{{{}, {}}, {{}, {}}}, "Entry has no amounts."},
        {{}, "Entry has no amounts."},
        {{{-50.0, {}}, {{}, -50.0}}, nullptr},  // negative amounts are the caller's business
        {{{30.0, 30.0}}, nullptr},              // one line may carry both sides
        {{{NaN, {}}, {{}, NaN}}, "Entry has an amount that is not a number."},
    };
    // Counts accepted cases, so that after each case the journal must hold exactly that many
    // entries: a rejected request posts nothing.
    std::int64_t posted = 0;
    for (const Case& c : cases) {
        std::vector<PostingLine> request;
        // Every line goes to account 1000, so only the amounts decide acceptance; one account on
        // both sides is allowed.
        for (auto [d, cr] : c.amounts) request.push_back({id_of("1000"), d, cr, ""});
        if (c.error) {
            try {
                core::post_journal("2026-03-02", "test", request);
                ADD_FAILURE() << "accepted: " << c.error;
            } catch (const core::Error& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
        } else {
            EXPECT_NO_THROW(core::post_journal("2026-03-02", "test", request));
            ++posted;
        }
        EXPECT_EQ(count("journal"), posted);
    }
    // Amounts are stored as given, unrounded.
    EXPECT_EQ(count("journal_lines WHERE debit = 100.004"), 1);
}

// A request whose second line is bad must leave neither the entry nor its good first line behind.
TEST_F(Journal, AFailingLineLeavesNothingBehind) {
    try {
        // 424242 names no account. The database's own foreign-key error comes up as a DbError with
        // the database's text.
        core::post_journal("2026-03-03", "bad", {{id_of("1000"), 10.0, {}, ""}, {424242, {}, 10.0, ""}});
        FAIL();
    } catch (const core::DbError& e) {
        EXPECT_STREQ(e.what(), "FOREIGN KEY constraint failed");
    }
    try {
        // An absent account id reaches the NOT NULL rule on journal_lines.account_id, again as a
        // DbError.
        core::post_journal("2026-03-03", "bad",
                           {{id_of("1000"), 10.0, {}, ""}, {std::nullopt, {}, 10.0, ""}});
        FAIL();
    } catch (const core::DbError& e) {
        EXPECT_STREQ(e.what(), "NOT NULL constraint failed: journal_lines.account_id");
    }
    EXPECT_EQ(count("journal"), 0);
    EXPECT_EQ(count("journal_lines"), 0);
    // The next entry takes the next number as if nothing had happened. A server never hands a number out
    // twice but does not take back those that a failed posting drew, so there it may skip them.
    auto next = core::record_capital("2026-03-03", 5, id_of("1000"));
    // Locally the first surviving entry must be number 1; on a server only a positive number is
    // required.
    if (core::on_server())
        EXPECT_GE(next, 1);
    else
        EXPECT_EQ(next, 1);
    EXPECT_EQ(count("journal"), 1);
    // record_capital writes a two-line entry.
    EXPECT_EQ(lines(next).size(), 2u);
}

// Postings made inside core::tx belong to that transaction. When the callback throws, tx passes
// the exception on and both entries, with all their lines, are undone.
TEST_F(Journal, APostingJoinsTheCallersScope) {
    EXPECT_THROW(core::tx([&] {
                     core::record_capital("2026-03-04", 500, id_of("1010"));
                     core::record_loan("2026-03-04", 200, id_of("1010"));
                     throw core::Error("the caller gives up");
                 }),
                 core::Error);
    EXPECT_EQ(count("journal"), 0);
    EXPECT_EQ(count("journal_lines"), 0);
}

// Voiding only sets the voided flag, to 1. Both lines of the entry stay in journal_lines.
TEST_F(Journal, VoidKeepsTheLines) {
    auto id = core::record_capital("2026-03-05", 100, id_of("1000"));
    core::void_journal(id);
    EXPECT_EQ(entry(id)["voided"].i64(), 1);
    EXPECT_EQ(count("journal_lines"), 2);
}

// _fx_to_base takes an amount, a currency, a rate and a memo. It returns the amount times the
// rate, the upper-cased code, the rate, and the memo with "  (CODE amount @ rate)" appended. For
// example, 100 USD at 3700 becomes 370000 with the memo "Maize  (USD 100.00 @ 3,700.00)". The base
// currency, in any letter case, or an empty or absent one, keeps the amount and memo as they are
// and reports a rate of 1.
TEST_F(Journal, ForeignCurrencyConversion) {
    struct Case {
        std::optional<std::string> currency;
        std::optional<double> rate;
        const char* memo;
        double amount;
        const char* posted_memo;
        const char* code;
        double posted_rate;
    } cases[] = {
        {"usd", 3700.0, "Maize", 370000, "Maize  (USD 100.00 @ 3,700.00)", "USD", 3700},
        {"usd", 3700.0, "", 370000, "(USD 100.00 @ 3,700.00)", "USD", 3700},
        {"EUR", 4012.345, "Seed", 401234.5, "Seed  (EUR 100.00 @ 4,012.34)", "EUR", 4012.345},
        {"usd", 0.5, "Maize", 50, "Maize  (USD 100.00 @ 0.50)", "USD", 0.5},
        {"ugx", 3700.0, "Maize", 100, "Maize", "UGX", 1},  // the base itself, in any capitals
        {"UGX", 1.0, "Maize", 100, "Maize", "UGX", 1},
        {"UGX", std::nullopt, "Maize", 100, "Maize", "UGX", 1},
        {"", 3700.0, "Maize", 100, "Maize", "UGX", 1},
        {std::nullopt, std::nullopt, "Maize", 100, "Maize", "UGX", 1},
    };
    // In the EUR case the memo shows the rate as 4,012.34 with two decimals, while the rate
    // returned keeps 4012.345. An empty memo gets the bracket alone, with no leading spaces.
    for (const Case& c : cases) {
        auto fx = core::_fx_to_base(100, c.currency, c.rate, c.memo);
        EXPECT_EQ(fx.amount, c.amount) << c.posted_memo;
        EXPECT_EQ(fx.memo, c.posted_memo);
        EXPECT_EQ(fx.currency, c.code);
        EXPECT_EQ(fx.rate, c.posted_rate);
    }
    // Changing the currency setting changes the base. "KES" then matches "kes" without regard to
    // case, and the code returned is the setting as stored, not upper-cased.
    core::set_setting("currency", "kes");
    auto fx = core::_fx_to_base(10, "KES", 130.0, "");
    EXPECT_EQ(fx.currency, "kes");  // the base as stored
    EXPECT_EQ(fx.rate, 1.0);
    // A NaN rate for a foreign currency is refused.
    EXPECT_THROW(core::_fx_to_base(10, "USD", std::numeric_limits<double>::quiet_NaN(), ""), core::Error);
}

// A foreign currency must come with a real rate. A rate of 1, zero, a negative rate and a missing
// rate are each refused by both record_income and record_expense, with a message that names the
// base and the upper-cased code.
TEST_F(Journal, AForeignCurrencyNeedsItsRate) {
    const auto cash = id_of("1000"), sales = id_of("4010"), fuel = id_of("5300");
    struct Case {
        const char* currency;
        std::optional<double> rate;
    } cases[] = {{"USD", 1.0}, {"usd", 0.0}, {"USD", -3700.0}, {"USD", std::nullopt}, {"EUR", 1.0}};
    for (const Case& c : cases) {
        // Loops over both recorders by function pointer. Comparing the pointer picks an income
        // account (4010) or an expense account (5300) for the first account argument.
        for (auto record : {&core::record_income, &core::record_expense}) {
            try {
                record("2026-03-06", 300, record == &core::record_income ? sales : fuel, cash, "Maize", std::nullopt,
                       "", std::string(c.currency), c.rate, std::nullopt);
                ADD_FAILURE() << c.currency << " accepted";
            } catch (const core::Error& e) {
                EXPECT_EQ(std::string(e.what()),
                          std::string("Enter the exchange rate: UGX for 1 ") + core::upper(c.currency) + ".");
            }
        }
    }
    // None of the ten attempts left an entry.
    EXPECT_EQ(count("journal"), 0);
    // The base currency at 1 is simply shillings.
    auto id = core::record_income("2026-03-06", 300, sales, cash, "Maize", std::nullopt, "", std::string("UGX"), 1.0);
    EXPECT_EQ(entry(id)["fx_rate"].num(), 1.0);
    EXPECT_EQ(count("journal"), 1);
}

// record_income debits the money account (1020) and credits the income account (4010). Its
// defaults are the memo and source "Income" and an empty reference, and it stores the currency
// "UGX" instead of null.
TEST_F(Journal, MoneyInAndOut) {
    using L = testsupport::Line;
    auto in = core::record_income("2026-03-06", 250000, id_of("4010"), id_of("1020"));
    auto e = entry(in);
    EXPECT_EQ(e["memo"].str(), "Income");
    EXPECT_EQ(e["source"].str(), "Income");
    EXPECT_EQ(e["reference"].str(), "");
    EXPECT_EQ(e["currency"].str(), "UGX");
    EXPECT_EQ(e["fx_rate"].num(), 1.0);
    EXPECT_EQ(lines(in), (std::vector<L>{{"1020", 250000, 0, "Income"}, {"4010", 0, 250000, "Income"}}));

    // record_expense debits the expense account and credits the money account. Here 100 USD at
    // 3700 posts 370000 on both lines, and the converted memo is used for the entry and for every
    // line.
    auto out = core::record_expense("2026-03-06", 100, id_of("5300"), id_of("1010"), "Diesel", 7, "okot",
                                    "usd", 3700.0);
    e = entry(out);
    EXPECT_EQ(e["memo"].str(), "Diesel  (USD 100.00 @ 3,700.00)");
    EXPECT_EQ(e["source"].str(), "Expense");
    EXPECT_EQ(e["contact_id"].i64(), 7);
    EXPECT_EQ(e["created_by"].str(), "okot");
    EXPECT_EQ(e["currency"].str(), "USD");
    EXPECT_EQ(e["fx_rate"].num(), 3700.0);
    EXPECT_EQ(lines(out), (std::vector<L>{{"5300", 370000, 0, "Diesel  (USD 100.00 @ 3,700.00)"},
                                          {"1010", 0, 370000, "Diesel  (USD 100.00 @ 3,700.00)"}}));

    // A negative amount is posted as given, but a zero amount is refused.
    auto negative = core::record_expense("2026-03-06", -40, id_of("5900"), id_of("1000"), "Refund");
    EXPECT_EQ(lines(negative), (std::vector<L>{{"5900", -40, 0, "Refund"}, {"1000", 0, -40, "Refund"}}));
    EXPECT_THROW(core::record_income("2026-03-06", 0, id_of("4010"), id_of("1000")), core::Error);
}

// The entry and its currency are one change: an entry that could not be given its currency would read
// as shillings, so it is not kept either.
TEST_F(Journal, MoneyInAndOutCommitWithTheirCurrency) {
    // The refusal fires on an UPDATE of journal.currency, and both recorders fail on it. That
    // includes an expense given no currency, so they set the currency in a second step within the
    // same change.
    testsupport::refuse("no_currency", "BEFORE UPDATE OF currency ON journal", "", "currency refused");
    EXPECT_EQ(error_of([&] {
                  core::record_income("2026-03-06", 100, id_of("4010"), id_of("1010"), "", std::nullopt, "",
                                      "USD", 3700.0);
              }),
              "currency refused");
    EXPECT_EQ(error_of([&] { core::record_expense("2026-03-06", 100, id_of("5300"), id_of("1010")); }),
              "currency refused");
    // After the restart neither refused entry is found, so neither was committed without its
    // currency.
    restart();
    EXPECT_EQ(count("journal"), 0);
    EXPECT_EQ(count("journal_lines"), 0);
}

TEST_F(Journal, EverydayRecorders) {
    using L = testsupport::Line;
    // Each case holds a recorder call with the source, default memo and lines it must write, debit
    // line first. None of these recorders sets a contact or a currency.
    struct Case {
        std::function<std::int64_t()> record;
        const char* source;
        const char* memo;
        std::vector<L> lines;
    } cases[] = {
        {[] { return core::record_transfer("2026-03-07", 50, id_of("1010"), id_of("1000")); },
         "Transfer",
         "Transfer",
         {{"1000", 50, 0, "Transfer"}, {"1010", 0, 50, "Transfer"}}},
        {[] { return core::record_transfer("2026-03-07", 50, id_of("1000"), id_of("1020"), "To phone"); },
         "Transfer",
         "To phone",
         {{"1020", 50, 0, "To phone"}, {"1000", 0, 50, "To phone"}}},
        {[] { return core::record_capital("2026-03-07", 900, id_of("1010")); },
         "Capital",
         "Owner investment",
         {{"1010", 900, 0, "Owner investment"}, {"3000", 0, 900, "Owner investment"}}},
        {[] { return core::record_capital("2026-03-07", 900, id_of("1010"), ""); },
         "Capital",
         "",
         {{"1010", 900, 0, ""}, {"3000", 0, 900, ""}}},  // an empty memo stays empty
        {[] { return core::record_drawings("2026-03-07", 60, id_of("1000")); },
         "Drawings",
         "Owner drawings",
         {{"3200", 60, 0, "Owner drawings"}, {"1000", 0, 60, "Owner drawings"}}},
        {[] { return core::record_loan("2026-03-07", 5000, id_of("1010")); },
         "Loan",
         "Loan received",
         {{"1010", 5000, 0, "Loan received"}, {"2500", 0, 5000, "Loan received"}}},
        {[] { return core::record_opening_balance(id_of("2500"), 500, "2026-01-01"); },
         "Opening",
         "Opening balance",
         {{"3000", 500, 0, "Opening balance"}, {"2500", 0, 500, "Opening balance"}}},
        {[] { return core::record_opening_balance(id_of("1010"), 500, "2026-01-01"); },
         "Opening",
         "Opening balance",
         {{"1010", 500, 0, "Opening balance"}, {"3000", 0, 500, "Opening balance"}}},
        {[] { return core::record_opening_balance(id_of("5200"), 80, "2026-01-01"); },
         "Opening",
         "Opening balance",
         {{"5200", 80, 0, "Opening balance"}, {"3000", 0, 80, "Opening balance"}}},
    };
    for (const Case& c : cases) {
        auto id = c.record();
        auto e = entry(id);
        EXPECT_EQ(e["source"].str(), c.source);
        EXPECT_EQ(e["memo"].str(), c.memo);
        EXPECT_TRUE(e["contact_id"].is_null());
        EXPECT_TRUE(e["currency"].is_null());
        EXPECT_EQ(lines(id), c.lines) << c.source << " " << c.memo;
    }
    // The date passed in becomes the entry date, even one before the financial year.
    EXPECT_EQ(entry(core::record_opening_balance(id_of("1000"), 1, "2025-12-31"))["entry_date"].str(),
              "2025-12-31");
}

TEST_F(Journal, RecordersNeedTheirAccounts) {
    // With the account coded 3200 recoded to 3201, record_drawings can no longer find its account
    // by code and refuses.
    core::update_account(id_of("3200"), "Drawings", "3201");
    try {
        core::record_drawings("2026-03-08", 10, id_of("1000"));
        FAIL();
    } catch (const core::Error& e) {
        EXPECT_STREQ(e.what(), "The chart of accounts has no account with code 3200.");
    }
    // An opening balance for an unknown account id is refused, and neither failure posts anything.
    EXPECT_THROW(core::record_opening_balance(424242, 10, "2026-01-01"), core::Error);
    EXPECT_EQ(count("journal"), 0);
}

}  // namespace
