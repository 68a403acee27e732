/*
 * Tests reading bank and mobile-money statements into rows of dates, amounts, fees, taxes and
 * balances. Dates and amounts are parsed as statements write them. preview_statement guesses the
 * format, encoding, separator, header record and column mapping. read_statement turns records into
 * BankRows, or into bad rows with a reason each. The usual order is preview first, an optional
 * change to its mapping, then read with that mapping. Generated files are written into the test's
 * directory. Mappings are kept per account as JSON, and a fuzz run checks that damaged files
 * either raise core::Error or give only well-formed rows.
 */
#include "core/statement_reader.h"

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/support/book_fixture.h"
#include "tests/support/split_mix.h"

// libofx leaves the elements of a broken OFX file's open containers behind (its own leak, in its SGML
// handler); only those are let go when the leak checker runs.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libofx.so\n";
}

namespace {

namespace fs = std::filesystem;
using core::BankRow;
using core::StatementMapping;
using testsupport::BookTest;

// Full path of a sample statement in the statements folder under TAVELO_TEST_DATA.
std::string sample(const char* name) {
    return (fs::path(TAVELO_TEST_DATA) / "statements" / name).string();
}

// The whole file as bytes, read in binary so line ends and byte-order marks are kept. The UTF-16
// test cuts the first two bytes of this.
std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a test compares of a row: line, date, description, reference, amount, fee, tax, balance.
struct Want {
    int line;
    std::string date, description, reference;
    double amount, fee, tax;
    // Empty when no balance column is read, as in the UTF-16 sample and the OFX files.
    std::optional<double> balance;
};

// Checks the size first with an ASSERT so the indexing below stays in range. Each row is traced by
// its description. Amounts, fees and taxes are compared as doubles within a few units in the last
// place; the optional balance is compared exactly.
void expect_rows(const std::vector<BankRow>& rows, const std::vector<Want>& want) {
    ASSERT_EQ(rows.size(), want.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(want[i].description);
        EXPECT_EQ(rows[i].line, want[i].line);
        EXPECT_EQ(rows[i].date, want[i].date);
        EXPECT_EQ(rows[i].description, want[i].description);
        EXPECT_EQ(rows[i].reference, want[i].reference);
        EXPECT_DOUBLE_EQ(rows[i].amount, want[i].amount);
        EXPECT_DOUBLE_EQ(rows[i].fee, want[i].fee);
        EXPECT_DOUBLE_EQ(rows[i].tax, want[i].tax);
        EXPECT_EQ(rows[i].balance, want[i].balance);
    }
}

class StatementReaderTest : public BookTest {
  protected:
    // The ofstream is a temporary closed at the end of its statement, so the file is complete
    // before its path is returned and read.
    std::string write(const std::string& name, const std::string& content) const {
        fs::path p = dir() / name;
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
};

// day_first decides only between dd/mm and mm/dd forms. ISO dates, month names and compact
// yyyymmdd read the same either way. Times and surrounding blanks are dropped. 25/07/2026 read
// month first fails because 25 is no month, and 29/02 is accepted only in 2028, a leap year.
TEST(StatementDates, ReadAsStatementsWriteThem) {
    struct Case {
        const char* text;
        bool day_first;
        const char* iso;  // nullptr: cannot be read
    };
    const Case cases[] = {
        {"05/07/2026", true, "2026-07-05"},
        {"05/07/2026", false, "2026-05-07"},
        {"5/7/26", true, "2026-07-05"},
        {"5/7/26", false, "2026-05-07"},
        {"2026-07-05", true, "2026-07-05"},
        {"2026-07-05", false, "2026-07-05"},
        {"05-Jul-2026", true, "2026-07-05"},
        {"5 July 2026", false, "2026-07-05"},
        {"Jul 5, 2026", true, "2026-07-05"},
        {"05.07.2026", true, "2026-07-05"},
        {"2026-07-05 14:32:10", true, "2026-07-05"},
        {"2026-07-05T14:32:10Z", true, "2026-07-05"},
        {"05-07-2026 14:32", true, "2026-07-05"},
        {"07/25/2026 2:32 PM", false, "2026-07-25"},
        {"  25/07/2026  ", true, "2026-07-25"},
        {"25/07/2026", false, nullptr},
        {"31/02/2026", true, nullptr},
        {"29/02/2026", true, nullptr},
        {"29/02/2028", true, "2028-02-29"},
        {"2026-13-01", true, nullptr},
        {"Closing balance", true, nullptr},
        {"14:32", true, nullptr},
        {"", true, nullptr},
        {"05/07", true, nullptr},
        {"20260705", true, "2026-07-05"},
        {"20261305", true, nullptr},
        {"12345678", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.day_first ? " day first" : " month first"));
        auto d = core::parse_statement_date(c.text, c.day_first);
        if (c.iso) {
            ASSERT_TRUE(d.has_value());
            EXPECT_EQ(*d, c.iso);
        } else {
            // The streamed value is built only when the check fails, that is when d holds a date,
            // and it shows that date.
            EXPECT_FALSE(d.has_value()) << *d;
        }
    }
}

// Currency words may stand before or after the number. A minus before or after, or parentheses,
// give a negative. CR keeps the sign and DR makes it negative. A comma is the decimal mark when
// dots group ("1.234.567,89") or when it has two digits after it ("12,50"). A single dot is a
// decimal point. Groups that break the three-digit pattern, exponents, inf and nan are refused.
TEST(StatementAmounts, ReadAsStatementsWriteThem) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"1250000", 1250000},
        {"1,250,000", 1250000},
        {"1,250,000.50", 1250000.5},
        {"UGX 1,250,000", 1250000},
        {"1,250,000 UGX", 1250000},
        {"UGX1,250", 1250},
        {"-500", -500},
        {"- 500", -500},
        {"500-", -500},
        {"(500)", -500},
        {"(UGX 1,500.25)", -1500.25},
        {"1,000 CR", 1000},
        {"1,000 DR", -1000},
        {"1,000DR", -1000},
        {"1,000.00 Cr.", 1000},
        {"+7", 7},
        {"12.5", 12.5},
        {"1.234.567,89", 1234567.89},  // decimal comma
        {"12,50", 12.5},
        {"1.000", 1},                  // one dot: a decimal point
        {"1 250 000", 1250000},
        {"1\xC2\xA0" "250", 1250},
        {"0.00", 0},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"12abc", std::nullopt},
        {"12 ABC", std::nullopt},
        {"Shs 2,000", 2000},
        {"1,25,0", std::nullopt},
        {"1,2345", std::nullopt},
        {"--5", std::nullopt},
        {"-(5)", std::nullopt},
        {"1e5", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1.2.3", std::nullopt},
        {",5", std::nullopt},
        {"5,", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto v = core::parse_statement_amount(c.text);
        // When one side has a value and the other does not, the message shows the parsed value, or
        // 0.
        ASSERT_EQ(v.has_value(), c.value.has_value()) << (v ? *v : 0);
        if (v) {
            EXPECT_DOUBLE_EQ(*v, *c.value);
        }
    }
}

// The preview keeps the preamble lines as records (10 in all) and finds the header at record index
// 5. Money In and Money Out are two amount columns, read out as negative amounts. This file runs
// oldest first, so the closing balance and date are the last row's.
TEST_F(StatementReaderTest, BankFileWithAccountDetailsAboveTheHeaderAndTwoAmountColumns) {
    auto p = core::preview_statement(sample("bank_preamble.csv"));
    EXPECT_EQ(p.format, "CSV");
    EXPECT_EQ(p.encoding, "UTF-8");
    EXPECT_FALSE(p.own_format);
    ASSERT_EQ(p.records.size(), 10u);
    EXPECT_EQ(p.records[0][0], "Stanbic Bank Uganda");
    const StatementMapping& m = p.mapping;
    EXPECT_EQ(m.separator, ',');
    EXPECT_EQ(m.header_row, 5);
    EXPECT_EQ(m.preset, "");
    EXPECT_EQ(m.date, "Date");
    EXPECT_EQ(m.description, "Details");
    EXPECT_EQ(m.money_in, "Money In");
    EXPECT_EQ(m.money_out, "Money Out");
    EXPECT_EQ(m.amount, "");
    EXPECT_EQ(m.balance, "Balance");
    EXPECT_EQ(m.reference, "");
    EXPECT_TRUE(m.day_first);

    auto r = core::read_statement(sample("bank_preamble.csv"), m);
    expect_rows(r.rows, {
                            {7, "2026-07-05", "Opening deposit", "", 1250000, 0, 0, 1250000},
                            {8, "2026-07-06", "POS SHELL KOLOLO 0012", "", -85000, 0, 0, 1165000},
                            {9, "2026-07-13", "NWSC BILL 12345", "", -42500, 0, 0, 1122500},
                            {10, "2026-07-20", "Transfer from Mukwano", "", 300000, 0, 0, 1422500},
                        });
    EXPECT_TRUE(r.bad.empty());
    EXPECT_FALSE(r.order_ambiguous);  // 13/07 and 20/07 read only day first
    EXPECT_EQ(r.closing_balance, 1422500);
    EXPECT_EQ(r.closing_date, "2026-07-20");

    // The user takes another record as the header: the columns are then not there.
    StatementMapping other = m;
    // With record 2 as the header, the mapped "Date" column is not found. read_statement refuses
    // and names that column.
    other.header_row = 1;
    EXPECT_EQ(error_of([&] { core::read_statement(sample("bank_preamble.csv"), other); }),
              "The file's header has no column \"Date\".");
}

// Presets are chosen from the header's column names. bank_row_movement takes the fee and tax off
// the amount. The fuel row gives -100000 - 1000 - 500 = -101500, so the balance falls from 350000
// to 248500. The maize row gives 250000 - 1000 = 249000.
TEST_F(StatementReaderTest, MobileMoneyPresetsWithFeesAndTaxes) {
    auto mtn = core::preview_statement(sample("mtn.csv"));
    EXPECT_EQ(mtn.mapping.preset, "MTN Mobile Money");
    EXPECT_EQ(mtn.mapping.direction, "Transaction Type");
    EXPECT_EQ(mtn.mapping.fee, "Fees");
    auto r = core::read_statement(sample("mtn.csv"), mtn.mapping);
    expect_rows(r.rows, {
                            {2, "2026-07-05", "Cash deposit at agent", "1234567890", 100000, 0, 0, 350000},
                            {3, "2026-07-05", "Fuel", "1234567891", -100000, 1000, 500, 248500},
                            {4, "2026-07-06", "Maize sale", "1234567892", 250000, 1000, 0, 497500},
                            {5, "2026-07-06", "Airtime purchase", "1234567893", -5000, 0, 0, 492500},
                            {6, "2026-07-07", "Water bill", "1234567894", -42500, 500, 250, 449250},
                        });
    EXPECT_TRUE(r.bad.empty());
    EXPECT_DOUBLE_EQ(core::bank_row_movement(r.rows[1]), -101500);
    EXPECT_DOUBLE_EQ(core::bank_row_movement(r.rows[2]), 249000);
    EXPECT_FALSE(r.order_ambiguous);  // ISO dates read one way only
    EXPECT_EQ(r.closing_balance, 449250);
    EXPECT_EQ(r.closing_date, "2026-07-07");

    // Newest first: the closing balance is the first row's.
    auto airtel = core::preview_statement(sample("airtel.csv"));
    EXPECT_EQ(airtel.mapping.preset, "Airtel Money");
    EXPECT_EQ(airtel.mapping.date, "Transaction Date");
    EXPECT_EQ(airtel.mapping.direction, "Credit/Debit");
    r = core::read_statement(sample("airtel.csv"), airtel.mapping);
    expect_rows(r.rows, {
                            {2, "2026-07-07", "Paid to Nile Feeds", "AT260707.0003", -150000, 1500, 750, 97750},
                            {3, "2026-07-06", "Received from Okello John", "AT260706.0002", 200000, 0, 0, 250000},
                            {4, "2026-07-05", "Withdraw at agent", "AT260705.0001", -50000, 1000, 0, 50000},
                        });
    EXPECT_EQ(r.closing_balance, 97750);
    EXPECT_EQ(r.closing_date, "2026-07-07");

    // Exactly two presets, in this order. The JSON test below takes index 1, the Airtel one.
    auto presets = core::statement_presets();
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0].preset, "MTN Mobile Money");
    EXPECT_EQ(presets[1].preset, "Airtel Money");
}

// Amounts in this file are read with decimal commas. The balance 1165999.5 minus the 12.5 charge
// gives 1165987.
TEST_F(StatementReaderTest, SemicolonsDayFirstDatesAndDecimalCommas) {
    auto p = core::preview_statement(sample("semicolon.csv"));
    EXPECT_EQ(p.mapping.separator, ';');
    EXPECT_EQ(p.mapping.amount, "Amount");
    auto r = core::read_statement(sample("semicolon.csv"), p.mapping);
    expect_rows(r.rows, {
                            {2, "2026-07-05", "Shell Kololo", "", -85000.5, 0, 0, 1164999.5},
                            {3, "2026-07-14", "Deposit", "", 1000, 0, 0, 1165999.5},
                            {4, "2026-07-21", "Bank charges", "", -12.5, 0, 0, 1165987},
                        });
}

TEST_F(StatementReaderTest, Latin1AndUtf16FilesAreReadAsUtf8) {
    auto p = core::preview_statement(sample("latin1.csv"));
    EXPECT_EQ(p.encoding, "Latin-1");
    auto r = core::read_statement(sample("latin1.csv"), p.mapping);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].description, "Caf\xC3\xA9 Kampala \xE2\x82\xAC");

    // Excel's "Unicode text": UTF-16 with a byte-order mark, tab separated.
    p = core::preview_statement(sample("utf16.txt"));
    EXPECT_EQ(p.encoding, "UTF-16");
    EXPECT_EQ(p.mapping.separator, '\t');
    r = core::read_statement(sample("utf16.txt"), p.mapping);
    expect_rows(r.rows, {{2, "2026-07-05", "Okello \xC3\x89mile", "", 2500, 0, 0, std::nullopt}});

    // The same without its byte-order mark.
    std::string no_bom = bytes_of(sample("utf16.txt")).substr(2);
    std::string path = write("nobom.txt", no_bom);
    EXPECT_EQ(core::preview_statement(path).encoding, "UTF-16");
    EXPECT_EQ(core::read_statement(path, p.mapping).rows.size(), 1u);
}

// Each case is read under three TZ values, six runs in all, since the inner loop is the outer
// loop's body. ScopedEnv sets TZ for the iteration, and tzset makes the C library reread it. The
// preview lists one record more than the rows. An empty mapping is enough for OFX. The closing
// date is 2026-07-31 even in ofx1.ofx, whose last row is on 07-06, because it comes from the
// file's ledger balance rather than from the rows.
TEST_F(StatementReaderTest, OfxFilesKeepTheirTransactionIdsAndLedgerBalance) {
    struct Case {
        const char* file;
        std::vector<Want> rows;
        double closing;
    };
    const Case cases[] = {
        {"ofx1.ofx",
         {{1, "2026-07-05", "Deposit Caf\xC3\xA9 Mukwano", "FT2607050001", 1250000, 0, 0, std::nullopt},
          {2, "2026-07-06", "POS SHELL KOLOLO - Card 1234", "FT2607060002", -85000, 0, 0, std::nullopt}},
         1165000},
        {"ofx2.ofx",
         {{1, "2026-07-08", "Maize sale Owino", "FT2607080003", 400000, 0, 0, std::nullopt},
          {2, "2026-07-31", "Monthly ledger fee", "FT2607310004", -7500, 0, 0, std::nullopt}},
         1557500},
    };
    // The dates as the file writes them, whatever this machine's zone.
    for (const char* zone : {"UTC", "Pacific/Kiritimati", "America/Los_Angeles"})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " in " + zone);
        testsupport::ScopedEnv tz("TZ", zone);
        tzset();
        auto p = core::preview_statement(sample(c.file));
        EXPECT_EQ(p.format, "OFX");
        EXPECT_EQ(p.records.size(), c.rows.size() + 1);
        auto r = core::read_statement(sample(c.file), StatementMapping{});
        expect_rows(r.rows, c.rows);
        EXPECT_TRUE(r.bad.empty());
        EXPECT_FALSE(r.order_ambiguous);
        EXPECT_EQ(r.closing_balance, c.closing);
        EXPECT_EQ(r.closing_date, "2026-07-31");
    }
    EXPECT_EQ(core::preview_statement(sample("ofx1.ofx")).encoding, "Windows-1252");
    EXPECT_EQ(core::preview_statement(sample("ofx2.ofx")).encoding, "UTF-8");
}

TEST_F(StatementReaderTest, UnreadableRowsAreListedWithTheirReasons) {
    StatementMapping m;
    m.date = "Date";
    m.description = "Narration";
    m.amount = "Amount";
    m.direction = "Type";
    auto r = core::read_statement(sample("unreadable.csv"), m);
    expect_rows(r.rows, {{2, "2026-07-05", "Good row", "", 1000, 0, 0, std::nullopt}});
    struct Bad {
        int line;
        std::string text, reason;
    };
    const std::vector<Bad> want = {
        {3, "31/02/2026,Bad date,500,CR", "The date \"31/02/2026\" cannot be read."},
        {4, "06/07/2026,Bad amount,12abc,DR", "The amount \"12abc\" cannot be read."},
        {5, "07/07/2026,No amount,,DR", "The row has no amount."},
        {6, "08/07/2026,Odd direction,700,Maybe", "The direction \"Maybe\" cannot be read."},
        {8, "Closing balance,,,1,000", "The date \"Closing balance\" cannot be read."},
    };
    ASSERT_EQ(r.bad.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(r.bad[i].line, want[i].line);
        EXPECT_EQ(r.bad[i].text, want[i].text);
        EXPECT_EQ(r.bad[i].reason, want[i].reason);
    }
    // No balance column is mapped, so there is no closing balance.
    EXPECT_FALSE(r.closing_balance.has_value());

    // Two amount columns both empty; an unreadable fee.
    std::string path = write("two.csv",
                             "Date,Details,Debit,Credit,Charge\n"
                             "05/07/2026,Nothing,,,\n"
                             "06/07/2026,Zero,0,0.00,\n"
                             "07/07/2026,Fee,100,,x1\n"
                             "08/07/2026,Fine,,200,5\n");
    auto p = core::preview_statement(path);
    EXPECT_EQ(p.mapping.money_out, "Debit");
    EXPECT_EQ(p.mapping.money_in, "Credit");
    EXPECT_EQ(p.mapping.fee, "Charge");
    r = core::read_statement(path, p.mapping);
    expect_rows(r.rows, {{5, "2026-07-08", "Fine", "", 200, 5, 0, std::nullopt}});
    ASSERT_EQ(r.bad.size(), 3u);
    EXPECT_EQ(r.bad[0].reason, "The row has no amount.");
    EXPECT_EQ(r.bad[1].reason, "The row has no amount.");
    EXPECT_EQ(r.bad[2].reason, "The amount \"x1\" cannot be read.");
}

// Every amount is written as -1000, so each row's sign comes from its direction word alone. Rows
// and bad rows come in file order, which lets two counters walk them alongside the cases.
TEST_F(StatementReaderTest, DirectionWords) {
    struct Case {
        const char* type;
        int sign;  // 0: the direction cannot be read
    };
    const Case cases[] = {
        {"Cash In", 1},       {"Transfer From", 1}, {"Payment Received", 1}, {"Deposit", 1},
        {"received", 1},      {"CR", 1},            {"Credit", 1},           {"Incoming", 1},
        {"Refund", 1},        {"Reversal", 1},      {"IN", 1},               {"Cash Out", -1},
        {"Transfer To", -1},  {"Payment", -1},      {"Airtime", -1},         {"Bill Payment", -1},
        {"Withdrawal", -1},   {"Sent", -1},         {"DR", -1},              {"debit", -1},
        {"Purchase", -1},     {"Outgoing", -1},     {"Merchant Pay", -1},    {"Adjustment", 0},
        {"", 0},
    };
    std::string content = "Date,Amount,Type\n";
    for (const Case& c : cases) content += std::string("05/07/2026,-1000,") + c.type + "\n";
    StatementMapping m;
    m.date = "Date";
    m.amount = "Amount";
    m.direction = "Type";
    auto r = core::read_statement(write("types.csv", content), m);
    std::size_t good = 0, bad = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        if (c.sign == 0) {
            ASSERT_LT(bad, r.bad.size());
            EXPECT_EQ(r.bad[bad++].reason, std::string("The direction \"") + c.type + "\" cannot be read.");
        } else {
            ASSERT_LT(good, r.rows.size());
            EXPECT_EQ(r.rows[good++].amount, c.sign * 1000.0);  // the sign of the amount itself is not used
        }
    }
    EXPECT_EQ(good, r.rows.size());
    EXPECT_EQ(bad, r.bad.size());
}

// A date column is required first, then an amount column or both in and out. header_row 40 is
// reported as record 41 because messages count from 1. resize_file grows an empty file to one byte
// past MAX_IMPORT_BYTES, which preview refuses before reading. A missing file's message carries
// the system's error text.
TEST_F(StatementReaderTest, MappingRefusals) {
    StatementMapping m;
    m.amount = "Amount";
    EXPECT_EQ(error_of([&] { core::read_statement(sample("semicolon.csv"), m); }),
              "Choose the column that holds the date.");
    m.date = "Date";
    m.amount.clear();
    EXPECT_EQ(error_of([&] { core::read_statement(sample("semicolon.csv"), m); }),
              "Choose the column that holds the amount, or the columns of money in and money out.");
    m.amount = "Amount";
    m.header_row = 40;
    EXPECT_EQ(error_of([&] { core::read_statement(sample("semicolon.csv"), m); }),
              "The file has no record 41 to take as its header.");
    std::string big = write("big.csv", "");
    fs::resize_file(big, core::MAX_IMPORT_BYTES + 1);
    EXPECT_EQ(error_of([&] { core::preview_statement(big); }),
              "The file \"" + big + "\" is too large to import: the limit is 20 MB.");
    std::string missing = (dir() / "missing.csv").string();
    EXPECT_EQ(error_of([&] { core::preview_statement(missing); }),
              "Cannot open \"" + missing + "\": No such file or directory");
    std::string empty = write("empty.csv", "");
    EXPECT_EQ(error_of([&] { core::preview_statement(empty); }), "Cannot read \"" + empty + "\": the file is empty.");
}

// The first case has two date columns: Transaction Date is taken and Value Date left. Withdrawn
// becomes money out and Paid In money in. In the second case, 07/25 can only be read month first,
// so day_first turns false. In the third, a Type column whose values give no direction stays
// unmapped. The last case shows that lower-case names match.
TEST_F(StatementReaderTest, GuessesFromTheHeadersWords) {
    struct Case {
        std::string content;
        StatementMapping want;
    };
    auto mapping = [](std::string date, std::string desc, std::string ref, std::string amount, std::string in,
                      std::string out, std::string dir, std::string bal, bool day_first = true) {
        StatementMapping m;
        m.date = date, m.description = desc, m.reference = ref, m.amount = amount, m.money_in = in;
        m.money_out = out, m.direction = dir, m.balance = bal, m.day_first = day_first;
        return m;
    };
    const Case cases[] = {
        {"Value Date,Transaction Date,Narration,Reference,Withdrawn,Paid In,Balance\n"
         "05/07/2026,05/07/2026,x,r1,1,,1\n",
         mapping("Transaction Date", "Narration", "Reference", "", "Paid In", "Withdrawn", "", "Balance")},
        {"Posting date,Particulars,Transaction ID,Amount,Type\n07/25/2026,x,1,5,Deposit\n07/26/2026,y,2,5,Withdrawal\n",
         mapping("Posting date", "Particulars", "Transaction ID", "Amount", "", "", "Type", "", false)},
        {"Date,Description,Amount,Type\n05/07/2026,x,5,POS\n",  // a type that gives no direction
         mapping("Date", "Description", "", "Amount", "", "", "", "")},
        {"date,description,amount\n2026-07-05,x,5\n", mapping("date", "description", "", "amount", "", "", "", "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        auto p = core::preview_statement(write("guess.csv", c.content));
        const StatementMapping& m = p.mapping;
        EXPECT_EQ(m.date, c.want.date);
        EXPECT_EQ(m.description, c.want.description);
        EXPECT_EQ(m.reference, c.want.reference);
        EXPECT_EQ(m.amount, c.want.amount);
        EXPECT_EQ(m.money_in, c.want.money_in);
        EXPECT_EQ(m.money_out, c.want.money_out);
        EXPECT_EQ(m.direction, c.want.direction);
        EXPECT_EQ(m.balance, c.want.balance);
        EXPECT_EQ(m.day_first, c.want.day_first);
    }
    // No header words: the first record with the most cells.
    auto p = core::preview_statement(write("words.csv", "Akawunti 123\nTarehe,Maelezo,Kiasi\n05/07/2026,x,5\n"));
    // No header words match, so the second record, the one with the most cells, becomes the
    // header, and no date column is guessed.
    EXPECT_EQ(p.mapping.header_row, 1);
    EXPECT_EQ(p.mapping.date, "");
    // The simple import's own file.
    EXPECT_TRUE(core::preview_statement(write("own.csv", "date,description,amount\n2026-07-05,x,5\n")).own_format);
}

TEST_F(StatementReaderTest, MappingIsKeptPerAccountAsJson) {
    StatementMapping m = core::statement_presets()[1];
    m.separator = '\t';
    m.header_row = 3;
    m.day_first = false;
    // A round trip through JSON keeps the separator, header_row, day_first and the preset's
    // direction column.
    StatementMapping back = core::statement_mapping_from_json(core::statement_mapping_json(m));
    EXPECT_EQ(core::statement_mapping_json(back), core::statement_mapping_json(m));
    EXPECT_EQ(back.separator, '\t');
    EXPECT_EQ(back.header_row, 3);
    EXPECT_FALSE(back.day_first);
    EXPECT_EQ(back.direction, "Credit/Debit");

    const std::int64_t bank = id_of("1010"), cash = id_of("1000");
    EXPECT_FALSE(core::saved_statement_mapping(bank).has_value());
    core::save_statement_mapping(bank, m);
    StatementMapping other;
    other.date = "Date";
    other.amount = "Amount";
    core::save_statement_mapping(cash, other);
    m.header_row = 4;
    // A second save for the same account replaces the first. After the restart the table holds one
    // mapping per account, two in all.
    core::save_statement_mapping(bank, m);  // replaces
    restart();
    auto saved = core::saved_statement_mapping(bank);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(core::statement_mapping_json(*saved), core::statement_mapping_json(m));
    EXPECT_EQ(core::saved_statement_mapping(cash)->amount, "Amount");
    EXPECT_EQ(count("statement_mappings"), 2);

    // Each text is refused with the same prefix: JSON that is no object, a separator the mapping
    // does not take, a column name that is no string, a negative header record, and text that is
    // no JSON.
    for (const char* bad : {"[1]", "{\"separator\": \"|\"}", "{\"date\": 5}", "{\"header_row\": -1}", "not json"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(error_of([&] { core::statement_mapping_from_json(bad); })
                        .starts_with("The column mapping cannot be read: "));
    }
    // Offered for a file whose header holds its columns, found on the file's own header row.
    std::string path = write("airtel2.csv", "Airtel Money statement\n\n" + bytes_of(sample("airtel.csv")));
    auto preview = core::preview_statement(path);
    // The saved Airtel mapping fits the file whose header follows two preamble lines, with
    // header_row 1. The separator is taken from the file, a comma, not the saved tab. The MTN
    // header and an OFX file do not fit.
    auto fitted = core::fit_statement_mapping(*saved, preview);
    ASSERT_TRUE(fitted.has_value());
    EXPECT_EQ(fitted->header_row, 1);
    EXPECT_EQ(fitted->separator, ',');
    EXPECT_FALSE(fitted->day_first);
    EXPECT_FALSE(core::fit_statement_mapping(*saved, core::preview_statement(sample("mtn.csv"))).has_value());
    EXPECT_FALSE(core::fit_statement_mapping(*saved, core::preview_statement(sample("ofx2.ofx"))).has_value());

    // A stored mapping that no longer reads is guessed again.
    core::ex("UPDATE statement_mappings SET mapping = '{' WHERE account_id = ?", {bank});
    EXPECT_FALSE(core::saved_statement_mapping(bank).has_value());
}

// Random bytes and mutated samples: every file either fails with a message or gives rows with real dates
// and finite amounts.
TEST_F(StatementReaderTest, FuzzedFilesNeverCrashNorGiveUnreadRows) {
    // A fixed seed, so every run tries the same 2000 files. SCOPED_TRACE gives the run number of a
    // failure.
    testsupport::SplitMix64 rng{20260705};
    std::vector<std::string> seeds, ofx;
    for (const char* f : {"bank_preamble.csv", "mtn.csv", "airtel.csv", "semicolon.csv", "latin1.csv", "utf16.txt",
                          "unreadable.csv"})
        seeds.push_back(bytes_of(sample(f)));
    for (const char* f : {"ofx1.ofx", "ofx2.ofx"}) ofx.push_back(bytes_of(sample(f)));
    const std::string alphabet = ",;\t\"\r\n0123456789-/.:() CRDUGX";
    const std::string path = (dir() / "fuzz.csv").string();
    int read = 0;
    for (int run = 0; run < 2000; ++run) {
        std::string bytes;
        // One run in ten writes up to 300 random bytes. The others copy a sample and make 1 to 8
        // edits: overwrite a byte, put in a byte from the alphabet of separators, digits and date
        // and sign marks, erase up to 20 bytes, or repeat up to 40 bytes in place.
        if (run % 10 == 0) {
            bytes.resize(static_cast<std::size_t>(rng.range(0, 300)));
            for (char& c : bytes) c = static_cast<char>(rng.range(0, 255));
        } else {
            // OFX goes through libofx, which takes longer: fewer of its mutations.
            bytes = run % 50 == 5 ? rng.pick(ofx) : rng.pick(seeds);
            int edits = static_cast<int>(rng.range(1, 8));
            // Editing stops once the erases have emptied the file, keeping the range 0 to size - 1
            // valid.
            for (int e = 0; e < edits && !bytes.empty(); ++e) {
                auto at = static_cast<std::size_t>(rng.range(0, static_cast<std::int64_t>(bytes.size()) - 1));
                switch (rng.range(0, 3)) {
                    case 0: bytes[at] = static_cast<char>(rng.range(0, 255)); break;
                    case 1: bytes[at] = alphabet[static_cast<std::size_t>(rng.range(0, alphabet.size() - 1))]; break;
                    case 2: bytes.erase(at, static_cast<std::size_t>(rng.range(1, 20))); break;
                    default: bytes.insert(at, bytes.substr(at, static_cast<std::size_t>(rng.range(1, 40)))); break;
                }
            }
        }
        // trunc rewrites the same file on every run.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        SCOPED_TRACE(run);
        try {
            auto p = core::preview_statement(path);
            StatementMapping m = p.mapping;
            // A random day_first so both date orders are tried on the same mutations.
            m.day_first = rng.chance(70);
            // When no date column was guessed, the first cell of the first record is taken as one.
            // read_statement then gets past the mapping refusal and reads rows.
            if (m.date.empty() && !p.records.empty() && !p.records[0].empty()) m.date = p.records[0][0];
            auto r = core::read_statement(path, m);
            for (const BankRow& row : r.rows) {
                ASSERT_TRUE(core::parse_iso_date(row.date).has_value()) << row.date;
                ASSERT_TRUE(std::isfinite(row.amount));
                // A kept row never has a zero amount, as the "Zero" row earlier shows.
                ASSERT_NE(row.amount, 0);
                ASSERT_TRUE(std::isfinite(row.fee) && row.fee >= 0);
                ASSERT_TRUE(std::isfinite(row.tax) && row.tax >= 0);
                if (row.balance) {
                    ASSERT_TRUE(std::isfinite(*row.balance));
                }
                ++read;
            }
        } catch (const core::Error&) {
            // refused with a message: fine
        }
    }
    EXPECT_GT(read, 1000);  // the mutations leave most sample rows readable
}

}  // namespace
