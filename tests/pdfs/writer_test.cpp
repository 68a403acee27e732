// The page-layout writer on its own: cursor moves, alignment by the font's metrics, page breaks, the
// header and footer callbacks, wrapping and file output, checked against its record of operations and
// against the written file.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>

#include "core/error.h"
#include "pdfs/writer.h"
#include "tests/pdfs/pdf_check.h"

namespace {

using pdfs::After;
using pdfs::Align;
using pdfs::Op;
using pdfs::Rgb;
using pdfs::Writer;

constexpr double MM_PER_PT = 25.4 / 72.0;

// A writer with header and footer supplied by the test.
class TestWriter : public Writer {
  public:
    // Run from inside header() and footer(), which the writer calls itself as pages start and end.
    std::function<void(TestWriter&)> on_header, on_footer;
    // Counted on every call, whether or not a callback is set.
    int headers = 0, footers = 0;

  protected:
    void header() override {
        ++headers;
        if (on_header) on_header(*this);
    }
    void footer() override {
        ++footers;
        if (on_footer) on_footer(*this);
    }
};

// Keeps only Cell ops, in drawing order; page and line ops are dropped.
std::vector<Op> cell_ops(const Writer& w) {
    std::vector<Op> out;
    for (const auto& op : w.ops())
        if (op.kind == Op::Kind::Cell) out.push_back(op);
    return out;
}

// Returns the first cell with exactly this text, and throws when there is none.
const Op& cell_with(const Writer& w, const std::string& text) {
    for (const auto& op : w.ops())
        if (op.kind == Op::Kind::Cell && op.text == text) return op;
    throw std::runtime_error("no cell \"" + text + "\"");
}

class WriterTest : public pdfcheck::PdfTest {};

TEST_F(WriterTest, CellsMoveTheCursorAsAsked) {
    // The page is 210 by 297 with margins of 10: the left margin is x 10, the top y 10 and the
    // right margin x 200.
    TestWriter w;
    w.add_page();
    w.set_font("", 10);
    // The default After moves right: x becomes 10 + 40 = 50 and y stays.
    w.cell(40, 6, "A");
    EXPECT_DOUBLE_EQ(w.get_x(), 50);
    EXPECT_DOUBLE_EQ(w.get_y(), 10);
    // NextLine goes back to the left margin and down by the height: y 10 + 6 = 16.
    w.cell(0, 6, "B", Align::Left, false, After::NextLine);
    EXPECT_DOUBLE_EQ(w.get_x(), 10);
    EXPECT_DOUBLE_EQ(w.get_y(), 16);
    w.set_y(30);
    w.cell(25, 5, "C");
    // Below keeps x at this cell's left edge, 10 + 25 = 35, and moves y down by its height, 30 + 5
    // = 35.
    w.cell(30, 5, "D", Align::Left, false, After::Below);
    EXPECT_DOUBLE_EQ(w.get_x(), 35);
    EXPECT_DOUBLE_EQ(w.get_y(), 35);
    w.ln();  // by the last cell's height
    EXPECT_DOUBLE_EQ(w.get_x(), 10);
    EXPECT_DOUBLE_EQ(w.get_y(), 40);
    w.ln(3.5);
    EXPECT_DOUBLE_EQ(w.get_y(), 43.5);
    w.set_y(-14);  // counts up from the bottom edge
    EXPECT_DOUBLE_EQ(w.get_y(), 297 - 14);

    auto c = cell_ops(w);
    ASSERT_EQ(c.size(), 4u);
    struct Box {
        double x, y, w, h;
    };
    // Expected boxes of A, B, C and D, in drawing order.
    const Box want[] = {{10, 10, 40, 6}, {50, 10, 150, 6}, {10, 30, 25, 5}, {35, 30, 30, 5}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(c[i].text);
        EXPECT_DOUBLE_EQ(c[i].x, want[i].x);
        EXPECT_DOUBLE_EQ(c[i].y, want[i].y);
        EXPECT_DOUBLE_EQ(c[i].w, want[i].w);  // width 0 reached the right margin at 200
        EXPECT_DOUBLE_EQ(c[i].h, want[i].h);
    }
}

TEST_F(WriterTest, WidthsComeFromTheFontMetrics) {
    Writer w;
    // Helvetica's advance widths in thousandths of an em: i 222, W 944, e and é 556; bold i 278.
    struct Case {
        const char* style;
        const char* text;
        double units;
    };
    // Each expected width is units × size / 1000 points, turned into mm: "i" at 10 pt is 222 × 10
    // / 1000 = 2.22 pt ≈ 0.783 mm. "é" is two UTF-8 bytes but one glyph of 556, italic uses the
    // regular widths, and empty text measures 0.
    const Case cases[] = {
        {"", "i", 222}, {"", "W", 944}, {"B", "i", 278}, {"", "é", 556}, {"", "ée", 1112}, {"I", "i", 222},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.style) + " " + c.text);
        w.set_font(c.style, 10);
        EXPECT_NEAR(w.string_width(c.text), c.units * 10 / 1000 * MM_PER_PT, 1e-9);
    }
}

TEST_F(WriterTest, AlignmentPlacesTheTextExactly) {
    TestWriter w;
    w.add_page();
    w.set_font("B", 10);
    const std::string text = "Total 1,234,567.89";
    // Measured once in bold 10, the font the cells use.
    const double sw = w.string_width(text);
    struct Case {
        Align align;
        double want_x;
    };
    // Left text starts one padding in; right text ends one padding before the edge at 20 + 120 =
    // 140; centred text ignores the padding.
    const Case cases[] = {
        {Align::Left, 20 + Writer::CELL_PADDING},
        {Align::Right, 20 + 120 - Writer::CELL_PADDING - sw},
        {Align::Center, 20 + (120 - sw) / 2},
    };
    for (const auto& c : cases) {
        // set_y also sends x back to the left margin, so each round starts at 10, and the 10 mm
        // cell puts the text cell at 20.
        w.set_y(50);
        w.cell(10, 6);
        w.cell(120, 6, text, c.align);
        // The last op is the text cell, and text_x is where its text starts.
        const Op& op = w.ops().back();
        EXPECT_NEAR(op.text_x, c.want_x, 1e-9) << static_cast<int>(c.align);
    }
}

// The right edge of the right-aligned words in the written file, as poppler measures them.
TEST_F(WriterTest, RightAlignedTextEndsAtTheCellEdgeInTheFile) {
    TestWriter w;
    w.add_page();
    const double sizes[] = {8, 10, 16};
    for (double size : sizes) {
        w.set_font("B", size);
        // Width 0 runs to the right margin, so each right-aligned word should end at 200 minus the
        // padding, whatever the size.
        w.cell(0, 10, "R" + std::to_string(static_cast<int>(size)) + "W1,234", Align::Right, false,
               After::NextLine);
    }
    auto path = dir() / "right.pdf";
    w.output(path.string());
    // -bbox prints each word with its box in points; the regex captures xMax of the test's words.
    pdfcheck::Run bbox = pdfcheck::run({PDFTOTEXT_EXE, "-bbox", path.string(), "-"});
    ASSERT_EQ(bbox.status, 0) << bbox.out;
    std::regex word("<word xMin=\"[0-9.]+\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">R[0-9]+W");
    int found = 0;
    for (auto it = std::sregex_iterator(bbox.out.begin(), bbox.out.end(), word); it != std::sregex_iterator(); ++it) {
        ++found;
        // xMax is turned into mm and allowed 0.05 mm either way.
        EXPECT_NEAR(std::stod((*it)[1]) * MM_PER_PT, 200 - Writer::CELL_PADDING, 0.05) << it->str();
    }
    // Exactly three words, one for each size.
    EXPECT_EQ(found, 3) << bbox.out;
}

TEST_F(WriterTest, ACellThatWouldCrossTheBottomMarginStartsANewPage) {
    struct Case {
        double y, h;
        bool breaks;
    };
    // Bottom margin 16: the break comes when the cell's bottom edge would pass 297 - 16 = 281.
    const Case cases[] = {{275, 6, false}, {275.01, 6, true}, {270, 11, false}, {280.5, 1, true}, {281, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.y) + " + " + std::to_string(c.h));
        // A fresh writer for each case, so page number and footer count start over.
        TestWriter w;
        // The header's 8 mm cell puts the first body line of a new page at 10 + 8 = 18.
        w.on_header = [](TestWriter& t) {
            t.set_font("B", 16);
            t.cell(0, 8, "HEAD", Align::Left, false, After::NextLine);
        };
        w.set_auto_page_break(true, 16);
        w.add_page();
        w.set_font("", 10);
        w.set_y(c.y);
        w.cell(30, c.h, "x");
        const Op& op = w.ops().back();
        EXPECT_EQ(w.page_no(), c.breaks ? 2 : 1);
        EXPECT_EQ(op.page, w.page_no());
        EXPECT_DOUBLE_EQ(op.y, c.breaks ? 10 + 8 : c.y);  // under the new page's header
        // A break closes the old page with one footer call.
        EXPECT_EQ(w.footers, c.breaks ? 1 : 0);
    }
}

TEST_F(WriterTest, AfterABreakTheCellKeepsItsHorizontalPosition) {
    TestWriter w;
    w.set_auto_page_break(true, 16);
    w.add_page();
    w.set_y(276);
    // "fits" leaves x at 10 + 30 = 40 and y at 276, and "moves" would end at 276 + 6 = 282, past
    // 281.
    w.cell(30, 4, "fits");  // bottom at 280
    w.cell(40, 6, "moves");
    const Op& moved = cell_with(w, "moves");
    EXPECT_EQ(moved.page, 2);
    EXPECT_DOUBLE_EQ(moved.x, 40);
    // There is no header here, so the new page starts at the top margin, 10.
    EXPECT_DOUBLE_EQ(moved.y, 10);
    EXPECT_EQ(cell_with(w, "fits").page, 1);
}

TEST_F(WriterTest, WithoutAutomaticBreaksCellsRunPastTheMargin) {
    TestWriter w;
    w.add_page();
    // Automatic breaks are never turned on here, so 290 + 6 = 296 stays on page 1.
    w.set_y(290);
    w.cell(30, 6, "low");
    EXPECT_EQ(w.page_no(), 1);
}

TEST_F(WriterTest, TheFooterNeverStartsAPage) {
    TestWriter w;
    w.on_footer = [](TestWriter& t) {
        // The footer's cell at 283, 5 high, ends at 288, past 281, and the next one goes further;
        // neither adds a page.
        t.set_y(-14);
        t.set_font("", 7);
        t.cell(0, 5, "foot " + std::to_string(t.page_no()), Align::Center);
        t.cell(0, 20, "far below");  // well inside the margin, still no page
    };
    w.set_auto_page_break(true, 16);
    w.add_page();
    // The second add_page closes page 1 with its footer.
    w.add_page();
    w.output((dir() / "f.pdf").string());
    EXPECT_EQ(w.page_no(), 2);
    EXPECT_EQ(w.footers, 2);  // the last page's footer comes with the output
    EXPECT_EQ(pdfcheck::pages(dir() / "f.pdf"), 2);
    const Op& foot2 = cell_with(w, "foot 2");
    EXPECT_EQ(foot2.page, 2);
    // -14 counts from the bottom edge: 297 - 14 = 283.
    EXPECT_DOUBLE_EQ(foot2.y, 283);
}

TEST_F(WriterTest, TheBodyStateIsBackAfterTheHeader) {
    TestWriter w;
    Op first_in_header;
    w.on_header = [&](TestWriter& t) {
        t.cell(0, 5, "h" + std::to_string(t.page_no()), Align::Left, false, After::NextLine);
        // Captured only on page 2, the header that runs right after a footer.
        if (t.page_no() == 2) first_in_header = t.ops().back();
        // The header changes every setting, so the checks below show the body gets its own back.
        t.set_font("B", 16);
        t.set_text_color({1, 2, 3});
        t.set_draw_color({4, 5, 6});
        t.set_fill_color({7, 8, 9});
        t.set_line_width(0.6);
        t.line(10, 20, 200, 20);
    };
    w.on_footer = [](TestWriter& t) {
        t.set_font("", 7);
        t.set_text_color({110, 120, 126});
        t.set_y(-14);
        t.cell(0, 5, "foot", Align::Center);
    };
    w.set_auto_page_break(true, 16);
    w.add_page();
    const Rgb text{160, 45, 45}, draw{210, 216, 219}, fill{16, 101, 122};
    w.set_font("I", 11);
    w.set_text_color(text);
    w.set_draw_color(draw);
    w.set_fill_color(fill);
    w.set_line_width(0.3);
    // 278 + 6 = 284 passes 281, so the cell moves to page 2, running page 1's footer and page 2's
    // header on the way.
    w.set_y(278);
    w.cell(50, 6, "after", Align::Left, true);  // breaks to page 2
    // This line shows that the draw colour and line width are the body's again after the header
    // changed them.
    w.line(10, 100, 100, 100);

    // The header starts from the body's state, not the footer's.
    EXPECT_EQ(first_in_header.style, "I");
    EXPECT_DOUBLE_EQ(first_in_header.size, 11);
    EXPECT_EQ(first_in_header.color, text);

    const Op& after = cell_with(w, "after");
    EXPECT_EQ(after.page, 2);
    EXPECT_EQ(after.style, "I");
    EXPECT_DOUBLE_EQ(after.size, 11);
    EXPECT_EQ(after.color, text);
    EXPECT_EQ(after.fill_color, fill);
    const Op& rule = w.ops().back();
    ASSERT_EQ(rule.kind, Op::Kind::Line);
    EXPECT_EQ(rule.color, draw);
    EXPECT_DOUBLE_EQ(rule.line_width, 0.3);
}

TEST_F(WriterTest, MultiCellWrapsAtWordsWithinTheWidth) {
    TestWriter w;
    w.set_auto_page_break(true, 16);
    w.add_page();
    w.set_font("I", 8);
    std::string text;
    // Every seventh word (i % 7 == 3) is a long one, so lines break at different widths; "end"
    // closes the text without a trailing blank.
    for (int i = 0; i < 60; ++i) text += (i % 7 == 3 ? "agribusiness" : "word") + std::to_string(i) + " ";
    text += "end";
    w.set_y(40);
    w.multi_cell(0, 4, text);
    auto lines = cell_ops(w);
    ASSERT_GT(lines.size(), 2u);
    // Width 0 spans 10 to 200, 190 mm, and the text may use 190 minus the padding on both sides.
    const double wmax = 190 - 2 * Writer::CELL_PADDING;
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].text);
        EXPECT_DOUBLE_EQ(lines[i].x, 10);
        EXPECT_DOUBLE_EQ(lines[i].w, 190);
        // Each line sits one height, 4, below the one before.
        EXPECT_DOUBLE_EQ(lines[i].y, 40 + 4 * static_cast<double>(i));
        EXPECT_LE(w.string_width(lines[i].text), wmax);
        if (i + 1 < lines.size()) {
            // The next word would not have fitted.
            std::string next = lines[i + 1].text.substr(0, lines[i + 1].text.find(' '));
            EXPECT_GT(w.string_width(lines[i].text + " " + next), wmax);
        }
        joined += (i ? " " : "") + lines[i].text;
    }
    // Joining with one blank gives the text back exactly: each break falls at a single blank,
    // which is dropped.
    EXPECT_EQ(joined, text);
    EXPECT_DOUBLE_EQ(w.get_x(), 10);
    // Afterwards the cursor is at the left margin, under the last line.
    EXPECT_DOUBLE_EQ(w.get_y(), 40 + 4 * static_cast<double>(lines.size()));
}

TEST_F(WriterTest, MultiCellBreaksAtLineEndsAndCutsOverlongWords) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const std::string long_word(200, 'W');  // far wider than a line
    // Two newlines in a row give an empty line, a trailing newline adds none, and empty text still
    // draws one empty cell.
    const Case cases[] = {
        {"one\ntwo", {"one", "two"}},
        {"one\n\ntwo\n", {"one", "", "two"}},
        {"", {""}},
    };
    for (const auto& c : cases) {
        TestWriter w;
        w.add_page();
        w.multi_cell(0, 5, c.text);
        std::vector<std::string> got;
        for (const auto& op : cell_ops(w)) got.push_back(op.text);
        EXPECT_EQ(got, c.lines) << c.text;
    }
    TestWriter w;
    w.add_page();
    w.set_font("", 10);
    // 200 W's cannot fit on a line, so the word is cut into pieces, none empty and each within the
    // line.
    w.multi_cell(0, 5, long_word);
    std::string joined;
    for (const auto& op : cell_ops(w)) {
        EXPECT_LE(w.string_width(op.text), 190 - 2 * Writer::CELL_PADDING);
        EXPECT_FALSE(op.text.empty());
        joined += op.text;
    }
    EXPECT_EQ(joined, long_word);
    EXPECT_GT(cell_ops(w).size(), 1u);
}

// A table cell wraps its text as multi_cell would, without drawing: same lines, same font metrics.
TEST_F(WriterTest, WrapGivesTheLinesThatMultiCellDraws) {
    const struct {
        double w;
        std::string text;
    } cases[] = {
        {40, "Maize flour, 50 kg bags from the Jinja mill \u2013 grade A"},
        {25, "Caf\u00e9 cr\u00e8me br\u00fbl\u00e9e \U0001F33D"},
        {30, std::string(80, 'W')},
        {190, "one\ntwo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TestWriter w;
        w.add_page();
        w.set_font("", 9);
        auto lines = w.wrap(c.w, c.text);
        // Only one op, the page from add_page: wrap measures and draws nothing.
        EXPECT_EQ(w.ops().size(), 1u);  // the page alone: nothing drawn
        w.multi_cell(c.w, 5, c.text);
        std::vector<std::string> drawn;
        for (const auto& op : cell_ops(w)) drawn.push_back(op.text);
        EXPECT_EQ(lines, drawn);
        // Every case needs more than one line, so the comparison covers the breaking too.
        EXPECT_GT(lines.size(), 1u);
    }
}

TEST_F(WriterTest, TextOutsideTheFontIsReplacedWhenDrawn) {
    struct Case {
        std::string in, drawn;
    };
    const Case cases[] = {
        {"Café Crème", "Café Crème"},
        {"tab\there\nline", "tab here line"},
        {"en – dash", "en ? dash"},      // beyond Latin-1
        {"c1 \u0085 \u0080", "c1 ? ?"},  // C1 controls would show WinAnsi's glyphs
        {"bad \xff\xfe byte", "bad ?? byte"},
        {"cut \xe2\x80", "cut ??"},
        {std::string("nul\0x", 5), "nul x"},
    };
    TestWriter w;
    w.add_page();
    for (const auto& c : cases) {
        w.cell(50, 5, c.in, Align::Left, false, After::NextLine);
        EXPECT_EQ(w.ops().back().text, c.drawn);
    }
    auto path = dir() / "enc.pdf";
    w.output(path.string());
    std::string text = pdfcheck::text(path);
    // The written file shows the same replacements as the record of ops.
    EXPECT_TRUE(pdfcheck::in_order(text, {"Café Crème", "tab here line", "en ? dash", "bad ?? byte"}));
}

TEST_F(WriterTest, OutputWritesAWholeFileAndReplacesAnEarlierOne) {
    auto path = dir() / "out.pdf";
    for (const char* word : {"first", "second"}) {
        TestWriter w;
        w.add_page();
        w.cell(0, 6, word);
        w.output(path.string());
        // Each write gives a whole PDF, starting with its header.
        EXPECT_EQ(testsupport::read_file(path).substr(0, 5), "%PDF-");
        EXPECT_TRUE(pdfcheck::in_order(pdfcheck::text(path), {word}));
        pdfcheck::expect_sound(path);
    }
    // The second output replaced the first one's content.
    EXPECT_EQ(pdfcheck::text(path).find("first"), std::string::npos);
    EXPECT_EQ(files(), std::vector<std::string>{"out.pdf"});  // no temporary left beside it
}

TEST_F(WriterTest, ADocumentWithoutPagesGetsOne) {
    TestWriter w;
    // Output with no page adds one, together with one header and one footer call.
    w.output((dir() / "empty.pdf").string());
    EXPECT_EQ(w.page_no(), 1);
    EXPECT_EQ(w.headers, 1);
    EXPECT_EQ(w.footers, 1);
    EXPECT_EQ(pdfcheck::pages(dir() / "empty.pdf"), 1);
    // false: the only page has no text, so the file uses no font.
    pdfcheck::expect_sound(dir() / "empty.pdf", false);
}

TEST_F(WriterTest, AFileThatCannotBeWrittenFailsAndLeavesNothing) {
    struct Case {
        std::string name;
        std::filesystem::path target;
    };
    // A folder holds this name so that output there must fail; files() skips folders, so the final
    // check still holds.
    std::filesystem::create_directory(dir() / "taken.pdf");  // a folder holds the name
    const Case cases[] = {
        {"missing folder", dir() / "no-such-folder" / "x.pdf"},
        {"name held by a folder", dir() / "taken.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestWriter w;
        w.add_page();
        try {
            w.output(c.target.string());
            ADD_FAILURE() << "no failure";
        } catch (const core::Error& e) {
            // The error message names the path that failed.
            EXPECT_NE(std::string(e.what()).find(c.target.string()), std::string::npos) << e.what();
        }
    }
    // Neither failure leaves a partial file or a temporary behind.
    EXPECT_TRUE(files().empty());
}

TEST_F(WriterTest, DrawingWithoutAPageOrAfterOutputIsRefused) {
    TestWriter w;
    EXPECT_THROW(w.cell(10, 5, "x"), std::logic_error);
    // The style "BI" is refused, even before any page exists.
    EXPECT_THROW(w.set_font("BI", 10), std::invalid_argument);
    w.add_page();
    w.output((dir() / "done.pdf").string());
    // After output the writer is closed: no more drawing and no second output.
    EXPECT_THROW(w.cell(10, 5, "x"), std::logic_error);
    EXPECT_THROW(w.output((dir() / "again.pdf").string()), std::logic_error);
}

TEST_F(WriterTest, PagesAndFontsInTheFile) {
    TestWriter w;
    w.set_auto_page_break(true, 16);
    w.add_page();
    const char* styles[] = {"", "B", "I"};
    // 150 lines of 6 mm, with a bottom margin of 16, fill more than three pages; the styles cycle,
    // so all three fonts end up used.
    for (int i = 0; i < 150; ++i) {
        w.set_font(styles[i % 3], 10);
        w.cell(0, 6, "line " + std::to_string(i), Align::Left, false, After::NextLine);
    }
    auto path = dir() / "long.pdf";
    w.output(path.string());
    int pages = w.page_no();
    EXPECT_GT(pages, 3);
    EXPECT_EQ(pdfcheck::pages(path), pages);
    // The last page alone holds the last line.
    EXPECT_TRUE(pdfcheck::in_order(pdfcheck::text(path, pages), {"line 149"}));
    std::string f = pdfcheck::fonts(path);
    // "Helvetica " keeps its blank so that it cannot match as the start of the other two names.
    for (const char* name : {"Helvetica ", "Helvetica-Bold", "Helvetica-Oblique"})
        EXPECT_NE(f.find(name), std::string::npos) << f;
    pdfcheck::expect_sound(path);
}

}  // namespace
