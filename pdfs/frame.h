#pragma once
// The frame that every printed document shares: the branded page header and footer, the print
// colours, the text clean-up for the standard font, the label-and-amount line, the section heading,
// writing into the output folder and handing the file to the desktop's viewer.
#include <string>
#include <string_view>
#include <vector>

#include "pdfs/writer.h"

namespace pdfs {

inline constexpr Rgb TEAL{16, 101, 122};
inline constexpr Rgb DARK{14, 61, 77};
inline constexpr Rgb GREEN{26, 122, 74};
inline constexpr Rgb RED{160, 45, 45};
inline constexpr Rgb GREY{110, 120, 126};
inline constexpr Rgb INK{28, 42, 49};
inline constexpr Rgb RULE_GREY{210, 216, 219};  // thin rules under totals
inline constexpr Rgb WHITE{255, 255, 255};      // text on a teal band

// Whether PDF output works here: the writer starts and has its fonts. The desktop program offers its
// print buttons only when this is true.
bool available() noexcept;

// The document of every printout: header with the business's name and details, title and subtitle on
// every page, and a footer with the product name, today's date and the page number.
class Doc : public Writer {
  public:
    std::string title, subtitle;

  protected:
    void header() override;
    void footer() override;
};

// The text with typographic characters turned into their plain forms and anything else beyond Latin-1
// into "?", so that it prints in the standard font. Broken UTF-8 bytes also become "?".
std::string _san(std::string_view s);
// The money text without the currency code.
std::string _m(double n);
// The text cut with "..." so that it fits the width at the current font: a cell does not wrap.
std::string _fitted(const Writer& pdf, std::string text, double width);
// Upper case within Latin-1 (letters whose capital lies outside it stay as they are).
std::string _upper(std::string_view s);

// One label and amount line across the printable width.
void _row(Writer& pdf, std::string_view label, double value, bool bold = false, Rgb color = INK, int indent = 0,
          double size = 10, bool rule = false);
void _section(Writer& pdf, std::string_view text);
// Where the documents' pages break: this far above the bottom edge.
inline constexpr double PAGE_BOTTOM = 16;
// Title, subtitle, page breaks PAGE_BOTTOM above the bottom edge, first page: the start of every document.
void _setup(Doc& pdf, std::string_view title, std::string_view subtitle);

// The name as one file name: separators, characters that file systems refuse and runs of dots
// (".." included) are replaced, so it can never leave the folder it is joined to.
std::string _file_name(std::string_view name);
// Where documents are written from now on: a folder that outlives a reboot (the desktop passes the
// user's documents folder). It is made, readable by its owner only, when a document is written. Empty
// text goes back to the system's temporary folder, which is where documents go until this is called.
void set_output_folder(const std::string& folder);
std::string output_folder();
// Writes the document into the output folder under the name (made safe by _file_name), replacing the
// earlier file of that name; returns the full path.
std::string _out(Writer& pdf, std::string_view name);
// What the document that _out wrote last drew, for checking a builder's layout without reading pixels.
const std::vector<Op>& _last_ops();

// Starts the program given in argv[0] (looked up on PATH, never through a shell) with the other
// arguments, and returns without waiting for it. Nothing is left to reap. False when it could not start.
bool _spawn_detached(const std::vector<std::string>& argv);
// Opens the file in the desktop's PDF viewer without waiting; a missing or failing viewer is ignored.
// Returns path.
std::string open_pdf(const std::string& path);
// The same, saying whether the viewer started (false when it is missing or could not be run), so that
// the caller can say where the file is instead.
bool open_in_viewer(const std::string& path);

}  // namespace pdfs
