// The shared document frame: text clean-up, the branded header and footer, the label and amount line,
// section headings, file names in the temporary folder and handing files to the viewer.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include "core/core.h"
#include "pdfs/pdfs.h"
#include "tests/pdfs/pdf_check.h"

namespace {

using pdfs::Align;
using pdfs::Op;

// Fixture with no members of its own; it gives the frame tests dir(), files() and the set-up and
// tear-down of pdfcheck::PdfTest.
class FrameTest : public pdfcheck::PdfTest {};

// Keeps only the text cells drawn on one page, in drawing order, so a test can index the header's
// lines as cells[0], cells[1] and so on without rules or other pages' cells shifting the indexes.
std::vector<Op> cells_on(const std::vector<Op>& ops, int page) {
    std::vector<Op> out;
    for (const auto& op : ops)
        if (op.kind == Op::Kind::Cell && op.page == page) out.push_back(op);
    return out;
}

// Each case pairs an input with what _san must return: typographic punctuation maps to ASCII
// look-alikes, Latin-1 letters pass through unchanged, and anything else, malformed UTF-8
// included, becomes '?', one per character or per byte that cannot be decoded.
TEST(San, ReplacesWhatTheStandardFontCannotShow) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"Kato\u2019s \u2018farm\u2019", "Kato's 'farm'"},
        {"\u201CBest\u201D maize", "\"Best\" maize"},
        {"2026\u20132027 \u2014 plan", "2026-2027 - plan"},
        {"to be continued\u2026", "to be continued..."},
        {"3 \u00D7 50 kg", "3 x 50 kg"},
        {"Mbale \u2192 Kampala", "Mbale -> Kampala"},
        {"\u2713 Balanced", "[ok] Balanced"},
        {"debits \u2260 credits", "debits != credits"},
        {"A \u00B7 B", "A - B"},
        {"Caf\u00E9 Cr\u00E8me \u00F1 \u00FC \u00FF \u00C9 \u00A9 \u00BD", "Caf\u00E9 Cr\u00E8me \u00F1 \u00FC \u00FF \u00C9 \u00A9 \u00BD"},
        {"memo \U0001F600 done", "memo ? done"},
        {"\u2714\uFE0F ok", "?? ok"},         // an emoji with its variation selector: two characters
        {"\u2265 1.5 \u2212 2", "? 1.5 ? 2"},  // the ratio notes' symbols
        {"\u20AC 5", "? 5"},                   // the euro sign lies outside Latin-1
        {"bad \xff byte", "bad ? byte"},
        {"\xc3\xa9\xc3", "\u00E9?"},  // a sequence cut short
        {"\xc0\xaf", "??"},           // an overlong slash is not a slash
        {"", ""},
        {"Plain ASCII 123 & <>", "Plain ASCII 123 & <>"},
    };
    // Streaming c.in makes a failure name the input that produced it.
    for (const auto& c : cases) EXPECT_EQ(pdfs::_san(c.in), c.out) << c.in;
}

TEST(Upper, StaysWithinLatin1) {
    EXPECT_EQ(pdfs::_upper("Cash in"), "CASH IN");
    EXPECT_EQ(pdfs::_upper("caf\u00E9 \u00E0 \u00FE"), "CAF\u00C9 \u00C0 \u00DE");
    // The sharp s has no single Latin-1 capital, so it expands to two letters, SS, and the result
    // grows by one character.
    EXPECT_EQ(pdfs::_upper("stra\u00DFe"), "STRASSE");
    EXPECT_EQ(pdfs::_upper("\u00FF \u00B5 \u00F7 1"), "\u00FF \u00B5 \u00F7 1");  // capitals outside Latin-1
}

// _m puts commas between thousands and shows no currency: whole values print without decimals,
// fractional values with two, and 0.001 rounds away to a plain 0 rather than 0.00.
TEST(Money, WithoutTheCurrencyCode) {
    EXPECT_EQ(pdfs::_m(1234567), "1,234,567");
    EXPECT_EQ(pdfs::_m(-5000), "-5,000");
    EXPECT_EQ(pdfs::_m(1234.5), "1,234.50");
    EXPECT_EQ(pdfs::_m(0.001), "0");
}

TEST(Available, PdfOutputWorksHere) {
    EXPECT_TRUE(pdfs::available());
}

// Each name is checked twice: _file_name on its own, then _out, which must write exactly that name
// directly inside dir(). Slashes, backslashes, control and reserved characters become '_', each
// '..' pair becomes '_.', and a name that is '.' or empty becomes '_', so no result can name a
// parent folder or leave dir().
TEST_F(FrameTest, FileNamesStayOneNameInTheTemporaryFolder) {
    struct Case {
        std::string name, file;
    };
    const Case cases[] = {
        {"Income_Statement.pdf", "Income_Statement.pdf"},
        {"Invoice_INV/0007.pdf", "Invoice_INV_0007.pdf"},
        {"Invoice_../../etc/passwd.pdf", "Invoice__.__._etc_passwd.pdf"},
        {"Invoice_..pdf", "Invoice__.pdf"},
        {"..", "_."},
        {".", "_"},
        {"", "_"},
        {"/abs/path.pdf", "_abs_path.pdf"},
        {"a\\b:c*d?e\"f<g>h|i.pdf", "a_b_c_d_e_f_g_h_i.pdf"},
        {"tab\tnew\nline.pdf", "tab_new_line.pdf"},
        {"Caf\u00E9 Re\u00E7u.pdf", "Caf\u00E9 Re\u00E7u.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pdfs::_file_name(c.name), c.file);
        auto before = files();
        pdfs::Doc pdf;
        pdfs::_setup(pdf, "T", "");
        std::filesystem::path path = pdfs::_out(pdf, c.name);
        EXPECT_EQ(path.parent_path(), dir());
        EXPECT_EQ(path.filename().string(), c.file);
        EXPECT_TRUE(std::filesystem::is_regular_file(path));
        auto after = files();
        // The bool adds 1 only when c.file was not already listed, so _out must create exactly one
        // new file or replace an existing one, and leave nothing else behind.
        EXPECT_EQ(after.size(), before.size() + (std::find(before.begin(), before.end(), c.file) == before.end()));
        // Removing the file keeps each case's count independent of the cases before it.
        std::filesystem::remove(path);
    }
}

// Two documents written under one name must leave a single file holding only the second title, so
// _out replaces the file rather than appending or picking a new name.
TEST_F(FrameTest, WritingTheSameNameAgainReplacesTheFile) {
    for (const char* title : {"First print", "Second print"}) {
        pdfs::Doc pdf;
        pdfs::_setup(pdf, title, "");
        pdfs::_out(pdf, "Same.pdf");
    }
    EXPECT_EQ(files(), std::vector<std::string>{"Same.pdf"});
    std::string text = pdfcheck::text(dir() / "Same.pdf");
    EXPECT_NE(text.find("Second print"), std::string::npos);
    EXPECT_EQ(text.find("First print"), std::string::npos);
}

TEST_F(FrameTest, AFailedWritePropagates) {
    // A directory occupying the target name makes the write fail, and _out must raise core::Error
    // for it rather than return a path.
    std::filesystem::create_directory(dir() / "Blocked.pdf");
    pdfs::Doc pdf;
    pdfs::_setup(pdf, "T", "");
    EXPECT_THROW(pdfs::_out(pdf, "Blocked.pdf"), core::Error);
}

// The desktop points the output at a folder that outlives a reboot; it is made when first written into,
// for its owner alone, and the files stay readable by their owner only.
TEST_F(FrameTest, TheOutputFolderIsMadeWhenSetAndTheTemporaryFolderIsTheDefault) {
    // Neither Documents nor the folder inside it exists yet, so _out must create the whole chain
    // on its first write.
    const std::filesystem::path folder = dir() / "Documents" / "Tavelo Finance";
    pdfs::set_output_folder(folder.string());
    EXPECT_EQ(pdfs::output_folder(), folder.string());
    pdfs::Doc pdf;
    pdfs::_setup(pdf, "T", "");
    const std::filesystem::path path = pdfs::_out(pdf, "Kept.pdf");
    // Resetting before the checks restores the default for later tests even when an expectation
    // below fails.
    pdfs::set_output_folder("");
    EXPECT_EQ(path, folder / "Kept.pdf");
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    using P = std::filesystem::perms;
    // Masking with perms::all drops the file-type bits so only the mode is compared: 0700 for the
    // folder, 0600 for the file.
    EXPECT_EQ(std::filesystem::status(folder).permissions() & P::all, P::owner_all);
    EXPECT_EQ(std::filesystem::status(path).permissions() & P::all, P::owner_read | P::owner_write);
    // An empty setting makes output_folder report the system temporary directory again.
    EXPECT_EQ(pdfs::output_folder(), std::filesystem::temp_directory_path().string());

    // A file where the folder should be: the write fails with a message, as any failed write does.
    pdfs::set_output_folder((dir() / "Kept.pdf" / "below").string());
    // Kept.pdf is now a plain file, so the configured folder beneath it can never be made and _out
    // must throw.
    std::ofstream(dir() / "Kept.pdf") << "x";
    pdfs::Doc again;
    pdfs::_setup(again, "T", "");
    EXPECT_THROW(pdfs::_out(again, "Other.pdf"), core::Error);
    // Cleared again so later tests write to the default folder.
    pdfs::set_output_folder("");
}

TEST_F(FrameTest, HeaderShowsTheBusinessAndItsDetails) {
    struct Case {
        const char *name, *tin, *phone, *address;
        std::string shown_name, details;  // details "" when there is no details line
    };
    // The first case shows an empty name falling back to "Your Business" and empty TIN, phone and
    // address giving no details line; the others show the present details joined by "  -  " in the
    // order TIN, Tel, address, blanks skipped, and every field run through the text clean-up.
    const Case cases[] = {
        {"", "", "", "", "Your Business", ""},
        {"Kato\u2019s \u201CBest\u201D Farm", "1000123456", "", "Plot 4, Mbale", "Kato's \"Best\" Farm",
         "TIN: 1000123456  -  Plot 4, Mbale"},
        {"Caf\u00E9 Nile \U0001F30D", "", "0772 000000", "", "Caf\u00E9 Nile ?", "Tel: 0772 000000"},
        {"Acme", "1", "2", "Kampala \u2013 Uganda", "Acme", "TIN: 1  -  Tel: 2  -  Kampala - Uganda"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown_name);
        // Settings persist from one iteration to the next, so each case sets all four fields,
        // empty ones included.
        core::set_setting("company_name", c.name);
        core::set_setting("tin", c.tin);
        core::set_setting("phone", c.phone);
        core::set_setting("address", c.address);
        pdfs::Doc pdf;
        pdfs::_setup(pdf, "Title \u2192 here", "sub\u2026");
        pdfs::_out(pdf, "Header.pdf");
        // _last_ops is read right after _out because it holds what the latest written document
        // drew.
        const auto& ops = pdfs::_last_ops();
        auto cells = cells_on(ops, 1);
        ASSERT_GE(cells.size(), 3u);
        EXPECT_EQ(cells[0].text, c.shown_name);
        EXPECT_EQ(cells[0].style, "B");
        EXPECT_EQ(cells[0].size, 16);
        EXPECT_EQ(cells[0].color, pdfs::DARK);
        // next indexes the title cell: 1 without a details line, 2 with one.
        size_t next = 1;
        if (!c.details.empty()) {
            EXPECT_EQ(cells[1].text, c.details);
            EXPECT_EQ(cells[1].color, pdfs::GREY);
            EXPECT_EQ(cells[1].size, 9);
            next = 2;
        }
        // The teal rule follows the last line drawn, 1 below it.
        const Op* rule = nullptr;
        // The first Line op recorded is taken as the header rule.
        for (const auto& op : ops)
            if (op.kind == Op::Kind::Line) {
                rule = &op;
                break;
            }
        ASSERT_NE(rule, nullptr);
        // Worked: 10 + 8 + 1 puts the rule at 19 without details, and the 5-high details line
        // moves it to 24; it spans x 10 to 200, the full 190-wide body.
        EXPECT_DOUBLE_EQ(rule->y, c.details.empty() ? 10 + 8 + 1 : 10 + 8 + 5 + 1);
        EXPECT_DOUBLE_EQ(rule->x, 10);
        EXPECT_DOUBLE_EQ(rule->x2, 200);
        EXPECT_EQ(rule->color, pdfs::TEAL);
        EXPECT_DOUBLE_EQ(rule->line_width, 0.6);
        EXPECT_EQ(cells[next].text, "Title -> here");
        EXPECT_EQ(cells[next].color, pdfs::TEAL);
        // The title sits 4 below the bottom of the last header line, e.g. 19 - 1 + 4 = 22 when
        // there are no details.
        EXPECT_DOUBLE_EQ(cells[next].y, rule->y - 1 + 4);
        EXPECT_EQ(cells[next + 1].text, "sub...");

        // Reading the written file back confirms that the PDF text keeps the same order as the
        // recorded ops.
        std::string text = pdfcheck::text(dir() / "Header.pdf");
        if (c.details.empty())
            EXPECT_TRUE(pdfcheck::in_order(text, {c.shown_name, "Title -> here", "sub..."}));
        else
            EXPECT_TRUE(pdfcheck::in_order(text, {c.shown_name, c.details, "Title -> here", "sub..."}));
    }
}

TEST_F(FrameTest, EmptyTitleAndSubtitleDrawNothing) {
    pdfs::Doc pdf;
    pdfs::_setup(pdf, "", "");
    // The cursor is read before _out so it shows where _setup leaves the body to start.
    double body_top = pdf.get_y();
    pdfs::_out(pdf, "Bare.pdf");
    auto cells = cells_on(pdfs::_last_ops(), 1);
    ASSERT_EQ(cells.size(), 2u);  // the business name and the footer
    // Worked: 10 + 8 + 4 + 2 = 24 when neither a title nor a subtitle line is drawn.
    EXPECT_DOUBLE_EQ(body_top, 10 + 8 + 4 + 2);  // name, rule gap, closing gap
}

// Only _setup receives the title and subtitle, yet pages 2 and 3, added afterwards, must carry the
// same header and a footer with their own page number.
TEST_F(FrameTest, EveryPageHasTheHeaderAndItsOwnFooter) {
    core::set_setting("company_name", "Mbale Millers");
    pdfs::Doc pdf;
    pdfs::_setup(pdf, "Stock List", "as at 2026-03-15");
    pdf.add_page();
    pdf.add_page();
    auto path = pdfs::_out(pdf, "Three.pdf");
    ASSERT_EQ(pdfcheck::pages(path), 3);
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        std::string text = pdfcheck::text(path, page);
        std::string footer = "Generated by Tavelo Finance Manager  -  2026-03-15  -  page " + std::to_string(page);
        EXPECT_TRUE(pdfcheck::in_order(text, {"Mbale Millers", "Stock List", "as at 2026-03-15", footer}));
        // The footer gives "page N" only, with no "of" and page total after it.
        EXPECT_EQ(text.find(footer + " of"), std::string::npos);
    }
    for (const auto& op : pdfs::_last_ops()) {
        if (op.kind != Op::Kind::Cell || op.text.rfind("Generated by", 0) != 0) continue;
        // Worked: 297 - 14 = 283, below the 281 line where the body breaks, so footers never share
        // space with rows.
        EXPECT_DOUBLE_EQ(op.y, 297 - 14);
        EXPECT_DOUBLE_EQ(op.h, 5);
        EXPECT_EQ(op.align, Align::Center);
        EXPECT_EQ(op.size, 7);
        EXPECT_EQ(op.color, pdfs::GREY);
    }
    pdfcheck::expect_sound(path);
}

// The label takes 66% of the 190-wide body and the amount the other 34%, starting at 10 + 125.4 =
// 135.4 and right-aligned; each indent level prefixes three spaces to the label, and bold, size
// and colour apply to both cells.
TEST_F(FrameTest, RowsIndentTheirLabelAndRightAlignTheAmount) {
    struct Case {
        int indent;
        bool bold, rule;
        double size;
        pdfs::Rgb color;
        double value;
        std::string label, amount;
    };
    const Case cases[] = {
        {0, false, false, 10, pdfs::INK, 1234.5, "Sales", "1,234.50"},
        {1, true, false, 10, pdfs::GREEN, 250000, "   Sales", "250,000"},
        {2, false, true, 12, pdfs::RED, -5000, "      Sales", "-5,000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.indent);
        pdfs::Doc pdf;
        pdfs::_setup(pdf, "", "");
        double y = pdf.get_y();
        pdfs::_row(pdf, "Sales", c.value, c.bold, c.color, c.indent, c.size, c.rule);
        const auto& ops = pdf.ops();
        size_t n = ops.size();
        // The row's cells are the last ops, followed by the rule when one is asked for, so the
        // offsets from the end shift by one in that case.
        const Op& label = ops[c.rule ? n - 3 : n - 2];
        const Op& amount = ops[c.rule ? n - 2 : n - 1];
        EXPECT_EQ(label.text, c.label);
        EXPECT_EQ(amount.text, c.amount);
        EXPECT_NEAR(label.w, 0.66 * 190, 1e-9);
        EXPECT_NEAR(amount.w, 0.34 * 190, 1e-9);
        EXPECT_NEAR(amount.x, 10 + 0.66 * 190, 1e-9);
        EXPECT_EQ(amount.align, Align::Right);
        EXPECT_DOUBLE_EQ(label.h, 6);
        for (const Op* op : {&label, &amount}) {
            EXPECT_EQ(op->style, c.bold ? "B" : "");
            EXPECT_EQ(op->size, c.size);
            EXPECT_EQ(op->color, c.color);
        }
        if (c.rule) {
            const Op& rule = ops.back();
            ASSERT_EQ(rule.kind, Op::Kind::Line);
            // Worked: the rule lies 0.5 under the 6-high row and the cursor ends 1.5 below the
            // row, 7.5 below where it started.
            EXPECT_DOUBLE_EQ(rule.y, y + 6 + 0.5);
            EXPECT_EQ(rule.color, pdfs::RULE_GREY);
            EXPECT_DOUBLE_EQ(pdf.get_y(), y + 6 + 1.5);
        } else {
            EXPECT_DOUBLE_EQ(pdf.get_y(), y + 6);
        }
        // The cursor returns to the left margin so the next row starts aligned.
        EXPECT_DOUBLE_EQ(pdf.get_x(), 10);
    }
}

TEST_F(FrameTest, SectionsAreUpperCaseGreyHeadings) {
    pdfs::Doc pdf;
    pdfs::_setup(pdf, "", "");
    double y = pdf.get_y();
    pdfs::_section(pdf, "Cash in \u2013 caf\u00E9");
    const Op& op = pdf.ops().back();
    // The heading passes through the clean-up and the upper-casing: the en dash becomes '-' and é
    // becomes É.
    EXPECT_EQ(op.text, "CASH IN - CAF\u00C9");
    EXPECT_DOUBLE_EQ(op.y, y + 2);
    EXPECT_DOUBLE_EQ(op.h, 5);
    EXPECT_EQ(op.style, "B");
    EXPECT_EQ(op.size, 9);
    EXPECT_EQ(op.color, pdfs::GREY);
    // Worked: a gap of 2 plus the 5-high heading leaves the cursor 7 below where it was.
    EXPECT_DOUBLE_EQ(pdf.get_y(), y + 7);
}

TEST_F(FrameTest, TheBodyBreaksSixteenAboveTheBottom) {
    pdfs::Doc pdf;
    pdfs::_setup(pdf, "Long", "");
    // Sixty rows 6 high, 360 in all, cannot fit on one page, so the body must break.
    for (int i = 0; i < 60; ++i) pdfs::_row(pdf, "Row " + std::to_string(i), i);
    for (const auto& op : pdf.ops()) {
        if (op.kind == Op::Kind::Cell && op.text.rfind("Generated", 0) != 0) {
            // No cell but the footer may reach below 281, which is 297 - 16, and the rows must
            // fill exactly two pages.
            EXPECT_LE(op.y + op.h, 281 + 1e-9);
        }
    }
    EXPECT_EQ(pdf.page_no(), 2);
}

// A stand-in for the desktop's viewer on PATH, so that no real viewer ever starts.
class ViewerTest : public pdfcheck::PdfTest {
  protected:
    // Puts only the fixture's bin folder on PATH, so xdg-open resolves to the stub installed here
    // or to nothing.
    void SetUp() override {
        PdfTest::SetUp();
        bin_ = dir() / "bin";
        std::filesystem::create_directory(bin_);
        path_ = std::make_unique<testsupport::ScopedEnv>("PATH", bin_.c_str());
    }
    // The override is dropped first so PATH is restored before the base tear-down runs.
    void TearDown() override {
        path_.reset();
        PdfTest::TearDown();
    }
    // A viewer that records its arguments, one a line after their count, then runs the rest.
    void install_viewer(const std::string& then = "") {
        // The stub writes to a .part file and renames it, so recorded() cannot see a half-written
        // record: the file exists only once it is whole.
        auto script = bin_ / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\n"
                              << "printf '%s\\n' \"$#\" \"$@\" > '" << record().string() << ".part'\n"
                              << "/bin/mv '" << record().string() << ".part' '" << record().string() << "'\n"
                              << then << "\n";
        // Without the execute bit the spawn could not run the script.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    std::filesystem::path record() const { return dir() / "viewer-args"; }
    // The recorded arguments once the viewer has written them (it runs on its own, so wait a little).
    std::string recorded() const {
        // Polls at most 500 times, 10 ms apart, about 5 s, because the call returns before the
        // detached viewer writes.
        for (int i = 0; i < 500 && !std::filesystem::exists(record()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return testsupport::read_file(record());
    }
    static bool no_children_left() {
        int status;
        // waitpid on any child with WNOHANG failing with ECHILD means this process has no child at
        // all, running or zombie.
        return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
    }
    // Folder that holds the stub viewer and is the only PATH entry.
    std::filesystem::path bin_;

  private:
    // Owns the PATH override so TearDown can undo it.
    std::unique_ptr<testsupport::ScopedEnv> path_;
};

TEST_F(ViewerTest, ThePathIsOneArgumentAndNoShellReadsIt) {
    install_viewer();
    std::string path = (dir() / "a b; touch pwned $(touch pwned2) 'q'.pdf").string();
    EXPECT_EQ(pdfs::open_pdf(path), path);
    // The count line "1" proves the whole path arrived as one argument despite its spaces, quotes
    // and semicolon; the absent pwned files prove no shell ran the touch commands in it.
    EXPECT_EQ(recorded(), "1\n" + path + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir() / "pwned"));
    EXPECT_FALSE(std::filesystem::exists(dir() / "pwned2"));
    EXPECT_TRUE(no_children_left());
}

TEST_F(ViewerTest, APathThatLooksLikeAnOptionIsNotReadAsOne) {
    install_viewer();
    EXPECT_EQ(pdfs::open_pdf("-x.pdf"), "-x.pdf");
    // A leading '-' gets "./" put in front so the viewer cannot take the path for an option, while
    // open_pdf still returns the path as given.
    EXPECT_EQ(recorded(), "1\n./-x.pdf\n");
}

TEST_F(ViewerTest, TheCallDoesNotWaitForTheViewer) {
    // The stub ends by sleeping 3 s, so the call must return in well under half that time to prove
    // it did not wait.
    install_viewer("exec /bin/sleep 3");
    auto start = std::chrono::steady_clock::now();
    pdfs::open_pdf("/tmp/x.pdf");
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(1500));
    EXPECT_EQ(recorded(), "1\n/tmp/x.pdf\n");
    // The viewer still runs, but it is not ours to reap: no child, no zombie.
    EXPECT_TRUE(no_children_left());
}

TEST_F(ViewerTest, AMissingOrFailingViewerIsIgnored) {
    EXPECT_EQ(pdfs::open_pdf("/tmp/x.pdf"), "/tmp/x.pdf");  // nothing on PATH
    // With no stub installed the spawn reports false and leaves no child behind.
    EXPECT_FALSE(pdfs::_spawn_detached({"xdg-open", "/tmp/x.pdf"}));
    EXPECT_TRUE(no_children_left());

    // Whether it started is told to a caller that asks, so it can say where the file is instead.
    EXPECT_FALSE(pdfs::open_in_viewer("/tmp/x.pdf"));
    EXPECT_TRUE(no_children_left());

    // A viewer that runs and exits with status 3 changes nothing for open_pdf and leaves no child
    // behind.
    install_viewer("exit 3");
    EXPECT_EQ(pdfs::open_pdf("/tmp/y.pdf"), "/tmp/y.pdf");
    EXPECT_EQ(recorded(), "1\n/tmp/y.pdf\n");
    EXPECT_TRUE(no_children_left());
}

TEST_F(ViewerTest, TheViewerIsSoughtOnlyInAbsolutePathEntries) {
    install_viewer();
    // Relative entries would make the viewer depend on the current folder.
    testsupport::ScopedEnv path("PATH", ("bin:" + dir().string() + "/nothing").c_str());
    std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir());
    bool started = pdfs::_spawn_detached({"xdg-open", "/tmp/z.pdf"});
    // Restored before any check so a failure cannot leave the rest of the run in dir().
    std::filesystem::current_path(cwd);
    EXPECT_FALSE(started);
    // A program given by an absolute path runs as named, without a PATH search.
    EXPECT_TRUE(pdfs::_spawn_detached({(bin_ / "xdg-open").string(), "/tmp/z.pdf"}));
    EXPECT_EQ(recorded(), "1\n/tmp/z.pdf\n");
    EXPECT_TRUE(no_children_left());
}

TEST_F(ViewerTest, AProgramThatCannotRunIsReportedByTheSpawn) {
    auto bad = bin_ / "xdg-open";
    std::ofstream(bad) << "not a program";  // executable bit set, but no interpreter line and no ELF
    std::filesystem::permissions(bad, std::filesystem::perms::owner_all);
    // execv refuses it (ENOEXEC): the spawn says so, open_pdf stays quiet.
    EXPECT_FALSE(pdfs::_spawn_detached({"xdg-open", "/tmp/x.pdf"}));
    EXPECT_EQ(pdfs::open_pdf("/tmp/x.pdf"), "/tmp/x.pdf");
    // Even when the exec fails, the spawn must leave no child behind.
    EXPECT_TRUE(no_children_left());
}

}  // namespace
