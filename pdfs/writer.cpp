#include "pdfs/writer.h"

#include <hpdf.h>

#include <array>
#include <filesystem>
#include <stdexcept>

#include "core/error.h"
#include "core/files.h"
#include "core/text.h"
#include "pdfs/utf8.h"

namespace pdfs {

namespace {

constexpr double PT_PER_MM = 72.0 / 25.4;
constexpr const char* FONT_NAMES[3] = {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique"};
constexpr const char* STYLE_NAMES[3] = {"", "B", "I"};

// UTF-8 text as WinAnsi bytes. Latin-1 letters keep their code; C0 controls (tabs, line ends) become
// blanks; C1 controls, characters beyond Latin-1 and broken sequences become "?". WinAnsi puts its own
// glyphs (curly quotes, the euro) where Latin-1 has C1 controls, so those must never pass through as is.
std::string to_winansi(std::string_view s, bool keep_newlines = false) {
    std::string out;
    out.reserve(s.size());
    each_code_point(s, [&](char32_t cp) {
        if (cp < 0x80)
            out += cp == '\n' && keep_newlines ? '\n' : (cp < 0x20 || cp == 0x7F) ? ' ' : static_cast<char>(cp);
        else
            out += cp >= 0xA0 && cp <= 0xFF ? static_cast<char>(cp) : '?';
    });
    return out;
}

// WinAnsi bytes as produced by to_winansi (Latin-1 codes only) back to UTF-8, for the record.
std::string latin1_to_utf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Glyph widths of the three fonts, in thousandths of the font size, by WinAnsi byte. They are the
// font's own metrics, read once from libharu, so summing them equals HPDF_Font_TextWidth exactly.
using WidthTable = std::array<std::array<unsigned, 256>, 3>;

}  // namespace

struct Writer::Impl {
    HPDF_Doc doc = nullptr;
    HPDF_Page page = nullptr;
    std::array<HPDF_Font, 3> fonts{};
    HPDF_STATUS error = HPDF_OK, detail = HPDF_OK;
    // What the current page's content stream has been told so far; emitted again only on change.
    int page_font = -1;
    double page_size = -1;
    std::optional<Rgb> page_fill, page_stroke;
    double page_line_width = -1;

    static void on_error(HPDF_STATUS error_no, HPDF_STATUS detail_no, void* user) {
        auto* self = static_cast<Impl*>(user);
        if (self->error == HPDF_OK) {
            self->error = error_no;
            self->detail = detail_no;
        }
    }

    const WidthTable& widths() const {
        static const WidthTable table = [this] {
            WidthTable t{};
            for (int f = 0; f < 3; ++f)
                for (unsigned b = 0; b < 256; ++b) {
                    HPDF_BYTE byte = static_cast<HPDF_BYTE>(b);
                    t[f][b] = HPDF_Font_TextWidth(fonts[f], &byte, 1).width;
                }
            return t;
        }();
        return table;
    }

    void fill_color(Rgb c) {
        if (page_fill == c) return;
        HPDF_Page_SetRGBFill(page, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f);
        page_fill = c;
    }
    void stroke_color(Rgb c) {
        if (page_stroke == c) return;
        HPDF_Page_SetRGBStroke(page, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f);
        page_stroke = c;
    }
    void line_width(double mm) {
        if (page_line_width == mm) return;
        HPDF_Page_SetLineWidth(page, static_cast<HPDF_REAL>(mm * PT_PER_MM));
        page_line_width = mm;
    }
};

Writer::Writer() : impl_(std::make_unique<Impl>()) {
    impl_->doc = HPDF_New(&Impl::on_error, impl_.get());
    if (!impl_->doc) throw core::Error("The PDF writer could not start.");
    HPDF_SetCompressionMode(impl_->doc, HPDF_COMP_ALL);
    for (int f = 0; f < 3; ++f) impl_->fonts[f] = HPDF_GetFont(impl_->doc, FONT_NAMES[f], "WinAnsiEncoding");
    try {
        check();
    } catch (...) {
        HPDF_Free(impl_->doc);
        throw;
    }
}

Writer::~Writer() {
    HPDF_Free(impl_->doc);
}

void Writer::check() const {
    if (impl_->error != HPDF_OK)
        throw core::Error(core::strf("PDF writer error 0x%04X (detail %u)", static_cast<unsigned>(impl_->error),
                                     static_cast<unsigned>(impl_->detail)));
}

void Writer::need_page() const {
    if (finished_) throw std::logic_error("The document has already been written.");
    if (!impl_->page) throw std::logic_error("No page has been added yet.");
}

void Writer::end_page() {
    in_footer_ = true;
    footer();
    in_footer_ = false;
}

void Writer::add_page() {
    if (finished_) throw std::logic_error("The document has already been written.");
    State saved = st_;
    if (impl_->page) end_page();
    impl_->page = HPDF_AddPage(impl_->doc);
    check();
    HPDF_Page_SetWidth(impl_->page, static_cast<HPDF_REAL>(PAGE_WIDTH * PT_PER_MM));
    HPDF_Page_SetHeight(impl_->page, static_cast<HPDF_REAL>(PAGE_HEIGHT * PT_PER_MM));
    impl_->page_font = -1;
    impl_->page_size = -1;
    impl_->page_fill.reset();
    impl_->page_stroke.reset();
    impl_->page_line_width = -1;
    ++page_;
    x_ = MARGIN;
    y_ = MARGIN;
    // The footer may have changed the state; the header starts from the body's.
    st_ = saved;
    Op op;
    op.kind = Op::Kind::Page;
    op.page = page_;
    ops_.push_back(std::move(op));
    in_header_ = true;
    try {
        header();
    } catch (...) {
        in_header_ = false;
        throw;
    }
    in_header_ = false;
    st_ = saved;
    check();
}

void Writer::set_font(std::string_view style, double size) {
    int f = style == "" ? 0 : style == "B" ? 1 : style == "I" ? 2 : -1;
    if (f < 0) throw std::invalid_argument("Unknown font style: " + std::string(style));
    if (!(size > 0)) throw std::invalid_argument("Font size must be positive.");
    st_.font = f;
    st_.size = size;
}

void Writer::set_text_color(Rgb c) {
    st_.text = c;
}
void Writer::set_draw_color(Rgb c) {
    st_.draw = c;
}
void Writer::set_fill_color(Rgb c) {
    st_.fill = c;
}
void Writer::set_line_width(double width) {
    st_.line_width = width;
}

void Writer::set_auto_page_break(bool on, double bottom_margin) {
    auto_break_ = on;
    break_at_ = PAGE_HEIGHT - bottom_margin;
}

void Writer::set_y(double y) {
    x_ = MARGIN;
    y_ = y >= 0 ? y : PAGE_HEIGHT + y;
}

void Writer::ln() {
    ln(lasth_);
}

void Writer::ln(double h) {
    x_ = MARGIN;
    y_ += h;
}

double Writer::bytes_width(const std::string& bytes) const {
    const auto& table = impl_->widths()[st_.font];
    unsigned long units = 0;
    for (char c : bytes) units += table[static_cast<unsigned char>(c)];
    return units * st_.size / 1000.0 / PT_PER_MM;
}

double Writer::string_width(std::string_view text) const {
    return bytes_width(to_winansi(text));
}

void Writer::cell(double w, double h, std::string_view text, Align align, bool fill, After after) {
    cell_bytes(w, h, to_winansi(text), align, fill, after);
}

void Writer::cell_bytes(double w, double h, const std::string& bytes, Align align, bool fill, After after) {
    need_page();
    if (auto_break_ && !in_header_ && !in_footer_ && y_ + h > break_at_) {
        double x = x_;
        add_page();
        x_ = x;
    }
    if (w == 0) w = PAGE_WIDTH - MARGIN - x_;
    Impl& im = *impl_;
    const double top = PAGE_HEIGHT - y_;  // the cell's top edge in PDF coordinates (mm, from the bottom)

    Op op;
    op.kind = Op::Kind::Cell;
    op.page = page_;
    op.x = x_;
    op.y = y_;
    op.w = w;
    op.h = h;
    op.align = align;
    op.fill = fill;
    op.style = STYLE_NAMES[st_.font];
    op.size = st_.size;
    op.color = st_.text;
    op.fill_color = st_.fill;
    op.line_width = st_.line_width;

    if (fill) {
        im.fill_color(st_.fill);
        HPDF_Page_Rectangle(im.page, static_cast<HPDF_REAL>(x_ * PT_PER_MM), static_cast<HPDF_REAL>((top - h) * PT_PER_MM),
                            static_cast<HPDF_REAL>(w * PT_PER_MM), static_cast<HPDF_REAL>(h * PT_PER_MM));
        HPDF_Page_Fill(im.page);
    }
    if (!bytes.empty()) {
        double tw = bytes_width(bytes);
        double tx = align == Align::Right    ? x_ + w - CELL_PADDING - tw
                    : align == Align::Center ? x_ + (w - tw) / 2
                                             : x_ + CELL_PADDING;
        // The baseline sits a little below the middle of the cell, as the eye expects for capitals.
        double baseline = y_ + 0.5 * h + 0.3 * (st_.size / PT_PER_MM);
        im.fill_color(st_.text);
        HPDF_Page_BeginText(im.page);
        if (im.page_font != st_.font || im.page_size != st_.size) {
            HPDF_Page_SetFontAndSize(im.page, im.fonts[st_.font], static_cast<HPDF_REAL>(st_.size));
            im.page_font = st_.font;
            im.page_size = st_.size;
        }
        HPDF_Page_TextOut(im.page, static_cast<HPDF_REAL>(tx * PT_PER_MM),
                          static_cast<HPDF_REAL>((PAGE_HEIGHT - baseline) * PT_PER_MM), bytes.c_str());
        HPDF_Page_EndText(im.page);
        op.text = latin1_to_utf8(bytes);
        op.text_x = tx;
    }
    ops_.push_back(std::move(op));
    check();

    lasth_ = h;
    switch (after) {
        case After::Right:
            x_ += w;
            break;
        case After::NextLine:
            x_ = MARGIN;
            y_ += h;
            break;
        case After::Below:
            y_ += h;
            break;
    }
}

std::vector<std::string> Writer::wrap_bytes(double w, const std::string& text) const {
    const double wmax = w - 2 * CELL_PADDING;
    std::string s = text;
    if (!s.empty() && s.back() == '\n') s.pop_back();  // a closing line end adds no empty line
    const auto& table = impl_->widths()[st_.font];
    const double unit = st_.size / 1000.0 / PT_PER_MM;  // mm per thousandth of the font size

    // Greedy fill: break at the last blank that keeps the line within wmax; a word longer than a whole
    // line is cut where it no longer fits (at least one character per line, so the loop always ends).
    std::vector<std::string> lines;
    size_t start = 0, i = 0;
    std::optional<size_t> blank;
    unsigned long units = 0;
    auto emit = [&](size_t end) { lines.push_back(s.substr(start, end - start)); };
    while (i < s.size()) {
        char c = s[i];
        if (c == '\n') {
            emit(i);
            start = ++i;
            blank.reset();
            units = 0;
            continue;
        }
        if (c == ' ') blank = i;
        units += table[static_cast<unsigned char>(c)];
        if (units * unit > wmax) {
            if (blank && *blank > start) {
                emit(*blank);
                i = *blank + 1;
            } else {
                if (i == start) ++i;
                emit(i);
            }
            start = i;
            blank.reset();
            units = 0;
            continue;
        }
        ++i;
    }
    if (start < s.size() || s.empty() || s.back() == '\n') emit(s.size());
    return lines;
}

std::vector<std::string> Writer::wrap(double w, std::string_view text) const {
    std::vector<std::string> lines = wrap_bytes(w, to_winansi(text, true));
    for (auto& line : lines) line = latin1_to_utf8(line);
    return lines;
}

void Writer::multi_cell(double w, double h, std::string_view text) {
    need_page();
    if (w == 0) w = PAGE_WIDTH - MARGIN - x_;
    for (const auto& line : wrap_bytes(w, to_winansi(text, true)))
        cell_bytes(w, h, line, Align::Left, false, After::Below);
    x_ = MARGIN;
}

void Writer::line(double x1, double y1, double x2, double y2) {
    need_page();
    Impl& im = *impl_;
    im.stroke_color(st_.draw);
    im.line_width(st_.line_width);
    HPDF_Page_MoveTo(im.page, static_cast<HPDF_REAL>(x1 * PT_PER_MM), static_cast<HPDF_REAL>((PAGE_HEIGHT - y1) * PT_PER_MM));
    HPDF_Page_LineTo(im.page, static_cast<HPDF_REAL>(x2 * PT_PER_MM), static_cast<HPDF_REAL>((PAGE_HEIGHT - y2) * PT_PER_MM));
    HPDF_Page_Stroke(im.page);
    Op op;
    op.kind = Op::Kind::Line;
    op.page = page_;
    op.x = x1;
    op.y = y1;
    op.x2 = x2;
    op.y2 = y2;
    op.color = st_.draw;
    op.line_width = st_.line_width;
    ops_.push_back(std::move(op));
    check();
}

void Writer::output(const std::string& path) {
    if (finished_) throw std::logic_error("The document has already been written.");
    if (!impl_->page) add_page();
    end_page();
    finished_ = true;

    HPDF_SaveToStream(impl_->doc);
    check();
    std::string bytes(HPDF_GetStreamSize(impl_->doc), '\0');
    HPDF_UINT32 got = static_cast<HPDF_UINT32>(bytes.size());
    HPDF_ReadFromStream(impl_->doc, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &got);
    // Reading the whole stream ends in "end of stream", which is not a failure here.
    if (impl_->error == HPDF_STREAM_EOF) impl_->error = HPDF_OK;
    check();
    bytes.resize(got);

    // The temporary folder is shared: an entry already at the name (even a planted link) is replaced,
    // never written through, and no reader sees half a file.
    core::ReplacingFile out(path, core::ReplacingFile::Target::Own, "Could not write " + path);
    out.write(bytes);
    out.commit();
}

}  // namespace pdfs
