#pragma once
// Reading the written PDF files back with outside tools (poppler, qpdf), and a fixture that sends the
// documents into the test's own folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdfs/frame.h"
#include "tests/support/book_fixture.h"

namespace pdfcheck {

struct Run {
    int status = -1;  // exit status, -1 when it did not end normally
    std::string out;  // standard output and error together
};

// Runs a program (by absolute path) and collects what it prints.
Run run(const std::vector<std::string>& argv);

// pdftotext -layout of the whole file, or of one page (counting from 1).
std::string text(const std::filesystem::path& pdf, int page = 0);
int pages(const std::filesystem::path& pdf);
// pdffonts' table.
std::string fonts(const std::filesystem::path& pdf);
// qpdf --check.
Run qpdf_check(const std::filesystem::path& pdf);

// Succeeds when every piece occurs in the text, each after the one before. Runs of blanks count as one
// blank on both sides: pdftotext sets words apart by their gaps, not by the blanks drawn.
::testing::AssertionResult in_order(const std::string& text, std::initializer_list<std::string_view> pieces);
// The line of the text that holds the piece ("" when none does).
std::string line_with(const std::string& text, std::string_view piece);

// The standard checks on every document: qpdf finds nothing wrong, only the three standard Helvetica
// fonts in WinAnsi encoding, none embedded (and at least one in use unless the document has no text).
void expect_sound(const std::filesystem::path& pdf, bool has_text = true);

// A fresh book, with the temporary folder pointed at the test's own folder.
class PdfTest : public testsupport::BookTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // The names of the files now directly in the test folder, the book files left out.
    std::vector<std::string> files() const;
    // The cells of the last document that hold exactly this text.
    static std::vector<pdfs::Op> cells(const std::string& text);
    // The one cell that holds the text (throws unless there is exactly one).
    static pdfs::Op cell(const std::string& text);
    // The cell right after the one holding the label: its amount.
    static pdfs::Op after(const std::string& label);

  private:
    std::unique_ptr<testsupport::ScopedEnv> tmpdir_;
};

}  // namespace pdfcheck
