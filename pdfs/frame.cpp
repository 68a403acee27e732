/*
 * Builds the shared frame for the printed documents on a libharu-backed Writer and sends finished
 * files to the desktop. Doc draws the branded header and footer on each page. Helpers clean text
 * down to Latin-1, shorten or upper-case it, and draw label-and-amount rows and section headings.
 * _setup starts a document. _out writes it into the output folder under a file name made safe by
 * _file_name, and keeps the drawing operations for later checks. _spawn_detached double-forks the
 * viewer so that nothing is left to reap, and reports through a pipe whether its exec failed.
 */
#include "pdfs/frame.h"
#include "pdfs/utf8.h"

#include <hpdf.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/clock.h"
#include "core/db.h"
#include "core/error.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/version.h"

namespace pdfs {

namespace {

// Writes one code point as UTF-8 in one to four bytes, the count chosen by its range. For example,
// 0xE9 takes the two-byte branch: 0xC3 then 0xA9.
void put_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The business's details line: TIN, phone and address, those that are set.
std::string details_line() {
    std::string out;
    // Joins only the parts that are set, with "  -  " between them. With a TIN of "123", no phone
    // and an address "X", the line is "TIN: 123  -  X".
    auto add = [&](const std::string& prefix, const std::string& value) {
        if (value.empty()) return;
        if (!out.empty()) out += "  -  ";
        out += prefix + value;
    };
    add("TIN: ", core::get_setting("tin", ""));
    add("Tel: ", core::get_setting("phone", ""));
    add("", core::get_setting("address", ""));
    return out;
}

// The program's full path by the PATH search that execvp would do, done here in the parent so the
// child needs nothing but async-signal-safe calls. Relative PATH entries (the current folder) are
// skipped: what opens a file should not depend on where the program was started.
std::string find_program(const std::string& name) {
    auto runnable = [](const std::string& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
    };
    // A name that already holds a slash is not searched for on PATH; it is only checked as given.
    if (name.find('/') != std::string::npos) return runnable(name) ? name : "";
    const char* env = std::getenv("PATH");
    // Without PATH, a fixed list of the usual system folders is searched.
    std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // Using "<=" lets the last entry be visited even when PATH ends with ':'. That empty entry is
    // then skipped with the relative ones.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/') {
            std::string candidate = dir + "/" + name;
            if (runnable(candidate)) return candidate;
        }
        start = end + 1;
    }
    return "";
}

#if defined(__APPLE__)
constexpr const char* VIEWER = "open";
#else
constexpr const char* VIEWER = "xdg-open";
#endif

}  // namespace

bool available() noexcept {
    // The test runs once, on the first call, and its result is kept for every later call. It makes
    // a throwaway libharu document and asks it for the three Helvetica faces that the documents
    // use.
    static const bool ok = [] {
        HPDF_Doc doc = HPDF_New(nullptr, nullptr);
        if (!doc) return false;
        bool fonts = HPDF_GetFont(doc, "Helvetica", "WinAnsiEncoding") != nullptr &&
                     HPDF_GetFont(doc, "Helvetica-Bold", "WinAnsiEncoding") != nullptr &&
                     HPDF_GetFont(doc, "Helvetica-Oblique", "WinAnsiEncoding") != nullptr;
        HPDF_Free(doc);
        return fonts;
    }();
    return ok;
}

std::string _san(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // Curly quotes, dashes, the ellipsis and a few symbols become ASCII look-alikes. Any other
    // code point above 0xFF prints as '?'. Code points up to 0xFF are kept, re-encoded as UTF-8.
    each_code_point(s, [&](char32_t cp) {
        switch (cp) {
            case 0x2019:
            case 0x2018:
                out += '\'';
                return;
            case 0x201C:
            case 0x201D:
                out += '"';
                return;
            case 0x2013:
            case 0x2014:
            case 0x00B7:
                out += '-';
                return;
            case 0x2026:
                out += "...";
                return;
            case 0x00D7:
                out += 'x';
                return;
            case 0x2192:
                out += "->";
                return;
            case 0x2713:
                out += "[ok]";
                return;
            case 0x2260:
                out += "!=";
                return;
            default:
                if (cp > 0xFF)
                    out += '?';
                else
                    put_utf8(out, cp);
        }
    });
    return out;
}

std::string _m(double n) {
    return core::money(n, false);
}

std::string _fitted(const Writer& pdf, std::string text, double width) {
    // Bytes are dropped from the end until the text plus "..." fits. If even "..." is too wide,
    // the result is "..." alone.
    if (pdf.string_width(text) <= width) return text;
    while (!text.empty() && pdf.string_width(text + "...") > width) text.pop_back();
    return text + "...";
}

std::string _upper(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    each_code_point(s, [&](char32_t cp) {
        // Only ASCII letters and the Latin-1 lower-case range 0xE0 to 0xFE are shifted by 0x20.
        // 0xF7 is the division sign, not a letter, so it is left alone. 0xFF has its capital
        // outside Latin-1, so it stays too.
        if (cp >= 'a' && cp <= 'z')
            cp -= 0x20;
        else if (cp == 0xDF) {  // sharp s has no single capital
            out += "SS";
            return;
        } else if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7)
            cp -= 0x20;
        put_utf8(out, cp);
    });
    return out;
}

void Doc::header() {
    const double right = page_width() - right_margin();
    std::string name = core::get_setting("company_name", "");
    set_font("B", 16);
    set_text_color(DARK);
    // An unset company name prints as "Your Business", so the header never starts with an empty
    // line.
    cell(0, 8, _san(name.empty() ? "Your Business" : name), Align::Left, false, After::NextLine);

    std::string details = details_line();
    if (!details.empty()) {
        set_font("", 9);
        set_text_color(GREY);
        cell(0, 5, _san(details), Align::Left, false, After::NextLine);
    }

    set_draw_color(TEAL);
    set_line_width(0.6);
    // The teal rule is drawn 1 unit below where the details line left the cursor. ln(4) then moves
    // the title clear of it.
    double y = get_y() + 1;
    line(left_margin(), y, right, y);
    ln(4);

    if (!title.empty()) {
        set_font("B", 13);
        set_text_color(TEAL);
        cell(0, 7, _san(title), Align::Left, false, After::NextLine);
    }
    if (!subtitle.empty()) {
        set_font("", 10);
        set_text_color(GREY);
        cell(0, 5, _san(subtitle), Align::Left, false, After::NextLine);
    }
    ln(2);
}

void Doc::footer() {
    set_y(-14);
    set_font("", 7);
    set_text_color(GREY);
    cell(0, 5,
         core::strf("Generated by %s  -  %s  -  page %d", core::APP_NAME, core::today().c_str(), page_no()),
         Align::Center);
}

void _row(Writer& pdf, std::string_view label, double value, bool bold, Rgb color, int indent, double size,
          bool rule) {
    pdf.set_font(bold ? "B" : "", size);
    pdf.set_text_color(color);
    const double w = pdf.printable_width();
    // Each level of indent adds three spaces; indent 2 gives six. A negative indent counts as
    // zero.
    std::string text(3 * static_cast<size_t>(indent > 0 ? indent : 0), ' ');
    text += label;
    // The label takes 66% of the printable width and the amount the other 34%. The amount is
    // right-aligned, so figures line up.
    pdf.cell(0.66 * w, 6, _san(text));
    pdf.cell(0.34 * w, 6, _san(_m(value)), Align::Right, false, After::NextLine);
    if (rule) {
        pdf.set_draw_color(RULE_GREY);
        // The optional rule sits 0.5 below the row, and ln(1.5) keeps the next row clear of it.
        double y = pdf.get_y() + 0.5;
        pdf.line(pdf.left_margin(), y, pdf.page_width() - pdf.right_margin(), y);
        pdf.ln(1.5);
    }
}

void _section(Writer& pdf, std::string_view text) {
    pdf.ln(2);
    pdf.set_font("B", 9);
    pdf.set_text_color(GREY);
    // The heading is cleaned before it is upper-cased, so _upper only ever meets Latin-1.
    pdf.cell(0, 5, _upper(_san(text)), Align::Left, false, After::NextLine);
}

void _setup(Doc& pdf, std::string_view title, std::string_view subtitle) {
    pdf.title = title;
    pdf.subtitle = subtitle;
    // Page breaks are set before add_page, so the first page already breaks PAGE_BOTTOM above the
    // bottom edge.
    pdf.set_auto_page_break(true, PAGE_BOTTOM);
    pdf.add_page();
}

std::string _file_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '.') {
            // In a run of dots only the last survives, so "..", "../" and "x..pdf" cannot name a parent.
            out += (i + 1 < name.size() && name[i + 1] == '.') ? '_' : '.';
            continue;
        }
        bool refused = c < 0x20 || c == 0x7F || std::string_view("/\\<>:\"|?*").find(static_cast<char>(c)) !=
                                                     std::string_view::npos;
        out += refused ? '_' : static_cast<char>(c);
    }
    // An empty name, or a lone ".", becomes "_", so the join never names the folder itself.
    if (out.empty() || out == ".") out.assign(1, '_');
    return out;
}

namespace {
std::vector<Op>& last_ops() {
    static std::vector<Op> ops;
    return ops;
}
std::string& folder_setting() {
    static std::string folder;
    return folder;
}
}  // namespace

void set_output_folder(const std::string& folder) {
    folder_setting() = folder;
}

std::string output_folder() {
    // An empty setting means the system's temporary folder. That folder is not created or
    // re-permissioned by _out.
    return folder_setting().empty() ? std::filesystem::temp_directory_path().string() : folder_setting();
}

std::string _out(Writer& pdf, std::string_view name) {
    std::filesystem::path folder = output_folder();
    // Only a folder chosen by set_output_folder is created. It then gets owner-only permissions,
    // mode 0700. A failed permission change does not stop the write.
    if (!folder_setting().empty() && !std::filesystem::is_directory(folder)) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) throw core::Error("Could not make the folder " + folder.string() + ": " + ec.message());
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    }
    std::filesystem::path path = folder / _file_name(name);
    pdf.output(path.string());
    // The writer's operations are taken only after a successful output, so _last_ops describes the
    // last file actually written.
    last_ops() = pdf.take_ops();
    return path.string();
}

const std::vector<Op>& _last_ops() {
    return last_ops();
}

bool _spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    // The PATH search happens here in the parent, so the child only has to exec a full path.
    std::string program = find_program(argv[0]);
    if (program.empty()) return false;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // The grandchild reports a failed exec through this pipe; a successful exec closes it unread.
    int report[2];
    // O_CLOEXEC is what lets a successful exec close the write end, so the parent's read sees
    // end-of-file.
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here: the parent may have other threads.
        ::close(report[0]);
        // This is the second fork. The middle process exits at once, and the grandchild runs the
        // viewer.
        pid_t viewer = ::fork();
        if (viewer == 0) {
            ::setsid();  // its own session: it outlives us and ignores our terminal's signals
            // Nothing of ours stays open in it: not our terminal or pipes, not the book file.
            int devnull = ::open("/dev/null", O_RDWR);
            // If /dev/null cannot be opened, the standard streams are left as they were.
            if (devnull >= 0) {
                ::dup2(devnull, 0);
                ::dup2(devnull, 1);
                ::dup2(devnull, 2);
                if (devnull > 2) ::close(devnull);
            }
            ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);  // closed at exec; the report pipe stays usable until then
            ::execv(program.c_str(), args.data());
            int err = errno;
            // Only a failed exec reaches here. The errno value it sends makes the parent's read
            // return bytes instead of end-of-file.
            ssize_t ignored = ::write(report[1], &err, sizeof err);
            (void)ignored;
            ::_exit(127);
        }
        ::_exit(viewer < 0 ? 1 : 0);
    }
    // The middle process exits at once, so the viewer belongs to init and never becomes our zombie.
    ::close(report[1]);
    int status = 0;
    // Waits only for the middle process, retrying when a signal interrupts it. The viewer itself
    // is never waited on.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t n;
    // This read blocks until the grandchild either execs, which closes the pipe, or writes its
    // errno and exits.
    while ((n = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    // The call succeeds only when the middle process exited with 0 and nothing came through the
    // pipe. A failed second fork gives exit status 1. A failed exec gives bytes on the pipe.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

bool open_in_viewer(const std::string& path) {
    // A path that begins with "-" would read as an option to the viewer.
    std::string arg = !path.empty() && path[0] == '-' ? "./" + path : path;
    return _spawn_detached({VIEWER, arg});
}

std::string open_pdf(const std::string& path) {
    // Whether the viewer started is deliberately ignored here; open_in_viewer reports it.
    open_in_viewer(path);
    return path;
}

}  // namespace pdfs
