// Finding entries in the whole history: the filter's conditions, typed text taken literally, amounts
// read as people type them, paging in the history's order, the count and total, and the CSV file.
#include <fstream>
#include <sstream>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;

// Fixture shared by every Search test. It holds five entries from January to March, one of them
// voided. Each test below reads this same history.
class Search : public BookTest {
  protected:
    // The base SetUp runs first so the books exist. The entries are then written in date order,
    // and each one carries a mark the cases test for. Maize has a contact with a single quote and
    // a percent sign in its memo. The fuel expense has an underscore. The manual journal has
    // double quotes, an ampersand and reference R-7. Bran is a second 250000 income that is
    // voided. Float is a transfer.
    void SetUp() override {
        BookTest::SetUp();
        const auto mills = core::add_contact("O'Brien Mills");
        core::record_income("2026-01-10", 250000, id_of("4010"), id_of("1000"), "Maize sales 50%", mills);
        core::record_expense("2026-01-12", 45000.5, id_of("5300"), id_of("1010"), "Fuel_diesel");
        core::post_journal("2026-02-01", "Quote \"A\" & B",
                           {{id_of("1020"), 12500.0, 0.0, ""}, {id_of("4200"), 0.0, 12500.0, ""}}, "R-7");
        const auto bran = core::record_income("2026-02-15", 250000, id_of("4010"), id_of("1000"), "Bran");
        // Bran stays in the history but is hidden by any filter whose with_void is false. When it
        // is shown, it counts in void_count.
        core::void_entry(bran, "Typed twice", core::SignedInUser{"admin", "", "Admin"});
        core::record_transfer("2026-03-01", 5000, id_of("1000"), id_of("1010"), "Float");
    }
    // Joins the memos with '|' in the order the rows arrive, taking an absent memo as empty text.
    // One string comparison then checks both which rows came and their order; the first two rows
    // of the whole history give "Float|Bran".
    static std::string memos(const std::vector<core::RecentJournal>& rows) {
        std::string out;
        for (const auto& r : rows) {
            if (!out.empty()) out += '|';
            out += r.memo.value_or("");
        }
        return out;
    }
};

// Each case runs find_journals with offset 0 and limit 100, then journal_totals on the same
// filter. The count of the totals must equal the number of rows found.
TEST_F(Search, FindsWhatTheFilterNamesAndCountsIt) {
    struct Case {
        const char* name;
        core::JournalFilter filter;
        const char* memos;  // newest first
        // The total leaves voided entries out. The "void ones too" case finds Bran yet keeps
        // 312500.5, which is 250000 + 45000.5 + 12500 + 5000, with void_count 1.
        double total;
        std::int64_t void_count;
    };
    // A filter that sets only the typed text and with_void, leaving every other condition empty.
    auto text = [](const char* t, bool with_void = false) {
        core::JournalFilter f;
        f.text = t;
        f.with_void = with_void;
        return f;
    };
    core::JournalFilter dates, account, kind, void_kind;
    // Both ends are inclusive. The range keeps the 2026-01-12 expense and the 2026-02-01 journal,
    // 45000.5 + 12500 = 57500.5, and drops the January 10 income.
    dates.date_from = "2026-01-11";
    dates.date_to = "2026-02-01";
    // Account 4010 is credited by both incomes. Without with_void, only Maize is found.
    account.account_id = id_of("4010");
    kind.source = "Expense";
    void_kind.source = "Income";
    // The same kind of entry with voided ones: Bran joins Maize, but the total stays 250000.
    void_kind.with_void = true;
    const Case cases[] = {
        {"everything standing", {}, "Float|Quote \"A\" & B|Fuel_diesel|Maize sales 50%", 312500.5, 0},
        {"void ones too", text("", true), "Float|Bran|Quote \"A\" & B|Fuel_diesel|Maize sales 50%", 312500.5, 1},
        {"percent sign is literal", text("%"), "Maize sales 50%", 250000, 0},
        {"underscore is literal", text("_"), "Fuel_diesel", 45000.5, 0},
        // Three characters or more are looked up in the words index, as typed, in any case.
        {"percent sign inside a word", text("50%"), "Maize sales 50%", 250000, 0},
        {"underscore inside a word", text("L_D"), "Fuel_diesel", 45000.5, 0},
        {"wildcards are not wild", text("s_l"), "", 0, 0},
        {"across a blank", text("ze sal"), "Maize sales 50%", 250000, 0},
        {"two characters of a memo", text("50"), "Maize sales 50%", 250000, 0},
        {"backslash is literal", text("\\"), "", 0, 0},
        {"double quotes", text("\"A\""), "Quote \"A\" & B", 12500, 0},
        {"single quote in a contact's name", text("o'brien"), "Maize sales 50%", 250000, 0},
        {"text that looks like SQL", text("x' OR 1=1 --"), "", 0, 0},
        {"blanks around are ignored", text("  float "), "Float", 5000, 0},
        {"reference", text("r-7"), "Quote \"A\" & B", 12500, 0},
        {"account name", text("mobile money"), "Quote \"A\" & B", 12500, 0},
        {"account code", text("1010"), "Float|Fuel_diesel", 50000.5, 0},
        {"amount with commas", text("250,000"), "Maize sales 50%", 250000, 0},
        {"amount without", text("250000"), "Maize sales 50%", 250000, 0},
        {"amount of a void entry", text("250000", true), "Bran|Maize sales 50%", 250000, 1},
        {"amount with decimals", text("45,000.50"), "Fuel_diesel", 45000.5, 0},
        {"amount to the cent only", text("45000.4"), "", 0, 0},
        {"date range, both ends in", dates, "Quote \"A\" & B|Fuel_diesel", 57500.5, 0},
        {"account", account, "Maize sales 50%", 250000, 0},
        {"kind of entry", kind, "Fuel_diesel", 45000.5, 0},
        {"kind with void ones", void_kind, "Bran|Maize sales 50%", 250000, 1},
    };
    // SCOPED_TRACE puts the case's name on any failure inside the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = core::find_journals(c.filter, 0, 100);
        EXPECT_EQ(memos(rows), c.memos);
        const auto t = core::journal_totals(c.filter);
        EXPECT_EQ(t.count, static_cast<std::int64_t>(rows.size()));
        // Totals are doubles holding half units, so they are compared within a small tolerance.
        EXPECT_NEAR(t.total, c.total, 1e-9);
        EXPECT_EQ(t.void_count, c.void_count);
    }
}

// Pages are taken by offset and limit over the history, newest first, voided entries included.
// Offset 4 gives the single oldest entry. Offset 5, the number of entries, gives nothing.
TEST_F(Search, PagesFollowTheHistoryOrder) {
    core::JournalFilter all;
    all.with_void = true;
    EXPECT_EQ(memos(core::find_journals(all, 0, 2)), "Float|Bran");
    EXPECT_EQ(memos(core::find_journals(all, 2, 2)), "Quote \"A\" & B|Fuel_diesel");
    EXPECT_EQ(memos(core::find_journals(all, 4, 2)), "Maize sales 50%");
    EXPECT_TRUE(core::find_journals(all, 5, 2).empty());
    // A row carries what the history shows.
    const auto row = core::find_journals(all, 1, 1).at(0);
    EXPECT_EQ(row.voided, 1);
    EXPECT_EQ(row.void_reason.value_or(""), "Typed twice");
    EXPECT_EQ(row.amount, 250000);
    // The contact's name is carried on the row of the entry that names it.
    EXPECT_EQ(core::find_journals(all, 4, 1).at(0).contact_name.value_or(""), "O'Brien Mills");
}

// error_of gives "(accepted)" when the call throws nothing, so this asserts that a date_from which
// is no date is refused.
TEST_F(Search, RefusesADateThatIsNotOne) {
    core::JournalFilter f;
    f.date_from = "last week";
    EXPECT_NE(error_of([&] { core::find_journals(f, 0, 10); }), "(accepted)");
}

// Books of an earlier version gain the indexes that the search reads at their next start, with the
// words and totals of the entries they already hold.
TEST_F(Search, OlderBooksGainTheIndexes) {
    // Names the four indexes the search reads. They are checked both before they are dropped and
    // after the restart.
    const char* indexes = "sqlite_master WHERE name IN ('ix_journal_source', 'ix_lines_entry_debit', "
                          "'ix_journal_amount', 'ix_journal_contact')";
    EXPECT_EQ(count(indexes), 4);
    core::ex("DROP INDEX ix_journal_source");
    core::ex("DROP INDEX ix_lines_entry_debit");
    core::ex("DROP INDEX ix_journal_amount");
    core::ex("DROP INDEX ix_journal_contact");
    // With the stored amounts emptied, the amount search after the restart ("45,000.50") can find
    // the entry only if they are filled again.
    core::ex("UPDATE journal SET amount = NULL");
    // The last two entries written by a version without the words index.
    core::ex("DELETE FROM journal_text WHERE rowid > (SELECT max(id) - 2 FROM journal)");
    restart();
    EXPECT_EQ(count(indexes), 4);
    EXPECT_EQ(memos(core::find_journals({}, 0, 1)), "Float");
    core::JournalFilter f;
    f.with_void = true;
    // "typed" appears only in Bran's void reason. A count of 0, even with with_void, shows that
    // the text search does not match void reasons.
    for (const char* typed : {"float", "maize", "45,000.50", "typed"}) {
        SCOPED_TRACE(typed);
        f.text = typed;
        EXPECT_EQ(core::journal_totals(f).count, std::string(typed) == "typed" ? 0 : 1);
    }
    // After the restart there is exactly one words row per entry.
    EXPECT_EQ(count("journal_text"), count("journal"));
}

TEST_F(Search, SourcesInUse) {
    // Each source in use is listed once, in alphabetical order; the two incomes give one "Income".
    EXPECT_EQ(core::journal_sources(), (std::vector<std::string>{"Expense", "Income", "Manual", "Transfer"}));
}

// The export runs from 2026-01-12 with voided entries. It has four rows, newest first, with CRLF
// line ends. The voided row's description reads "VOID: reason — memo". A field holding double
// quotes is quoted, with each inner quote doubled. Amounts keep at least one decimal. The call
// returns the path it wrote.
TEST_F(Search, ExportWritesWhatIsFound) {
    core::JournalFilter f;
    f.with_void = true;
    f.date_from = "2026-01-12";
    const auto path = (dir() / "history.csv").string();
    EXPECT_EQ(core::export_journals_csv(path, f), path);
    // Read in binary so the \r\n ends are compared as written.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "date,description,type,ref,amount\r\n"
              "2026-03-01,Float,Transfer,,5000.0\r\n"
              "2026-02-15,VOID: Typed twice — Bran,Income,,250000.0\r\n"
              "2026-02-01,\"Quote \"\"A\"\" & B\",Manual,R-7,12500.0\r\n"
              "2026-01-12,Fuel_diesel,Expense,,45000.5\r\n");
}

}  // namespace
