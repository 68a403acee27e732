/*
 * Tests the bank-statement workflow end to end against a real book. import_statement_rows matches
 * each row's movement to an open line of the statement account, ticks it, records the row, skips
 * rows an earlier import recorded, and hands back the rest as unmatched. post_statement_rows turns
 * unmatched rows into entries with fee and tax lines, ticks and records them, and remembers rules
 * that propose_row_entry offers later. check_statement_balance compares a closing balance with the
 * reconciled lines. The BankImport fixture renders ticked lines and recorded rows as strings, and
 * tests dump tables around refused calls to prove a failing batch leaves nothing behind.
 */
#include "core/bank_import.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;
using testsupport::Line;

// Signed-in user needed by set_books_closed_up_to; only the closed-period test uses it.
const core::SignedInUser ADMIN{"admin", "Administrator", "Admin"};

// Builds a statement row. The amount is signed (negative is money out), and fee and tax are
// charges on top of it. As the tests show, the movement is the amount less fee and tax: -100,000
// with a 1,000 fee and 500 tax moves -101,500, and 100,000 in with a 1,000 fee moves 99,000.
core::BankRow row(std::string date, double amount, std::string description, std::string reference = "",
                  double fee = 0, double tax = 0) {
    core::BankRow r;
    r.date = std::move(date);
    r.amount = amount;
    r.description = std::move(description);
    r.reference = std::move(reference);
    r.fee = fee;
    r.tax = tax;
    return r;
}

// Wraps rows in a StatementRead with its closing balance and date left at their defaults, for
// which the first test shows the import reports no balance.
core::StatementRead statement(std::vector<core::BankRow> rows) {
    core::StatementRead read;
    read.rows = std::move(rows);
    return read;
}

// Fixture for a book whose account 1010 is the statement account in most tests; the helpers return
// the bank-side line ids that imports tick and record.
class BankImport : public BookTest {
  protected:
    void SetUp() override {
        BookTest::SetUp();
        bank = id_of("1010");
    }
    std::int64_t bank = 0;

    // The bank account's line of an entry.
    std::int64_t bank_line(std::int64_t journal_id) const {
        // Dereferences the query result, so the entry must have a line on the bank account;
        // entries from deposit and payment always do, since the bank is one of their two sides.
        return (*core::q1("SELECT id FROM journal_lines WHERE journal_id = ? AND account_id = ?",
                          {journal_id, bank}))[0]
            .i64();
    }
    // Records a sale into the bank and returns the bank line's id, the id a matching import ticks
    // and records as the row's line.
    std::int64_t deposit(std::string_view date, double amount) {
        return bank_line(core::record_income(date, amount, id_of("4010"), bank, "Sale"));
    }
    std::int64_t payment(std::string_view date, double amount) {
        return bank_line(core::record_expense(date, amount, id_of("5900"), bank, "Payment"));
    }
    // Ids come in ascending order, each followed by a space (including the last), so expected
    // strings are built the same way.
    static std::string reconciled_ids() {
        std::string ids;
        for (const auto& r : core::q("SELECT id FROM journal_lines WHERE reconciled = 1 ORDER BY id"))
            ids += r[0].str() + " ";
        return ids;
    }
    // The rows recorded as imported, one line each: date|movement|reference|description|line.
    static std::string recorded() {
        std::string s;
        // Amounts go through real_text, so a movement prints as, for example, "1200000.0"; an
        // empty reference leaves two bars side by side.
        for (const auto& r : core::q("SELECT row_date, amount, reference, description, line_id, account_id "
                                     "FROM statement_rows ORDER BY id"))
            s += r[0].str() + "|" + core::real_text(r[1].num()) + "|" + r[2].str() + "|" + r[3].str() + "|" +
                 r[4].str() + "\n";
        return s;
    }
    // Every description is followed by ";", so an empty list gives an empty string.
    static std::string descriptions(const std::vector<core::BankRow>& rows) {
        std::string s;
        for (const auto& r : rows) s += r.description + ";";
        return s;
    }
    std::vector<std::int64_t> post(std::vector<core::RowEntry> rows) {
        // Posts with a fixed user name, which the posting test checks as the entry's created_by.
        return core::post_statement_rows(bank, rows, "akello");
    }
};

// The sale lies four days before its row and still matches. The 3,000 payment lies nine days
// before the airtime row and does not, although the movements agree.
TEST_F(BankImport, MatchesRowsByTheirMovementTicksTheLinesAndRecordsThem) {
    auto sale = deposit("2026-03-02", 1'200'000);
    auto fuel = payment("2026-03-10", 101'500);  // what a payment of 100,000 with its charges took
    auto left_open = deposit("2026-03-05", 5'000);
    auto too_far = payment("2026-02-20", 3'000);

    // The fuel row matches the 101,500 payment only through its movement: -100,000 less 1,000 fee
    // and 500 tax.
    auto result = core::import_statement_rows(
        bank, statement({row("2026-03-06", 1'200'000, "Maize to Gulu mill", "TX1"),
                         row("2026-03-10", -100'000, "Shell fuel", "TX2", 1'000, 500),
                         row("2026-03-01", -3'000, "Airtime"), row("2026-03-12", 70'000, "Unknown")}));

    EXPECT_EQ(result.rows, 4);
    EXPECT_EQ(result.matched, 2);
    EXPECT_EQ(result.duplicates, 0);
    EXPECT_EQ(descriptions(result.unmatched), "Airtime;Unknown;");
    EXPECT_FALSE(result.balance);
    // Only matched bank lines are ticked; the 5,000 deposit with no row stays open.
    EXPECT_EQ(reconciled_ids(), std::to_string(sale) + " " + std::to_string(fuel) + " ");
    // Only matched rows are recorded, each with its movement rather than its amount and with the
    // line it ticked; unmatched rows leave no trace.
    EXPECT_EQ(recorded(), "2026-03-06|1200000.0|TX1|Maize to Gulu mill|" + std::to_string(sale) +
                              "\n2026-03-10|-101500.0|TX2|Shell fuel|" + std::to_string(fuel) + "\n");
    (void)left_open;
    (void)too_far;
}

TEST_F(BankImport, AnOverlappingStatementSkipsWhatWasImportedAndDoublesNothing) {
    auto a = deposit("2026-03-02", 10'000);
    auto b = deposit("2026-03-03", 20'000);
    // The second import must pass over b, already ticked by the first, and tick c, even though
    // both carry 20,000.
    auto c = deposit("2026-03-04", 20'000);  // the same amount again: the second import must match it
    auto first = core::import_statement_rows(
        bank, statement({row("2026-03-02", 10'000, "One"), row("2026-03-03", 20'000, "Two"),
                         row("2026-03-03", -4'000, "Bank fee")}));
    ASSERT_EQ(first.matched, 2);
    // Posting the unmatched fee row ticks and records its bank line, so the second import counts
    // that row as a duplicate too.
    auto fee = bank_line(post({{first.unmatched.at(0), "Money out", id_of("5700"), std::nullopt}}).at(0));
    // Taken so the comparison below can show that importing never creates or changes entries.
    const std::string entries = dump({"journal"});

    auto second = core::import_statement_rows(
        bank, statement({row("2026-03-03", 20'000, "Two"), row("2026-03-03", -4'000, "Bank fee"),
                         row("2026-03-04", 20'000, "Three"), row("2026-03-05", -700, "New")}));

    EXPECT_EQ(second.rows, 4);
    EXPECT_EQ(second.duplicates, 2);
    EXPECT_EQ(second.matched, 1);
    EXPECT_EQ(descriptions(second.unmatched), "New;");
    EXPECT_EQ(dump({"journal"}), entries);
    std::vector<std::int64_t> ticked = {a, b, c, fee};
    std::sort(ticked.begin(), ticked.end());
    std::string expected;
    for (auto id : ticked) expected += std::to_string(id) + " ";
    EXPECT_EQ(reconciled_ids(), expected);
    // The four recorded rows are One, Two, the posted fee and Three; New and the duplicates are
    // not recorded.
    EXPECT_EQ(count("statement_rows"), 4);
}

TEST_F(BankImport, ARowIsImportedBeforeWhenItsDateMovementAndReferenceOrDescriptionAgree) {
    struct Case {
        const char* name;
        core::BankRow again;
        bool skipped;
    };
    // A row counts as imported before when the date and movement agree and either the references
    // agree or, if the new row has no reference, the descriptions agree.
    const core::BankRow before = row("2026-03-03", -5'000, "NWSC BILL 12345", "REF-1");
    const core::BankRow unreferenced = row("2026-03-03", -5'000, "NWSC BILL 12345");
    const std::vector<Case> cases = {
        {"same reference, other description", row("2026-03-03", -5'000, "Water", "REF-1"), true},
        {"other reference, same description", row("2026-03-03", -5'000, "NWSC BILL 12345", "REF-2"), false},
        {"no reference, same description", unreferenced, true},
        {"no reference, other description", row("2026-03-03", -5'000, "NWSC BILL 99"), false},
        {"another day", row("2026-03-04", -5'000, "NWSC BILL 12345", "REF-1"), false},
        {"another amount", row("2026-03-03", -5'001, "NWSC BILL 12345", "REF-1"), false},
        {"the same movement split into a fee", row("2026-03-03", -4'900, "NWSC BILL 12345", "REF-1", 100),
         true},
    };
    // The earlier row's bank line is ticked by this posting, so no case can match it; each case is
    // either a duplicate or left unmatched.
    post({{before, "Money out", id_of("5400"), std::nullopt}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither outcome records or ticks anything, so every case runs against the same book.
        auto result = core::import_statement_rows(bank, statement({c.again}));
        EXPECT_EQ(result.duplicates, c.skipped ? 1 : 0);
        EXPECT_EQ(result.unmatched.size(), c.skipped ? 0u : 1u);
    }
}

TEST_F(BankImport, TwoIdenticalRowsOfADayOneImportedBeforeLetTheOtherThrough) {
    const core::BankRow airtime = row("2026-03-03", -2'000, "AIRTIME");
    post({{airtime, "Money out", id_of("5900"), std::nullopt}});
    // A duplicate counts once against each recorded row, so one recorded row skips only one of the
    // two identical rows.
    auto result = core::import_statement_rows(bank, statement({airtime, airtime}));
    EXPECT_EQ(result.duplicates, 1);
    ASSERT_EQ(result.unmatched.size(), 1u);
    post({{result.unmatched[0], "Money out", id_of("5900"), std::nullopt}});

    // After the second row is posted, two rows are recorded, so both are skipped and no third
    // entry appears.
    auto third = core::import_statement_rows(bank, statement({airtime, airtime}));
    EXPECT_EQ(third.duplicates, 2);
    EXPECT_TRUE(third.unmatched.empty());
    EXPECT_EQ(count("journal"), 2);
}

TEST_F(BankImport, RowsPostedAsEntriesWithTheirFeeAndTax) {
    const std::int64_t customer = core::add_contact("Mukwano Traders");
    // Account 5710 is absent until the first tax is posted; the posting creates it.
    ASSERT_FALSE(core::account_by_code("5710"));
    auto ids = post({
        {row("2026-03-05", -100'000, "POS SHELL KOLOLO 0012", "MP1", 1'000, 500), "Money out", id_of("5300"),
         std::nullopt},
        {row("2026-03-06", 100'000, "Payment received Mukwano", "MP2", 1'000), "Money in", id_of("4010"),
         customer},
        {row("2026-03-07", -50'000, "Transfer to cash box", "", 0, 250), "Transfer", id_of("1000"),
         std::nullopt},
    });
    ASSERT_EQ(ids.size(), 3u);

    auto tax = core::account_by_code("5710");
    ASSERT_TRUE(tax);
    EXPECT_EQ(tax->name, "Mobile Money Tax");
    EXPECT_EQ(tax->type, "Expense");
    EXPECT_EQ(tax->subtype.value_or(""), "Operating Expense");

    const std::string fuel = "POS SHELL KOLOLO 0012", paid = "Payment received Mukwano",
                      moved = "Transfer to cash box";
    // Money out credits the bank with the whole movement of 101,500: 100,000 to the category, the
    // fee to 5700 and the tax to 5710.
    EXPECT_EQ(lines(ids[0]), (std::vector<Line>{{"1010", 0, 101'500, fuel},
                                                {"5300", 100'000, 0, fuel},
                                                {"5700", 1'000, 0, fuel},
                                                {"5710", 500, 0, fuel}}));
    // Money in debits the bank only the 99,000 received and credits the full 100,000 to income,
    // with the 1,000 fee as an expense.
    EXPECT_EQ(
        lines(ids[1]),
        (std::vector<Line>{{"1010", 99'000, 0, paid}, {"4010", 0, 100'000, paid}, {"5700", 1'000, 0, paid}}));
    // A transfer sends 50,000 to the other cash account, and the 250 tax makes the bank credit
    // 50,250.
    EXPECT_EQ(
        lines(ids[2]),
        (std::vector<Line>{{"1010", 0, 50'250, moved}, {"1000", 50'000, 0, moved}, {"5710", 250, 0, moved}}));

    struct Expected {
        const char *date, *memo, *reference, *source;
        double amount;
        std::optional<std::int64_t> contact;
    };
    // The entry amount is the bank credit for money out and transfers, but the gross 100,000 for
    // money in.
    const Expected expected[] = {{"2026-03-05", fuel.c_str(), "MP1", "Expense", 101'500, std::nullopt},
                                 {"2026-03-06", paid.c_str(), "MP2", "Income", 100'000, customer},
                                 {"2026-03-07", moved.c_str(), "", "Transfer", 50'250, std::nullopt}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].memo);
        core::Row e = entry(ids[i]);
        EXPECT_EQ(e["entry_date"].str(), expected[i].date);
        EXPECT_EQ(e["memo"].str(), expected[i].memo);
        EXPECT_EQ(e["reference"].str(), expected[i].reference);
        EXPECT_EQ(e["source"].str(), expected[i].source);
        EXPECT_EQ(e["amount"].num(), expected[i].amount);
        EXPECT_EQ(e["created_by"].str(), "akello");
        EXPECT_EQ(e["contact_id"].is_null() ? std::nullopt : std::optional(e["contact_id"].i64()),
                  expected[i].contact);
        // Only the statement account's line is ticked.
        std::string others;
        for (const auto& r : core::q("SELECT reconciled FROM journal_lines WHERE journal_id = ? AND account_id != ? "
                                     "ORDER BY id",
                                     {ids[i], bank}))
            others += std::string(others.empty() ? "" : ",") + r[0].str();
        // The money-out entry has three lines besides the bank's (category, fee and tax), while
        // the others have two.
        EXPECT_EQ(others, ids[i] == ids[0] ? "0,0,0" : "0,0");
    }
    EXPECT_EQ(reconciled_ids(), std::to_string(bank_line(ids[0])) + " " + std::to_string(bank_line(ids[1])) +
                                    " " + std::to_string(bank_line(ids[2])) + " ");
    // The recorded movement is signed: negative for both outgoing rows and the net 99,000 for the
    // incoming one.
    EXPECT_EQ(recorded(), "2026-03-05|-101500.0|MP1|" + fuel + "|" + std::to_string(bank_line(ids[0])) +
                              "\n2026-03-06|99000.0|MP2|" + paid + "|" + std::to_string(bank_line(ids[1])) +
                              "\n2026-03-07|-50250.0||" + moved + "|" + std::to_string(bank_line(ids[2])) +
                              "\n");

    // A second tax later uses the same account.
    post({{row("2026-03-08", -10'000, "Bill", "", 0, 50), "Money out", id_of("5400"), std::nullopt}});
    // The tax account is created once and reused, never duplicated.
    EXPECT_EQ((*core::q1("SELECT count(*) FROM accounts WHERE code = '5710'"))[0].i64(), 1);
}

TEST_F(BankImport, ChoicesAreRememberedAndProposedForLikeDescriptions) {
    const std::int64_t nwsc = core::add_contact("NWSC", "Supplier");
    // Each posting stores a rule from its description, keyed to the chosen kind, account and
    // contact.
    post({{row("2026-03-05", -80'000, "POS SHELL KOLOLO 0012"), "Money out", id_of("5300"), std::nullopt},
          {row("2026-03-06", -45'000, "NWSC BILL 12345"), "Money out", id_of("5400"), nwsc}});

    struct Case {
        const char* description;
        std::optional<std::int64_t> account;
        std::optional<std::int64_t> contact;
    };
    const Case cases[] = {
        {"POS SHELL NTINDA 0044", id_of("5300"), std::nullopt},
        {"nwsc bill 67890", id_of("5400"), nwsc},
        {"AIRTIME PURCHASE", std::nullopt, std::nullopt},
        {"SHELL", std::nullopt, std::nullopt},  // one word of three is less than half
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        auto p = core::propose_row_entry(c.description);
        ASSERT_EQ(p.has_value(), c.account.has_value());
        if (!p) continue;
        EXPECT_EQ(p->kind, "Money out");
        EXPECT_EQ(p->account_id, *c.account);
        EXPECT_EQ(p->contact_id, c.contact);
    }

    // Choosing again for the same pattern replaces the rule; the digits do not make a new one.
    post({{row("2026-03-07", 30'000, "NWSC BILL 555"), "Money in", id_of("4200"), std::nullopt}});
    // The rule count stays at two: the new choice for the same pattern replaces the older rule.
    EXPECT_EQ(count("statement_rules"), 2);
    EXPECT_EQ((*core::q1("SELECT pattern FROM statement_rules ORDER BY id DESC LIMIT 1"))[0].str(),
              "NWSC BILL");
    auto p = core::propose_row_entry("NWSC BILL 1");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kind, "Money in");
    EXPECT_EQ(p->account_id, id_of("4200"));
    EXPECT_FALSE(p->contact_id);
}

TEST_F(BankImport, ATieGoesToTheLatestUsedRule) {
    post({{row("2026-03-05", -1'000, "SHELL KOLOLO"), "Money out", id_of("5300"), std::nullopt}});
    // Backdates the first rule so the two rules differ in when they were last used.
    core::ex("UPDATE statement_rules SET used_at = '2026-03-01T00:00:00'");
    post({{row("2026-03-05", -1'000, "SHELL NTINDA"), "Money out", id_of("5900"), std::nullopt}});
    // Both patterns match all their words in this description, so the tie is broken by the rule
    // used last, which gives account 5900.
    auto p = core::propose_row_entry("SHELL KOLOLO NTINDA");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->account_id, id_of("5900"));
}

// Each case posts a valid row together with a faulty one and expects the faulty one's message.
TEST_F(BankImport, ContradictoryOrIncompleteChoicesAreRefusedAndPostNothing) {
    const core::BankRow in = row("2026-03-05", 10'000, "Sale of beans");
    const core::BankRow out = row("2026-03-05", -10'000, "Fuel");
    struct Case {
        core::RowEntry entry;
        const char* message;
    };
    const Case cases[] = {
        {{in, "Money out", id_of("5300"), std::nullopt},
         "The row \"Sale of beans\" is money in; it cannot be posted as money out."},
        {{out, "Money in", id_of("4010"), std::nullopt},
         "The row \"Fuel\" is money out; it cannot be posted as money in."},
        {{row("2026-03-05", 500, "Tiny deposit", "", 600), "Money in", id_of("4010"), std::nullopt},
         "The row \"Tiny deposit\" is money out; it cannot be posted as money in."},
        {{out, "Gift", id_of("5300"), std::nullopt},
         "Choose money in, money out or a transfer for the row \"Fuel\"."},
        {{out, "Money out", 0, std::nullopt}, "Choose a category for the row \"Fuel\"."},
        {{out, "Money out", id_of("1010"), std::nullopt}, "Choose a category for the row \"Fuel\"."},
        {{out, "Transfer", id_of("5300"), std::nullopt},
         "Choose the other cash or bank account of the transfer \"Fuel\"."},
        {{out, "Transfer", id_of("1010"), std::nullopt},
         "Choose the other cash or bank account of the transfer \"Fuel\"."},
        {{out, "Money out", id_of("5300"), 999},
         "The contact of the row \"Fuel\" is no longer in the books."},
    };
    // Accounts is included because the good row's tax would create account 5710; the refusal must
    // undo that too.
    const auto tables = {"journal", "journal_lines", "statement_rows", "statement_rules", "accounts"};
    const std::string before = dump(tables);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A good row first: the refusal of the second must take it back too.
        EXPECT_EQ(error_of([&] {
                      post({{row("2026-03-04", -1'000, "Good", "", 0, 10), "Money out", id_of("5900"),
                             std::nullopt},
                            c.entry});
                  }),
                  c.message);
        EXPECT_EQ(dump(tables), before);
    }
}

TEST_F(BankImport, ARowInAClosedPeriodPostsNothingOfTheBatch) {
    core::set_books_closed_up_to("2026-02-28", ADMIN);
    const auto tables = {"journal", "journal_lines", "statement_rows", "statement_rules", "accounts"};
    const std::string before = dump(tables);
    EXPECT_EQ(
        error_of([&] {
            // The first row is valid and would create the tax account; the second, dated before
            // the close, refuses the whole batch.
            post({{row("2026-03-04", -1'000, "Airtime", "", 0, 10), "Money out", id_of("5900"), std::nullopt},
                  {row("2026-02-27", -2'000, "Old fee"), "Money out", id_of("5700"), std::nullopt}});
        }),
        "The books are closed up to 2026-02-28. Choose a later date.");
    EXPECT_EQ(dump(tables), before);
}

TEST_F(BankImport, AnImportThatFailsPartWayTicksNothing) {
    deposit("2026-03-02", 10'000);
    deposit("2026-03-03", 20'000);
    // The book refuses the record of the second row, after the first has been ticked and recorded.
    testsupport::refuse("refuse", "AFTER INSERT ON statement_rows", "NEW.description = 'Two'", "refused");
    const auto tables = {"journal_lines", "statement_rows"};
    const std::string before = dump(tables);
    EXPECT_THROW(core::import_statement_rows(
                     bank, statement({row("2026-03-02", 10'000, "One"), row("2026-03-03", 20'000, "Two")})),
                 std::exception);
    // After the throw, the tick and record of the first row are gone, so the import runs as a
    // single all-or-nothing unit.
    EXPECT_EQ(dump(tables), before);
}

TEST_F(BankImport, TheClosingBalanceIsComparedWithTheReconciledBalance) {
    deposit("2026-03-01", 500'000);
    payment("2026-03-04", 120'000);
    deposit("2026-03-20", 99'000);  // after the statement's date
    auto read = statement({row("2026-03-01", 500'000, "Opening deposit"), row("2026-03-04", -120'000, "Rent"),
                           row("2026-03-20", 99'000, "Later")});
    // The books side counts only ticked lines up to the closing date: 500,000 - 120,000 = 380,000,
    // leaving out the 99,000 ticked after it.
    read.closing_balance = 380'000;
    read.closing_date = "2026-03-05";

    auto result = core::import_statement_rows(bank, read);
    ASSERT_TRUE(result.balance);
    EXPECT_EQ(result.balance->date, "2026-03-05");
    EXPECT_EQ(result.balance->statement, 380'000);
    EXPECT_EQ(result.balance->books, 380'000);
    EXPECT_TRUE(result.balance->reconciled);

    // An open line counts for nothing; a difference is shown as it is.
    payment("2026-03-05", 1'000);
    // The 1,000 payment is open, so the books stay at 380,000, and the 1,000 gap is reported
    // unchanged.
    auto off = core::check_statement_balance(bank, "2026-03-05", 379'000);
    EXPECT_EQ(off.books, 380'000);
    EXPECT_EQ(off.statement, 379'000);
    EXPECT_FALSE(off.reconciled);
    // At month end the books hold 479,000; a difference of 0.004 still counts as agreeing, while
    // 0.01 does not.
    EXPECT_TRUE(core::check_statement_balance(bank, "2026-03-31", 479'000.004).reconciled);
    EXPECT_FALSE(core::check_statement_balance(bank, "2026-03-31", 479'000.01).reconciled);
}

// A mobile-money statement as its provider writes it, read, imported, its rows posted and then imported
// again, checked against the book.
TEST_F(BankImport, AMobileMoneyStatementImportedPostedAndImportedAgain) {
    const std::int64_t momo = id_of("1020");
    const std::string file = std::string(TAVELO_TEST_DATA) + "/statements/mtn.csv";
    // The preview picks a preset mapping from the file's own layout; that mapping reads every row
    // below.
    const core::StatementMapping mapping = core::preview_statement(file).mapping;
    ASSERT_EQ(mapping.preset, "MTN Mobile Money");
    // What the account held before the statement, already ticked, and the cash deposit the books have.
    core::mark_reconciled({(*core::q1("SELECT id FROM journal_lines WHERE account_id = ? AND journal_id = ?",
                                      {momo, core::record_capital("2026-07-01", 250'000, momo)}))[0]
                               .i64()});
    core::record_income("2026-07-04", 100'000, id_of("4010"), momo, "Cash deposit");

    auto first = core::import_statement_rows(momo, core::read_statement(file, mapping));
    EXPECT_EQ(first.rows, 5);
    EXPECT_EQ(first.matched, 1);
    ASSERT_EQ(descriptions(first.unmatched), "Fuel;Maize sale;Airtime purchase;Water bill;");
    ASSERT_TRUE(first.balance);
    EXPECT_EQ(first.balance->date, "2026-07-07");
    EXPECT_EQ(first.balance->statement, 449'250);
    // The books show 250,000 capital plus the matched 100,000 deposit; the 99,250 gap is the net
    // of the four unposted rows.
    EXPECT_EQ(first.balance->books, 350'000);
    EXPECT_FALSE(first.balance->reconciled);

    const std::int64_t categories[] = {id_of("5300"), id_of("4010"), id_of("5900"), id_of("5400")};
    const char* kinds[] = {"Money out", "Money in", "Money out", "Money out"};
    std::vector<core::RowEntry> entries;
    for (std::size_t i = 0; i < 4; ++i) entries.push_back({first.unmatched[i], kinds[i], categories[i], {}});
    auto ids = core::post_statement_rows(momo, entries, "akello");
    EXPECT_EQ(lines(ids[0]), (std::vector<Line>{
                                 {"1020", 0, 101'500, "Fuel"},
                                 {"5300", 100'000, 0, "Fuel"},
                                 {"5700", 1'000, 0, "Fuel"},
                                 {"5710", 500, 0, "Fuel"},
                             }));
    // The reference read from the file is carried onto the posted entry.
    EXPECT_EQ(entry(ids[0])["reference"].str(), "1234567891");

    const std::string book = dump({"journal", "journal_lines", "statement_rows"});
    auto again = core::import_statement_rows(momo, core::read_statement(file, mapping));
    // Every row is now recorded, matched or posted, so a second read of the file is skipped whole
    // and the balances agree.
    EXPECT_EQ(again.duplicates, 5);
    EXPECT_EQ(again.matched, 0);
    EXPECT_TRUE(again.unmatched.empty());
    ASSERT_TRUE(again.balance);
    EXPECT_TRUE(again.balance->reconciled) << again.balance->books;
    EXPECT_EQ(dump({"journal", "journal_lines", "statement_rows"}), book);
}

// Every kind of statement file, as its sample is written: read with the mapping its preview proposes,
// imported into an account that holds the first row's movement, the rest posted, and imported again.
TEST_F(BankImport, EveryKindOfFileImportsPostsAndImportsAgainWithoutDoubling) {
    for (const char* name : {"bank_preamble.csv", "mtn.csv", "airtel.csv", "semicolon.csv", "latin1.csv",
                             "utf16.txt", "ofx1.ofx", "ofx2.ofx", "unreadable.csv"}) {
        SCOPED_TRACE(name);
        // Recorded rows are cleared so the count below holds for this file alone.
        core::ex("DELETE FROM statement_rows");
        // The account code is built from the number of accounts, giving a fresh asset account on
        // each pass.
        const std::int64_t account = core::add_account("19" + std::to_string(count("accounts")), name, core::ASSET,
                                                       "Current Asset", true);
        const std::string file = std::string(TAVELO_TEST_DATA) + "/statements/" + name;
        const core::StatementRead read = core::read_statement(file, core::preview_statement(file).mapping);
        ASSERT_FALSE(read.rows.empty());
        const core::BankRow& first = read.rows.front();
        const double move = core::bank_row_movement(first);
        const std::int64_t other = id_of(move > 0 ? "4010" : "5900");
        // Holds exactly the first row's movement on the account, on the correct side, so that row
        // alone matches.
        const std::int64_t held = core::post_journal(
            first.date, "Held", {{account, move > 0 ? move : 0.0, move > 0 ? 0.0 : -move, ""},
                                 {other, move > 0 ? 0.0 : -move, move > 0 ? move : 0.0, ""}});

        const auto imported = core::import_statement_rows(account, read);
        EXPECT_EQ(imported.rows, static_cast<int>(read.rows.size()));
        EXPECT_EQ(imported.matched, 1);
        EXPECT_EQ(imported.duplicates, 0);
        ASSERT_EQ(imported.unmatched.size(), read.rows.size() - 1);
        EXPECT_EQ(count("journal_lines WHERE account_id = " + std::to_string(account) +
                        " AND reconciled = 1 AND journal_id = " + std::to_string(held)),
                  1);

        std::vector<core::RowEntry> entries;
        for (const core::BankRow& r : imported.unmatched) {
            const bool in = core::bank_row_movement(r) > 0;
            entries.push_back({r, in ? "Money in" : "Money out", id_of(in ? "4010" : "5900"), {}});
        }
        // A file with only one row leaves nothing to post.
        if (!entries.empty()) {
            EXPECT_EQ(core::post_statement_rows(account, entries, "akello").size(), entries.size());
        }
        // Every line of the account is ticked, and the account moved as the statement did.
        const std::string of_account = "journal_lines WHERE account_id = " + std::to_string(account);
        EXPECT_EQ(count(of_account + " AND reconciled = 1"), count(of_account));
        double moved = 0;
        for (const core::BankRow& r : read.rows) moved += core::bank_row_movement(r);
        // The account's net debit must equal the sum of all row movements, within half a cent.
        EXPECT_NEAR(core::_amt("SELECT total(debit) - total(credit) FROM " + of_account), moved, 0.005);
        EXPECT_EQ(count("statement_rows"), static_cast<std::int64_t>(read.rows.size()));

        const std::string book = dump({"journal", "journal_lines", "statement_rows"});
        const auto again = core::import_statement_rows(account, read);
        // On the second import every row is a duplicate, and the dumped tables must not change.
        EXPECT_EQ(again.duplicates, static_cast<int>(read.rows.size()));
        EXPECT_EQ(again.matched, 0);
        EXPECT_TRUE(again.unmatched.empty());
        EXPECT_EQ(dump({"journal", "journal_lines", "statement_rows"}), book);
    }
}

}  // namespace
