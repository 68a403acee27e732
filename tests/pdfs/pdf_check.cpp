/*
 * Runs the poppler and qpdf command-line tools on a written PDF and checks what they print, and
 * provides a fixture built on BookTest. run forks a program with standard output and error joined
 * in one pipe and returns its exit status and text. text, pages, fonts and qpdf_check build the
 * argument lists for one tool each, and expect_sound combines qpdf_check and fonts into the checks
 * every document must pass. in_order and line_with search pdftotext output, and the PdfTest
 * lookups read pdfs::_last_ops(), the record of the last document drawn.
 */
#include "tests/pdfs/pdf_check.h"

#include <algorithm>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace pdfcheck {

Run run(const std::vector<std::string>& argv) {
    Run result;
    int fds[2];
    // When no pipe can be made, nothing is started and the result keeps status -1 with empty
    // output.
    if (pipe(fds) != 0) return result;
    std::vector<char*> args;
    // execv wants mutable pointers ending in a null; they point into the strings of argv, which
    // stay alive for the whole call.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // Both streams go to the pipe's write end, so output and error arrive interleaved in one
        // string.
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        // The originals are closed so that only descriptors 1 and 2 hold the pipe in the child.
        close(fds[0]);
        close(fds[1]);
        // execv does not search PATH, so argv[0] must be a full path; when it fails the child
        // exits with 127 and prints nothing.
        execv(args[0], args.data());
        _exit(127);
    }
    // The parent closes its own write end, or read would never see end of file. If fork failed,
    // this also ends the read loop at once and status stays -1.
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) result.out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    // Only a normal exit sets the status; a child ended by a signal leaves -1.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

std::string text(const std::filesystem::path& pdf, int page) {
    // -layout keeps text at its position on the page, so a table row comes out on one line; "-"
    // sends the text to standard output.
    std::vector<std::string> argv{PDFTOTEXT_EXE, "-layout", "-enc", "UTF-8"};
    // Page 0 or below means the whole file; otherwise -f and -l both name the one page.
    if (page > 0) {
        argv.insert(argv.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
    }
    argv.insert(argv.end(), {pdf.string(), "-"});
    Run r = run(argv);
    // Non-fatal: the test goes on with whatever was printed, and a failure shows the tool's
    // message.
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
}

int pages(const std::filesystem::path& pdf) {
    Run r = run({PDFINFO_EXE, pdf.string()});
    std::smatch m;
    static const std::regex re("Pages:\\s+(\\d+)");
    // -1 both when pdfinfo fails and when its output has no Pages line.
    if (r.status != 0 || !std::regex_search(r.out, m, re)) return -1;
    return std::stoi(m[1]);
}

std::string fonts(const std::filesystem::path& pdf) {
    Run r = run({PDFFONTS_EXE, pdf.string()});
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
}

Run qpdf_check(const std::filesystem::path& pdf) {
    return run({QPDF_EXE, "--check", pdf.string()});
}

namespace {
// Only plain blanks collapse; tabs and newlines stay, so lines stay apart. Example: "a   b  c"
// becomes "a b c".
std::string squeeze(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
}
}  // namespace

::testing::AssertionResult in_order(const std::string& raw, std::initializer_list<std::string_view> raw_pieces) {
    const std::string text = squeeze(raw);
    size_t at = 0;
    for (std::string_view raw_piece : raw_pieces) {
        const std::string p = squeeze(raw_piece);
        // Searching from just past the previous match keeps pieces from overlapping and forces the
        // given order.
        size_t found = text.find(p, at);
        if (found == std::string::npos) {
            // A second search from the start tells a piece that occurs too early from one that is
            // nowhere.
            bool anywhere = text.find(p) != std::string::npos;
            return ::testing::AssertionFailure() << "\"" << p << "\" " << (anywhere ? "is out of order" : "is missing")
                                                 << " in:\n"
                                                 << text;
        }
        at = found + p.size();
    }
    return ::testing::AssertionSuccess();
}

std::string line_with(const std::string& text, std::string_view piece) {
    std::istringstream in(text);
    std::string line;
    // The first line holding the piece is returned, without its newline.
    while (std::getline(in, line))
        if (line.find(piece) != std::string::npos) return line;
    return "";
}

void expect_sound(const std::filesystem::path& pdf, bool has_text) {
    Run check = qpdf_check(pdf);
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("No syntax or stream encoding errors found"), std::string::npos) << check.out;

    // pdffonts: two heading lines, then name, type, encoding, emb, sub, uni, object ID.
    std::istringstream in(fonts(pdf));
    std::string line;
    // The two heading lines of pdffonts are skipped.
    std::getline(in, line);
    std::getline(in, line);
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        ++rows;
        std::istringstream cols(line);
        std::string name, type, type2, encoding, emb;
        // Columns split at whitespace, so the type "Type 1" arrives as two words and is joined
        // again below.
        cols >> name >> type >> type2 >> encoding >> emb;
        EXPECT_TRUE(name == "Helvetica" || name == "Helvetica-Bold" || name == "Helvetica-Oblique") << line;
        EXPECT_EQ(type + " " + type2, "Type 1") << line;
        EXPECT_EQ(encoding, "WinAnsi") << line;
        EXPECT_EQ(emb, "no") << line;
    }
    // A document with no text uses no font, so an empty table passes only when has_text is false.
    if (has_text) {
        EXPECT_GT(rows, 0);
    }
}

void PdfTest::SetUp() {
    // The base SetUp comes first: it makes the folder that dir() names, which TMPDIR then points
    // at.
    BookTest::SetUp();
    tmpdir_ = std::make_unique<testsupport::ScopedEnv>("TMPDIR", dir().c_str());
}

void PdfTest::TearDown() {
    // TMPDIR is restored before the base TearDown removes the folder.
    tmpdir_.reset();
    BookTest::TearDown();
}

std::vector<std::string> PdfTest::files() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir())) {
        std::string name = e.path().filename().string();
        // rfind at position 0 tests for a prefix: names starting with "finance" are left out, and
        // so are folders.
        if (!e.is_directory() && name.rfind("finance", 0) != 0) out.push_back(name);
    }
    // Sorted, so a test can compare against a fixed list.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<pdfs::Op> PdfTest::cells(const std::string& text) {
    std::vector<pdfs::Op> out;
    for (const auto& op : pdfs::_last_ops())
        if (op.kind == pdfs::Op::Kind::Cell && op.text == text) out.push_back(op);
    return out;
}

pdfs::Op PdfTest::cell(const std::string& text) {
    auto found = cells(text);
    if (found.size() != 1) throw std::runtime_error(std::to_string(found.size()) + " cells hold \"" + text + "\"");
    return found[0];
}

pdfs::Op PdfTest::after(const std::string& label) {
    const auto& ops = pdfs::_last_ops();
    // The loop stops one short of the end, so a label in the last op has no successor and throws.
    for (size_t i = 0; i + 1 < ops.size(); ++i)
        if (ops[i].kind == pdfs::Op::Kind::Cell && ops[i].text == label) return ops[i + 1];
    throw std::runtime_error("no cell \"" + label + "\"");
}

}  // namespace pdfcheck
