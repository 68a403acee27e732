#pragma once
// A small page-layout writer over libharu: A4 portrait in millimetres with the origin at the top left,
// the standard Helvetica fonts, one-line and wrapping cells, lines, colours, page header and footer
// callbacks and automatic page breaks. Every drawing operation is also kept in a record (ops()), so
// layouts can be checked without reading the file back.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pdfs {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

enum class Align { Left, Right, Center };

// Where the cursor goes after a one-line cell.
enum class After {
    Right,     // stays on the line, just right of the cell
    NextLine,  // the left margin of the next line
    Below,     // under the cell, at the same horizontal position
};

// One drawn operation, in page millimetres from the top left.
struct Op {
    enum class Kind { Page, Cell, Line };
    Kind kind = Kind::Cell;
    int page = 0;
    // Cell: the box. Line: from (x, y) to (x2, y2).
    double x = 0, y = 0, w = 0, h = 0, x2 = 0, y2 = 0;
    // Cell: the text as drawn (UTF-8) and where its first glyph starts.
    std::string text;
    double text_x = 0;
    Align align = Align::Left;
    bool fill = false;
    std::string style;  // "", "B" or "I"
    double size = 0;    // points
    Rgb color;          // Cell: text colour; Line: draw colour
    Rgb fill_color;
    double line_width = 0;
};

class Writer {
  public:
    static constexpr double PAGE_WIDTH = 210, PAGE_HEIGHT = 297;  // A4 portrait
    static constexpr double MARGIN = 10;                           // left, right and top
    static constexpr double CELL_PADDING = 1;                      // text inset at a cell's left and right edges

    Writer();
    virtual ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Ends the current page (its footer is drawn) and starts the next one with its header. The font,
    // the colours and the line width in force before the call are in force again after the header.
    void add_page();

    // Family is always Helvetica; style "" (regular), "B" (bold) or "I" (oblique); size in points.
    void set_font(std::string_view style, double size);
    void set_text_color(Rgb c);
    void set_draw_color(Rgb c);
    void set_fill_color(Rgb c);
    void set_line_width(double width);

    // A one-line cell. A width of 0 reaches to the right margin. Text outside the font's character set
    // prints as "?", control characters as blanks.
    void cell(double w, double h, std::string_view text = {}, Align align = Align::Left, bool fill = false,
              After after = After::Right);
    // A cell that wraps its text at word boundaries (and at line ends in the text) into lines of height
    // h; the cursor ends at the left margin under the last line.
    void multi_cell(double w, double h, std::string_view text);
    // The lines that multi_cell would draw the text in, at the current font, without drawing them: for a
    // table cell that wraps beside others on the same row. The width must not be 0.
    std::vector<std::string> wrap(double w, std::string_view text) const;
    // The left margin of a new line, lower by the height of the last cell or by h.
    void ln();
    void ln(double h);
    void line(double x1, double y1, double x2, double y2);

    double page_width() const { return PAGE_WIDTH; }
    double page_height() const { return PAGE_HEIGHT; }
    double left_margin() const { return MARGIN; }
    double right_margin() const { return MARGIN; }
    double top_margin() const { return MARGIN; }
    double printable_width() const { return PAGE_WIDTH - 2 * MARGIN; }
    double get_x() const { return x_; }
    double get_y() const { return y_; }
    // Also returns to the left margin; a negative y counts up from the bottom edge.
    void set_y(double y);
    // The current page, counting from 1 (0 before the first page).
    int page_no() const { return page_; }
    // A cell that would cross the bottom margin starts a new page first (never inside header or footer).
    void set_auto_page_break(bool on, double bottom_margin = 20);
    // The width of the text in the current font, from the font's metrics.
    double string_width(std::string_view text) const;

    // Finishes the document (the last page's footer) and writes it to path, replacing any file there.
    // The file appears whole or not at all. Throws core::Error when it cannot be written.
    void output(const std::string& path);

    const std::vector<Op>& ops() const { return ops_; }
    std::vector<Op> take_ops() { return std::move(ops_); }

  protected:
    virtual void header() {}
    virtual void footer() {}

  private:
    struct Impl;
    struct State {
        int font = 0;  // 0 regular, 1 bold, 2 oblique
        double size = 10;
        Rgb text, draw, fill;
        double line_width = 0.2;
    };

    void cell_bytes(double w, double h, const std::string& bytes, Align align, bool fill, After after);
    double bytes_width(const std::string& bytes) const;
    std::vector<std::string> wrap_bytes(double w, const std::string& bytes) const;
    void need_page() const;
    void check() const;
    void end_page();

    std::unique_ptr<Impl> impl_;
    State st_;
    double x_ = MARGIN, y_ = MARGIN, lasth_ = 0;
    int page_ = 0;
    bool auto_break_ = false, in_header_ = false, in_footer_ = false, finished_ = false;
    double break_at_ = PAGE_HEIGHT;
    std::vector<Op> ops_;
};

}  // namespace pdfs
