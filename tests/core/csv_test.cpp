/*
 * Checks the CSV code against exact expected bytes and against Python's csv module. On export, it
 * checks the exact dialect, that every cell reads back as written, that an earlier file is
 * replaced whole, and that a failure leaves nothing behind. On reading, it checks that _read_csv
 * hands on the records Python reads and that it refuses bad UTF-8, broken quoting and oversized
 * files before handing on any record. On import, it checks accounts and transaction history,
 * including row numbering, exact column names, and that a failing row is undone alone while a
 * database failure undoes the whole import. CsvBase writes files into the test's folder, runs
 * Python once for all of them and renders the journal as text. CountingFiles wraps SQLite's
 * default file system to count statement journals.
 */
#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

namespace fs = std::filesystem;
using core::Value;
using testsupport::BookTest;
using testsupport::read_file;

// The header of a transaction-history file. Because history() puts it first, the first data row is
// record 2, which is why the tests expect skipped rows at their case index plus 2.
constexpr const char* HISTORY_HEADER = "date,kind,amount,account_code,cash_code,memo\r\n";

using testsupport::Command;
using testsupport::run;

// Writes each byte as two lowercase hex digits, the same form as Python's bytes.hex(). This lets
// cells with NUL, CR, quotes or multibyte characters be compared byte for byte.
std::string hex(std::string_view s) {
    std::string out;
    for (unsigned char c : s) out += core::strf("%02x", c);
    return out;
}

// Records as one line each, cells as the hex of their bytes joined by "|"; "-" for a record with no
// cells. Both sides of a comparison with Python's csv module are put in this form.
std::string encode(const std::vector<std::vector<std::string>>& records) {
    std::string out;
    for (const auto& r : records) {
        // A record with no cells writes "-" and no cells after it, as the Python script prints for
        // an empty row. A record of one empty cell writes an empty line instead, so the two cannot
        // be mistaken for each other.
        if (r.empty()) out += "-";
        for (size_t i = 0; i < r.size(); ++i) {
            if (i) out += '|';
            out += hex(r[i]);
        }
        out += "\n";
    }
    return out;
}

class CsvBase : public BookTest {
  protected:
    // The stream is a temporary that is opened in binary and closed at the end of the statement,
    // so the bytes are on disk unchanged before the path is returned.
    fs::path write(const std::string& name, std::string_view content) const {
        fs::path p = dir() / name;
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    fs::path history(std::string_view rows) const {
        return write("history.csv", HISTORY_HEADER + std::string(rows));
    }

    // What Python's csv module reads from each file; with skip_empty, records without cells (the blank
    // lines) are left out. One run for all the files: the interpreter is slow to start.
    std::vector<std::string> python_reads(const std::vector<fs::path>& files, bool skip_empty) const {
        // newline='' lets the csv module see the line ends itself, and utf-8-sig drops a leading
        // byte-order mark. The skip_empty flag is written into the script as True or False, so
        // "not True" keeps only rows with cells and "not False" keeps every row. A line with "="
        // ends each file's output.
        fs::path script = dir() / "read.py";
        std::ofstream(script)
            << "import csv, sys\n"
               "for name in sys.argv[1:]:\n"
               "    with open(name, newline='', encoding='utf-8-sig') as f:\n"
               "        for row in csv.reader(f):\n"
               "            if row or not "
            << (skip_empty ? "True" : "False")
            << ":\n"
               "                print('|'.join(c.encode().hex() for c in row) if row else '-')\n"
               "    print('=')\n";
        // Each path is put in single quotes, so a folder name with spaces stays one argument.
        std::string command = "python3 '" + script.string() + "'";
        for (const fs::path& f : files) command += " '" + f.string() + "'";
        Command c = run(command);
        EXPECT_EQ(c.status, 0) << c.output;
        // out starts with one string for the first file, and every "=" line opens the next one.
        // This leaves one empty string too many after the last file, which pop_back removes. Each
        // line keeps its '\n', as encode() writes it.
        std::vector<std::string> out(1);
        for (size_t at = 0, end; (end = c.output.find('\n', at)) != std::string::npos; at = end + 1) {
            std::string line = c.output.substr(at, end - at + 1);
            if (line == "=\n")
                out.emplace_back();
            else
                out.back() += line;
        }
        out.pop_back();
        return out;
    }

    // Every entry with its lines, in posting order, as one line of text each.
    static std::string books() {
        std::string s;
        // Ordering by id gives posting order, not date order, so the tests also check the order in
        // which rows were posted.
        for (const auto& r : core::q("SELECT id FROM journal ORDER BY id")) s += describe(r[0].i64()) + "\n";
        return s;
    }
    // Renders an entry as date|memo|source, followed by each line as "code debit/credit" through
    // real_text. For example, "2026-01-15|Maize sales|Income|1000 500000.0/0.0|4010 0.0/500000.0".
    static std::string describe(std::int64_t id) {
        core::Row e = entry(id);
        std::string s = e["entry_date"].str() + "|" + e["memo"].str() + "|" + e["source"].str();
        for (const auto& [code, debit, credit, text] : lines(id))
            s += "|" + code + " " + core::real_text(debit) + "/" + core::real_text(credit);
        return s;
    }
};

using CsvExport = CsvBase;
using CsvRead = CsvBase;
using ImportAccounts = CsvBase;
using ImportTransactions = CsvBase;

// ---------------------------------------------------------------------------------------------------
// Export

TEST_F(CsvExport, WritesTheSpreadsheetDialectExactly) {
    // The return value is the path as text. A null Value writes an empty cell, reals keep their
    // ".0", and a cell with a comma, quote or newline is quoted with its quotes doubled. Each
    // record ends in CRLF, while a newline inside a cell stays a bare LF.
    fs::path p = dir() / "out.csv";
    EXPECT_EQ(
        core::export_csv(p, {"Account", "Amount"},
                         {{"Maize, white", 500000.0}, {Value(), 42}, {"say \"hi\"", 0.0}, {"a\nb", -2.5}}),
        p.string());
    EXPECT_EQ(read_file(p),
              "Account,Amount\r\n"
              "\"Maize, white\",500000.0\r\n"
              ",42\r\n"
              "\"say \"\"hi\"\"\",0.0\r\n"
              "\"a\nb\",-2.5\r\n");
}

TEST_F(CsvExport, PythonReadsBackEveryCellAsWritten) {
    struct Cell {
        Value value;
        std::string text;  // as it must read back
    } cells[] = {
        {"plain", "plain"},
        {"Maize, white", "Maize, white"},
        {"12\" pipe and \"quoted\"", "12\" pipe and \"quoted\""},
        {"two\r\nlines", "two\r\nlines"},
        {"line\nfeed", "line\nfeed"},
        {"carriage\rreturn", "carriage\rreturn"},
        {"  padded  ", "  padded  "},
        {"Ssebo Kato \xE2\x80\x94 \xC5\x8B \xF0\x9F\x8C\xBD",
         "Ssebo Kato \xE2\x80\x94 \xC5\x8B \xF0\x9F\x8C\xBD"},
        {"", ""},
        {Value(), ""},
        {"=1+2", "=1+2"},
        {42, "42"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {500000.0, "500000.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1234.5, "1234.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e16, "1e+16"},
        {9999999999999998.0, "9999999999999998.0"},
        {0.0001, "0.0001"},
        {1.5e-05, "1.5e-05"},
    };
    // Each value is written twice in a row, so every cell is checked both as the first cell of a
    // record and as the last.
    std::vector<std::vector<Value>> rows;
    std::vector<std::vector<std::string>> expected = {{"value", "again"}};
    for (const Cell& c : cells) {
        rows.push_back({c.value, c.value});
        expected.push_back({c.text, c.text});
    }
    // Rows of one cell, a lone empty one among them, and rows of other lengths.
    rows.push_back({""});
    expected.push_back({""});
    rows.push_back({Value()});
    expected.push_back({""});
    rows.push_back({"a", "b", "c", "d"});
    expected.push_back({"a", "b", "c", "d"});
    rows.push_back({",", ""});
    expected.push_back({",", ""});

    // With skip_empty off, the lone empty cell must come back from Python as a record of one empty
    // cell (an empty line in encode's form), not as an empty record ("-").
    fs::path p = core::export_csv(dir() / "cells.csv", {"value", "again"}, rows);
    EXPECT_EQ(python_reads({p}, false), std::vector<std::string>{encode(expected)});
    std::string bytes = read_file(p);
    // No byte-order mark is written, and the file ends with CRLF even after the last row.
    EXPECT_FALSE(bytes.starts_with("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.ends_with("\r\n"));
}

TEST_F(CsvExport, ReplacesAnEarlierFileWhole) {
    // The earlier file is 5,000 bytes long, far longer than the new output, so any leftover tail
    // would show. It is given permissions that export_csv must keep on the file that replaces it.
    fs::path p = write("report.csv", std::string(5000, 'x'));
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    core::export_csv(p, {"a"}, {{"b"}});
    EXPECT_EQ(read_file(p), "a\r\nb\r\n");
    EXPECT_EQ(fs::status(p).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // Through a link, the file it names is written and the link stays.
    fs::path link = dir() / "link.csv";
    fs::create_symlink(p, link);
    core::export_csv(link, {"c"}, {});
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(p), "c\r\n");

    // A device is written to, not replaced.
    EXPECT_EQ(core::export_csv("/dev/null", {"d"}, {{"e"}}), "/dev/null");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(CsvExport, AFailureSaysWhyAndLeavesNothingBehind) {
    fs::path folder = dir() / "folder.csv";
    fs::create_directory(folder);
    fs::path kept = write("kept.csv", "earlier\r\n");
    // The sorted names in the test's folder, so any temporary file left by a failed export would
    // show up as an extra name.
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir())) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    // The book file, or on a server what the program keeps in the test's folder.
    const std::vector<std::string> before = names();
    if (!core::on_server()) {
        // Off a server, the folder holds only the book file and the two entries made above.
        EXPECT_EQ(before, (std::vector<std::string>{"finance.db", "folder.csv", "kept.csv"}));
    }
    struct Case {
        fs::path path;
        std::string message;
    } cases[] = {
        {dir() / "missing" / "out.csv",
         "Cannot write \"" + (dir() / "missing" / "out.csv").string() + "\": No such file or directory"},
        {folder, "Cannot write \"" + folder.string() + "\": Is a directory"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of([&] { core::export_csv(c.path, {"a"}, {{"b"}}); }), c.message);

    // Nor does a journal export that fails.
    EXPECT_EQ(error_of([&] { core::export_journal_csv((dir() / "missing" / "j.csv").string()); }),
              "Cannot write \"" + (dir() / "missing" / "j.csv").string() + "\": No such file or directory");
    // After all the failures, no new name has appeared and the earlier file is untouched.
    EXPECT_EQ(names(), before);
    EXPECT_EQ(read_file(kept), "earlier\r\n");
}

TEST_F(CsvExport, JournalHasEveryLineOfTheEntriesThatCount) {
    auto cash = id_of("1000"), sales = id_of("4010"), rent = id_of("5200");
    // Posted out of date order; the lines carry their own descriptions, the export the entry's memo.
    core::post_journal("2026-02-01", "Rent, February",
                       {{rent, 350000.0, {}, "line text"}, {cash, {}, 350000.0, ""}}, "RCPT-7", "Manual");
    // The voided entry is left out of the export, as are any entries its voiding posted, since the
    // expected output shows only three entries.
    auto voided = core::record_income("2026-01-10", 99.0, sales, cash, "Typed twice");
    core::void_journal(voided);
    core::record_income("2026-01-15", 500000.0, sales, cash, "Maize sales");
    core::record_expense("2026-01-15", 1234.5, id_of("5300"), cash, "Fuel \"diesel\"");

    // Rows come in date order, so the rent that was posted first comes last, while entries of one
    // date keep their posting order. Each row carries the entry's memo, source and reference with
    // the account's code and name, never the line's own description ("line text" does not appear).
    fs::path p = core::export_journal_csv((dir() / "General_Journal.csv").string());
    EXPECT_EQ(read_file(p),
              "date,memo,source,ref,account_code,account,debit,credit\r\n"
              "2026-01-15,Maize sales,Income,,1000,Cash on Hand,500000.0,0.0\r\n"
              "2026-01-15,Maize sales,Income,,4010,Produce Sales,0.0,500000.0\r\n"
              "2026-01-15,\"Fuel \"\"diesel\"\"\",Expense,,5300,Transport & Fuel,1234.5,0.0\r\n"
              "2026-01-15,\"Fuel \"\"diesel\"\"\",Expense,,1000,Cash on Hand,0.0,1234.5\r\n"
              "2026-02-01,\"Rent, February\",Manual,RCPT-7,5200,Rent,350000.0,0.0\r\n"
              "2026-02-01,\"Rent, February\",Manual,RCPT-7,1000,Cash on Hand,0.0,350000.0\r\n");
}

// ---------------------------------------------------------------------------------------------------
// Reading

// The reader must see what Python's csv module sees, for what spreadsheets write and for the odd
// hand-made file.
TEST_F(CsvRead, ReadsWhatPythonsCsvModuleReads) {
    // The inputs cover LF, CR-only and CRLF ends, a byte-order mark, blank and whitespace-only
    // lines, quoted commas and doubled quotes, newlines inside quotes, stray quotes in unquoted
    // cells, records of uneven length, a NUL byte and multibyte text.
    const std::string inputs[] = {
        "a,b\r\n1,2\r\n",
        "a,b\n1,2",
        "a,b\r1,2\r",
        "\xEF\xBB\xBF"
        "a,b\r\n1,2\r\n",
        "a,b\n\n\n1,2\n\r\n",
        "\n\na,b\n1,2\n",
        "a,b\n   \n1,2\n",
        "a,b\n,,\n\"\"\n",
        "a,b\n\"x,y\",\"he said \"\"hi\"\"\"\n",
        "a,b\n\"line1\r\nline2\",z\n\"cr\ronly\",\"lf\nonly\"\n",
        "a\nab\"cd\",e\n12\" pipe,x\"\"y\n",
        "a\n \"q\" ,e\n",
        " a , b \n 1 , 2 \n\t3\t\n",
        "a,b\n1,2,3\n4\n",
        "a\n\"\"\"\"\n\"\"\n",
        "a\n\"x\"\r\n\r\n\"y\"",
        "a\nx\x00y,z\n",
        "name\nOkello \xE2\x80\x94 \xC5\x8B\xC3\xA9 \xF0\x9F\x8C\xBD\n\"\xC2\xA0nbsp\xC2\xA0\"\n",
    };
    std::vector<fs::path> files;
    std::vector<std::string> ours;
    // Each input goes into its own file, named in0.csv, in1.csv and so on. The callback copies
    // every record that _read_csv hands on.
    for (const std::string& input : inputs) {
        files.push_back(write(core::strf("in%zu.csv", files.size()), input));
        std::vector<std::vector<std::string>> records;
        core::_read_csv(files.back(), [&](std::vector<std::string>& cells) { records.push_back(cells); });
        ours.push_back(encode(records));
    }
    // Python drops records without cells here, matching the reader, which hands on no record for a
    // blank line.
    std::vector<std::string> theirs = python_reads(files, true);
    ASSERT_EQ(theirs.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], theirs[i]) << inputs[i];
}

TEST_F(CsvRead, RefusesWhatItCannotReadBeforeHandingOnARecord) {
    fs::path folder = dir() / "folder";
    fs::create_directory(folder);
    struct Case {
        std::string name, content, message;  // message: %s stands for the path
    } cases[] = {
        {"latin1.csv", "a\nok\nCaf\xE9\n",
         "Cannot read \"%s\": it is not UTF-8 text (line 3 has a byte that is not). "
         "Save it as CSV UTF-8 and import it again."},
        {"utf16.csv",
         std::string("\xFF\xFE"
                     "a\0\n\0",
                     6),
         "Cannot read \"%s\": it is not UTF-8 text (line 1 has a byte that is not). Save it as CSV UTF-8 and "
         "import "
         "it again."},
        {"overlong.csv", "a\r\nb\r\n\xC0\xAF\r\n",
         "Cannot read \"%s\": it is not UTF-8 text (line 3 has a byte that "
         "is not). Save it as CSV UTF-8 and import it again."},
        {"surrogate.csv", "a\r\r\xED\xA0\x80\r",
         "Cannot read \"%s\": it is not UTF-8 text (line 3 has a byte that "
         "is not). Save it as CSV UTF-8 and import it again."},
        {"cut.csv", "a\nb\xE2\x82",
         "Cannot read \"%s\": it is not UTF-8 text (line 2 has a byte that is not). Save "
         "it as CSV UTF-8 and import it again."},
        {"unclosed.csv", "a,b\n1,2\n3,\"Maize sales\n4,5\n6,7\n",
         "Cannot read \"%s\": the quoted cell that starts on line 3 is never closed."},
        {"after-quote.csv", "a,b\n1,2\n3,\"Maize\" from Gulu\n4,\"5\"\n",
         "Cannot read \"%s\": on line 3 a quoted cell goes on after its closing quote. Put the whole cell in "
         "quotes, with every quote inside it doubled, and import the file again."},
    };
    // records must stay 0 for every case, so even the records before the bad byte or bad quote are
    // never handed on. The whole file is checked first.
    for (const Case& c : cases) {
        fs::path p = write(c.name, c.content);
        int records = 0;
        std::string message = error_of([&] { core::_read_csv(p.string(), [&](auto&) { ++records; }); });
        // strf puts the file's path where the message has %s.
        EXPECT_EQ(message, core::strf(c.message.c_str(), p.c_str())) << c.name;
        EXPECT_EQ(records, 0) << c.name;
    }
    // A missing file is reported as "Cannot open", while a directory opens and then fails as
    // "Cannot read".
    std::string missing = (dir() / "nope.csv").string();
    EXPECT_EQ(error_of([&] { core::_read_csv(missing, [](auto&) {}); }),
              "Cannot open \"" + missing + "\": No such file or directory");
    EXPECT_EQ(error_of([&] { core::_read_csv(folder.string(), [](auto&) {}); }),
              "Cannot read \"" + folder.string() + "\": Is a directory");
}

// A 50 MB file is refused by its size; a device that never ends is refused once the limit is passed (the
// test would hang if it were read to its end).
TEST_F(CsvRead, RefusesAFileOverTheLimit) {
    fs::path big = dir() / "big.csv";
    {
        std::ofstream out(big, std::ios::binary);
        out << HISTORY_HEADER;
    }
    // resize_file pads the header with zero bytes up to 50 MiB, so the file is refused by its size
    // without being read.
    fs::resize_file(big, 50u * 1024 * 1024);
    // /dev/zero never ends, so only a check on the bytes read so far can refuse it. Both import
    // functions share the 20 MB limit.
    for (const std::string& path : {big.string(), std::string("/dev/zero")}) {
        EXPECT_EQ(error_of([&] { core::import_transactions_csv(path); }),
                  "The file \"" + path + "\" is too large to import: the limit is 20 MB.");
        EXPECT_EQ(error_of([&] { core::import_bank_statement(id_of("1010"), path); }),
                  "The file \"" + path + "\" is too large to import: the limit is 20 MB.");
    }
    EXPECT_EQ(count("journal"), 0);
}

TEST_F(CsvRead, CellsAreTrimmedOfEveryKindOfBlank) {
    // The header has "a" twice and a name with a space, to test which column a name finds.
    core::CsvColumns cols({"a", "b", "a", "c d"});
    struct Case {
        std::string raw, trimmed;
    } cases[] = {
        {"  x  ", "x"},
        {"\t\r\n x \v\f", "x"},
        {"\xC2\xA0"
         "500\xC2\xA0",
         "500"},  // no-break space
        {"\xE2\x80\xAF"
         "1 000\xE3\x80\x80",
         "1 000"},                           // narrow no-break and ideographic space
        {"\xC2\x85x\xE2\x80\xA8", "x"},      // next line, line separator
        {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},  // a byte-order mark is not a blank
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"\xC2\xA0", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(core::_trim_cell(c.raw), c.trimmed) << hex(c.raw);

    // The later of two columns of one name; a short record or a missing column reads as empty.
    EXPECT_EQ(cols.cell({"1", "2", " 3 ", "4"}, "a"), "3");
    EXPECT_EQ(cols.cell({"1", "2"}, "a"), "");
    EXPECT_EQ(cols.cell({"1", "2", "3", "4"}, "c d"), "4");
    // Names are matched exactly, with no folding of case and no trimming, so "A" and "b " find
    // nothing.
    EXPECT_EQ(cols.cell({"1", "2", "3", "4"}, "A"), "");
    EXPECT_FALSE(cols.find("b ").has_value());
}

// ---------------------------------------------------------------------------------------------------
// Chart of accounts

TEST_F(ImportAccounts, AddsNewAccountsAndLeavesTheRestAlone) {
    // The columns are in another order, with an extra notes column and a byte-order mark. The last
    // record has only four cells, so its missing notes cell reads as empty.
    fs::path p = write("accounts.csv",
                       "\xEF\xBB\xBF"
                       "subtype,type,name,code,notes\r\n"
                       "Current Asset,asset,Stanbic Gulu,1030,x\r\n"    // added as Asset
                       ",INCOME, Sunflower Sales , 4030 ,\r\n"          // trimmed, empty subtype
                       "Current Asset,Assets,Wrong type,1040,\r\n"      // not a type
                       "Equity,Equity,Owner's Capital again,3000,\r\n"  // code taken: unchanged
                       "Other,Expense,,5950,\r\n"                       // no name
                       "Other,Expense,No code,,\r\n"                    // no code
                       "\r\n"
                       "Other,expense,Seed Treatment,5950,\r\n"  // added
                       "Other,Liability,Second 5950,5950,\r\n"   // taken earlier in the file
                       "Long-term Liability,liability,\"Tractor Loan, Centenary\",2510\r\n");
    // Four accounts are added: 1030, 4030, 5950 and 2510. The type is matched without regard to
    // case and stored capitalised, while "Assets" matches no type. Code 3000 already exists and
    // keeps its name. The first 5950 row has no name, so "Seed Treatment" takes the code, and
    // "Second 5950" is then refused as taken.
    EXPECT_EQ(core::import_accounts_csv(p), 4);

    struct Expect {
        const char *code, *name, *type, *subtype;
    } expected[] = {
        {"1030", "Stanbic Gulu", "Asset", "Current Asset"},
        {"4030", "Sunflower Sales", "Income", ""},
        {"5950", "Seed Treatment", "Expense", "Other"},
        {"2510", "Tractor Loan, Centenary", "Liability", "Long-term Liability"},
        {"3000", "Owner's Capital", "Equity", "Equity"},
    };
    for (const Expect& e : expected) {
        auto a = core::account_by_code(e.code);
        ASSERT_TRUE(a) << e.code;
        EXPECT_EQ(a->name, e.name);
        EXPECT_EQ(a->type, e.type);
        EXPECT_EQ(a->subtype.value_or(""), e.subtype);
        // Imported accounts are never cash accounts and always active.
        EXPECT_EQ(a->is_cash, 0);
        EXPECT_EQ(a->active, 1);
    }
    EXPECT_FALSE(core::account_by_code("1040"));

    // Without a subtype column the subtype is empty; a header alone adds nothing.
    EXPECT_EQ(core::import_accounts_csv(write("b.csv", "code,name,type\n6000,Tithe,expense\n")), 1);
    // value_or("(none)") tells a null subtype from an empty one, and here the subtype is stored as
    // an empty string.
    EXPECT_EQ(core::account_by_code("6000")->subtype.value_or("(none)"), "");
    EXPECT_EQ(core::import_accounts_csv(write("c.csv", "code,name,type\r\n")), 0);
    // An empty file adds nothing and is not an error.
    EXPECT_EQ(core::import_accounts_csv(write("d.csv", "")), 0);
}

TEST_F(ImportAccounts, AFailurePartWayAddsNothing) {
    // A trigger refuses the insert of account 9003, the third of five rows.
    testsupport::refuse("refuse_9003", "BEFORE INSERT ON accounts", "NEW.code = '9003'", "account 9003 refused");
    std::string rows = "code,name,type\n";
    for (int code = 9001; code <= 9005; ++code) rows += core::strf("%d,Account %d,Expense\n", code, code);
    EXPECT_EQ(error_of([&] { core::import_accounts_csv(write("a.csv", rows)); }), "account 9003 refused");
    // restart() reads what was committed. Not even 9001 and 9002, which came before the failure,
    // are there, so the import runs as one transaction.
    restart();
    for (const char* code : {"9001", "9002", "9003", "9004", "9005"})
        EXPECT_FALSE(core::account_by_code(code)) << code;
}

// ---------------------------------------------------------------------------------------------------
// Transaction history

TEST_F(ImportTransactions, PostsGoodRecordsAndReportsTheRest) {
    struct Case {
        std::string record;
        const char* posted;  // the entry it posts, or nullptr when the row is skipped
    } cases[] = {
        {"2026-01-15,income,500000,4010,1000,Maize sales",
         "2026-01-15|Maize sales|Income|1000 500000.0/0.0|4010 0.0/500000.0"},
        {"2026-01-16,income,\"1,250,000\",4010,1010,Beans",
         "2026-01-16|Beans|Income|1010 1250000.0/0.0|4010 0.0/1250000.0"},
        {"2026-01-17,Income,750.5,4020,,Milling fees",
         "2026-01-17|Milling fees|Income|1000 750.5/0.0|4020 0.0/750.5"},
        {"2026-01-18,  EXPENSE  ,120000,5300,1020,Fuel to Gulu",
         "2026-01-18|Fuel to Gulu|Expense|5300 120000.0/0.0|1020 0.0/120000.0"},
        {"2026-01-19,expense,45000,5200,1000,",
         "2026-01-19|Expense|Expense|5200 45000.0/0.0|1000 0.0/45000.0"},
        {" 2026-01-20 , income , 1000 , 4010 , 1000 ,  padded  ",
         "2026-01-20|padded|Income|1000 1000.0/0.0|4010 0.0/1000.0"},
        {"2026-01-21,income,\"2,000\",4010,1000,\"Sold 2 bags, \"\"grade A\"\"\nto Okello\"",
         "2026-01-21|Sold 2 bags, \"grade A\"\nto Okello|Income|1000 2000.0/0.0|4010 0.0/2000.0"},
        {"2026-01-22,income,300,5200,1010,any account in either column",
         "2026-01-22|any account in either column|Income|1010 300.0/0.0|5200 0.0/300.0"},
        {"2026-01-22,income,1e3,4010,1000,exponent",
         "2026-01-22|exponent|Income|1000 1000.0/0.0|4010 0.0/1000.0"},
        {"2026-01-22,income,\xC2\xA0"
         "500\xC2\xA0,4010,1000,no-break spaces",
         "2026-01-22|no-break spaces|Income|1000 500.0/0.0|4010 0.0/500.0"},
        {"2026-01-23,income,abc,4010,1000,letters", nullptr},
        {"2026-01-23,income,,4010,1000,empty amount", nullptr},
        {"2026-01-23,income,0,4010,1000,zero", nullptr},
        {"2026-01-23,income,-500,4010,1000,negative", nullptr},
        {"2026-01-23,income,inf,4010,1000,infinite", nullptr},
        {"2026-01-23,income,1e400,4010,1000,too large for a number", nullptr},
        {"2026-01-23,income,0.001,4010,1000,rounds to no amount", nullptr},
        {"2026-01-23,transfer,500,4010,1000,not a kind", nullptr},
        {"2026-01-23,,500,4010,1000,no kind", nullptr},
        {"2026-01-23,income,500,9999,1000,unknown account", nullptr},
        {"2026-01-23,income,500,4010,9999,unknown cash account", nullptr},
        {"2026-01-23,income,500,,1000,no account", nullptr},
        {"15/01/2026,income,500,4010,1000,not an ISO date", nullptr},
        {"2026-02-30,income,500,4010,1000,no such day", nullptr},
        {",income,500,4010,1000,no date", nullptr},
        {"2026-01-23,income", nullptr},
        {",,,,,", nullptr},
        {"2026-01-24,expense,10,5900,1000,last row, cut short by a comma",
         "2026-01-24|last row|Expense|5900 10.0/0.0|1000 0.0/10.0"},
    };
    std::string rows;
    std::vector<int> skipped;
    std::string expected;
    // Each record's row number is its index plus 2, because the header is record 1.
    for (size_t i = 0; i < std::size(cases); ++i) {
        rows += cases[i].record + "\r\n";
        if (cases[i].posted)
            expected += std::string(cases[i].posted) + "\n";
        else
            skipped.push_back(static_cast<int>(i) + 2);
    }
    // The import returns how many entries it posted and the row numbers of the records it skipped,
    // in file order.
    auto [posted, skipped_rows] = core::import_transactions_csv(history(rows));
    EXPECT_EQ(skipped_rows, skipped);
    EXPECT_EQ(posted, static_cast<int>(std::size(cases) - skipped.size()));
    EXPECT_EQ(books(), expected);
    // No creating user, no contact, the base currency.
    for (const auto& r : core::q("SELECT created_by, contact_id, currency, fx_rate FROM journal")) {
        EXPECT_EQ(r[0].str(), "");
        EXPECT_TRUE(r[1].is_null());
        EXPECT_EQ(r[2].str(), "UGX");
        EXPECT_EQ(r[3].num(), 1.0);
    }
}

TEST_F(ImportTransactions, RowNumbersCountRecordsNotLines) {
    // Tracing the rows: row 2 posts. The empty line is not a record. Row 3 has "x" as its amount
    // and is skipped. Row 4 spans two lines yet counts once, and it posts. The two empty lines are
    // not records. Row 5 has no amount and is skipped. The spaces make row 6, which is skipped.
    // Row 7 posts. That gives 3 posted and rows 3, 5 and 6 skipped.
    auto [posted, skipped] =
        core::import_transactions_csv(history("2026-01-15,income,500,4010,1000,row 2\r\n"
                                              "\r\n"
                                              "2026-01-15,income,x,4010,1000,row 3 after a blank line\r\n"
                                              "2026-01-15,income,500,4010,1000,\"row 4\r\non two lines\"\r\n"
                                              "\r\n\r\n"
                                              "2026-01-15,income,,4010,1000,row 5\r\n"
                                              "   \r\n"
                                              "2026-01-15,income,500,4010,1000,row 7\r\n"));
    EXPECT_EQ(posted, 3);
    EXPECT_EQ(skipped, (std::vector<int>{3, 5, 6}));  // a line of blanks is a record, unlike an empty one
}

TEST_F(ImportTransactions, ColumnsAreFoundByTheirExactNames) {
    const std::string record = "2026-01-15,income,500,4010,1010,Maize\r\n";
    struct Case {
        std::string file;
        int posted;
        // Columns may come in any order, and unknown ones are ignored. Without cash_code the money
        // goes to 1000. "Date", " date" or a missing amount column means no row can be read, so
        // its one record is skipped. With two amount columns, the later one is used and the "x" in
        // the earlier one is ignored.
        const char* cash;  // the account the money went to, when posted
    } cases[] = {
        {"memo,cash_code,account_code,amount,kind,date,extra\r\nMaize,1010,4010,500,income,2026-01-15,x\r\n",
         1, "1010"},
        {"date,kind,amount,account_code,memo\r\n2026-01-15,income,500,4010,Maize\r\n", 1, "1000"},
        {"Date,kind,amount,account_code,cash_code,memo\r\n" + record, 0, nullptr},
        {" date,kind,amount,account_code,cash_code,memo\r\n" + record, 0, nullptr},
        {"date,kind,account_code,cash_code,memo\r\n2026-01-15,income,4010,1010,Maize\r\n", 0, nullptr},
        {"date,kind,amount,account_code,cash_code,memo,amount\r\n2026-01-15,income,x,4010,1010,Maize,500\r\n",
         1, "1010"},
    };
    for (const Case& c : cases) {
        // The lines are deleted before their entries, so no line is left pointing at a deleted
        // entry. books() then shows only this case's posting.
        core::ex("DELETE FROM journal_lines");
        core::ex("DELETE FROM journal");
        auto [posted, skipped] = core::import_transactions_csv(write("h.csv", c.file));
        EXPECT_EQ(posted, c.posted) << c.file;
        EXPECT_EQ(skipped.size(), c.posted ? 0u : 1u) << c.file;
        if (c.cash) {
            EXPECT_EQ(books(), core::strf("2026-01-15|Maize|Income|%s 500.0/0.0|4010 0.0/500.0\n", c.cash))
                << c.file;
        }
    }
}

// What a spreadsheet writes, however it ends its lines or quotes its cells, posts the same books.
TEST_F(ImportTransactions, SpreadsheetVariantsOfOneFileReadTheSame) {
    // The fourth record's amount is "x", so every variant must post three entries and skip row 4.
    const std::vector<std::vector<std::string>> records = {
        {"date", "kind", "amount", "account_code", "cash_code", "memo"},
        {"2026-01-15", "income", "1,500,000", "4010", "1010", "Maize, 30 bags"},
        {"2026-01-16", "expense", "85000", "5300", "1000", "Lorry to \"Lira\" market"},
        {"2026-01-17", "income", "x", "4010", "1000", "bad amount"},
        {"2026-01-18", "expense", "12500.75", "5700", "1010", "Bank charges\nJanuary"},
    };
    // Builds the file with the given line end, quoting a cell when quote_all is set or when it
    // holds a comma, quote or LF, with every quote doubled.
    auto csv = [&](const std::string& eol, bool quote_all) {
        std::string out;
        for (const auto& r : records) {
            for (size_t i = 0; i < r.size(); ++i) {
                std::string cell = r[i], doubled;
                for (char ch : cell) doubled += ch == '"' ? std::string("\"\"") : std::string(1, ch);
                bool quote = quote_all || cell.find_first_of(",\"\n") != std::string::npos;
                if (i) out += ',';
                if (quote) {
                    out += '"';
                    out += doubled;
                    out += '"';
                } else {
                    out += cell;
                }
            }
            out += eol;
        }
        return out;
    };
    const std::string variants[] = {
        csv("\r\n", false),
        "\xEF\xBB\xBF" + csv("\r\n", false),
        csv("\n", false),
        csv("\r", false),
        csv("\r\n", true),
        "\xEF\xBB\xBF" + csv("\n", true),
        csv("\r\n", false).substr(0, csv("\r\n", false).size() - 2),  // no line end after the last row
    };
    std::string first;
    for (const std::string& v : variants) {
        core::ex("DELETE FROM journal_lines");
        core::ex("DELETE FROM journal");
        auto [posted, skipped] = core::import_transactions_csv(write("v.csv", v));
        EXPECT_EQ(posted, 3) << v;
        EXPECT_EQ(skipped, (std::vector<int>{4})) << v;
        // The first variant's books are the reference that every later variant must match.
        if (first.empty()) first = books();
        EXPECT_EQ(books(), first) << v;
    }
    // The comma and the newline inside cells survive into the memos.
    EXPECT_NE(first.find("Maize, 30 bags"), std::string::npos);
    EXPECT_NE(first.find("Bank charges\nJanuary"), std::string::npos);
}

TEST_F(ImportTransactions, FilesWithNothingToPostOrThatCannotBeReadPostNothing) {
    struct Case {
        std::string content;
        const char* message;  // nullptr: read, with nothing posted or skipped
    } cases[] = {
        {"", nullptr},
        {"\xEF\xBB\xBF", nullptr},
        {HISTORY_HEADER, nullptr},
        {std::string(HISTORY_HEADER) + "\r\n\r\n", nullptr},
        // Good records before the bad byte are not posted: the whole file is checked first, so that a
        // second import of the mended file cannot post them twice.
        {std::string(HISTORY_HEADER) + "2026-01-15,income,500,4010,1000,Maize\r\n"
                                       "2026-01-16,income,500,4010,1000,Caf\xE9\r\n",
         "it is not UTF-8 text (line 3 has a byte that is not)"},
        {std::string(HISTORY_HEADER) + "2026-01-15,income,500,4010,1000,Maize\r\n"
                                       "2026-01-16,income,500,4010,1000,\"Beans\r\n"
                                       "2026-01-17,income,500,4010,1000,Sorghum\r\n",
         "the quoted cell that starts on line 3 is never closed"},
    };
    for (const Case& c : cases) {
        fs::path p = write("h.csv", c.content);
        if (!c.message) {
            auto [posted, skipped] = core::import_transactions_csv(p);
            EXPECT_EQ(posted, 0) << c.content;
            EXPECT_TRUE(skipped.empty()) << c.content;
        } else {
            // The message is found as a substring, because the full message also names the file's
            // path.
            EXPECT_NE(error_of([&] { core::import_transactions_csv(p); }).find(c.message), std::string::npos);
        }
    }
    // Across every case, including the two good records ahead of each error, nothing was posted.
    EXPECT_EQ(count("journal"), 0);
    std::string missing = (dir() / "gone.csv").string();
    EXPECT_EQ(error_of([&] { core::import_transactions_csv(missing); }),
              "Cannot open \"" + missing + "\": No such file or directory");
}

// A failing posting is undone alone: no entry is left without its lines, and every other row is posted,
// the rows before it included.
TEST_F(ImportTransactions, AFailingPostingIsSkippedAndTheOthersStay) {
    // The rows whose memo is "lines refused" have their lines refused by this trigger after their
    // entry is written. The test checks that the entry is undone with them.
    testsupport::refuse("half_written", "BEFORE INSERT ON journal_lines", "NEW.description = 'lines refused'",
                        "refused");
    // There are 1,300 rows, failing at rows 7, 12, 640 and 1100, with dates cycling over 1 to 28
    // January and each amount different.
    const int n = 1300;
    std::map<int, std::string> failing = {
        {7, "lines refused"}, {12, "lines refused"}, {640, "lines refused"}, {1100, "lines refused"}};
    std::string rows;
    std::vector<int> expected_skipped;
    for (int i = 0; i < n; ++i) {
        int row = i + 2;
        std::string memo = failing.count(row) ? failing[row] : core::strf("row %d", row);
        rows += core::strf("2026-01-%02d,income,%d,4010,1000,%s\r\n", 1 + i % 28, 1000 + i, memo.c_str());
        if (failing.count(row)) expected_skipped.push_back(row);
    }
    auto [posted, skipped] = core::import_transactions_csv(history(rows));
    EXPECT_EQ(skipped, expected_skipped);
    EXPECT_EQ(posted, n - 4);

    restart();  // what was committed
    EXPECT_EQ(count("journal"), n - 4);
    // Exactly two lines for each entry, so no entry is left without its lines.
    EXPECT_EQ(count("journal_lines"), 2 * (n - 4));
    // As many distinct memos as posted entries, so no row was posted twice.
    std::int64_t memos =
        (*core::q1("SELECT count(DISTINCT memo) FROM journal WHERE memo LIKE 'row %'"))[0].i64();
    EXPECT_EQ(memos, n - 4);
    EXPECT_FALSE(core::q1("SELECT 1 FROM journal WHERE memo = 'lines refused'"));
}

// The default file system of SQLite, counting the statement journals that it writes to temporary files,
// for as long as it lives; the book is opened anew through it, and closed when it goes.
class CountingFiles {
  public:
    // Copies SQLite's default file system and gives the copy its own name and its own xOpen. That
    // xOpen counts each open flagged SQLITE_OPEN_SUBJOURNAL, which is a statement journal, and
    // passes every open on to the real one. The lambda captures nothing, so it reaches the object
    // through the static self.
    CountingFiles() : real_(sqlite3_vfs_find(nullptr)) {
        vfs_ = *real_;
        vfs_.zName = "counting";
        vfs_.xOpen = [](sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out) {
            if (flags & SQLITE_OPEN_SUBJOURNAL) ++statement_journals;
            return self->real_->xOpen(self->real_, name, file, flags, out);
        };
        // self is set before the copy is registered, so the first open through it already finds
        // this object.
        self = this;
        statement_journals = 0;
        // The book is closed and the copy is registered as the default (the 1), and only then is
        // the book reconnected, so every file of the book is opened through the counter.
        core::close_db();
        sqlite3_vfs_register(&vfs_, 1);
        core::connect();
    }
    ~CountingFiles() {
        // Closes the book before unregistering, so no open connection still uses this file system
        // once it is gone.
        core::close_db();
        sqlite3_vfs_unregister(&vfs_);
        self = nullptr;
    }
    // Copying is refused because self and the registered vfs_ belong to one object at one address.
    CountingFiles(const CountingFiles&) = delete;
    CountingFiles& operator=(const CountingFiles&) = delete;
    static inline int statement_journals = 0;

  private:
    static inline CountingFiles* self = nullptr;
    sqlite3_vfs* real_;
    sqlite3_vfs vfs_{};
};

// The rows posted, and only they, are found by their words, and the import costs no more than its rows:
// each row's savepoint stays in memory, and the words go into the search index at once at the end rather
// than a row at a time (which writes the index out at every savepoint).
TEST_F(ImportTransactions, TheRowsWordsAreIndexedTogetherAndNothingSpillsToDisk) {
    SKIP_ON_SERVER("a server searches the entries themselves, through its own storage");
    CountingFiles files;
    testsupport::refuse("half_written", "BEFORE INSERT ON journal_lines", "NEW.description = 'lines refused'",
                        "refused");
    std::string rows;
    // Rows with i % 100 == 50 (50, 150, and so on up to 550) fail, six of them, which leaves 594
    // posted.
    for (int i = 0; i < 600; ++i)
        rows += core::strf("2026-01-%02d,income,%d,4010,1000,%s\r\n", 1 + i % 28, 1000 + i,
                           i % 100 == 50 ? "lines refused" : core::strf("sorghum lot %d", i).c_str());
    EXPECT_EQ(core::import_transactions_csv(history(rows)).first, 594);
    // No statement journal was opened during the import, so no savepoint spilled to a temporary
    // file.
    EXPECT_EQ(CountingFiles::statement_journals, 0);

    // Every entry's words and nothing else: the refused rows' entries were undone with their savepoints.
    EXPECT_EQ(count("journal_text"), 594);
    // Each row of the search index has the same memo and reference as its entry.
    EXPECT_FALSE(core::q1("SELECT 1 FROM journal JOIN journal_text t ON t.rowid = journal.id "
                          "WHERE t.memo IS NOT journal.memo OR t.reference IS NOT journal.reference"));
    core::JournalFilter lot;
    // The words are matched with the last one taken as a prefix, so "43" finds lots 43 and 430 to
    // 439 but not 143.
    lot.text = "sorghum lot 43";
    std::vector<std::string> found;
    for (const auto& j : core::find_journals(lot, 0, 50)) found.push_back(j.memo.value_or(""));
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected = {"sorghum lot 43"};
    for (int i = 430; i < 440; ++i) expected.push_back(core::strf("sorghum lot %d", i));
    EXPECT_EQ(found, expected);
    // Written out once: one segment of the index (a segment's pages are numbered from its id, 37 bits up).
    auto segments = core::q1("SELECT count(DISTINCT rowid >> 37) FROM journal_text_data WHERE rowid >> 37 > 0");
    EXPECT_EQ((*segments)[0].i64(), 1);
}

// An import is all or nothing: when the database gives up the whole transaction part-way (as it does
// on a full disk), no row is posted, so that importing the file again posts each row once.
TEST_F(ImportTransactions, ADatabaseFailurePartWayPostsNothing) {
    SKIP_ON_SERVER("no trigger can end the transaction it runs in, as SQLite's RAISE(ROLLBACK) does");
    // RAISE(ROLLBACK) ends the whole transaction. It fires at row 902 (i == 900), long after the
    // first rows were posted.
    core::ex(
        "CREATE TRIGGER cancelled BEFORE INSERT ON journal WHEN NEW.memo = 'transaction cancelled' "
        "BEGIN SELECT RAISE(ROLLBACK, 'cancelled'); END");
    std::string rows;
    for (int i = 0; i < 1200; ++i)
        rows += core::strf("2026-01-15,income,500,4010,1000,%s\r\n",
                           i == 900 ? "transaction cancelled" : "Maize");
    fs::path p = history(rows);
    // The import reports the cancellation in words a user can act on.
    EXPECT_EQ(error_of([&] { core::import_transactions_csv(p); }),
              "The change was not saved: the database cancelled it. Please try again.");
    restart();  // the failure was of the moment: the trigger goes with it
    EXPECT_EQ(count("journal"), 0);

    // After the restart drops the trigger, the same file posts every row once.
    EXPECT_EQ(core::import_transactions_csv(p).first, 1200);
    EXPECT_EQ(count("journal"), 1200);
}

// Inside a scope that the caller opened, the import is part of the caller's work and goes with it.
TEST_F(ImportTransactions, JoinsTheCallersScope) {
    std::string rows;
    for (int i = 0; i < 1200; ++i) rows += "2026-01-15,income,500,4010,1000,Maize\r\n";
    fs::path p = history(rows);
    // tx runs the lambda inside a transaction. The import posts its 1,200 rows inside it, and the
    // throw that follows undoes the caller's work, the import included.
    EXPECT_EQ(error_of([&] {
                  core::tx([&] {
                      EXPECT_EQ(core::import_transactions_csv(p).first, 1200);
                      throw core::Error("changed my mind");
                  });
              }),
              "changed my mind");
    // After the restart, nothing from the import was committed.
    restart();
    EXPECT_EQ(count("journal"), 0);
}

}  // namespace
