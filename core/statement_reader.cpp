/*
 * Turns a statement file into dated, signed rows for matching against the books. The bytes are
 * first decoded to UTF-8 text. A file that looks like OFX is then read by libofx. Any other file
 * is parsed as CSV with a separator chosen by trying each candidate. For CSV, preview_statement
 * shows the first records together with a guessed column mapping: a preset whose columns all
 * appear in the header, or otherwise columns picked by the words in their names. A mapping can be
 * saved per account as JSON and fitted onto a later file. read_statement then applies the mapping,
 * turning each record below the header into a BankRow or into a bad line with its reason.
 */
#include "core/statement_reader.h"

#include <csv.h>
#include <iconv.h>
#include <libofx/libofx.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>

#include "core/csv.h"
#include "core/dates.h"
#include "core/db.h"
#include "core/error.h"
#include "core/json.h"
#include "core/text.h"

namespace core {
namespace {

// Counts the header as one of the records, so an OFX preview shows its made-up header and at most
// 59 transactions.
constexpr std::size_t PREVIEW_RECORDS = 60;
// The first records searched for the header row; also the number of records each candidate
// separator is tried on, and the rows fit_statement_mapping looks through.
constexpr std::size_t HEADER_SEARCH = 30;
// A preset's name is stored in StatementMapping::preset; guess_statement_mapping treats an empty
// preset as "no preset matched".
constexpr const char* MTN = "MTN Mobile Money";
constexpr const char* AIRTEL = "Airtel Money";

// ---- Text ------------------------------------------------------------------------------------------

std::string lower(std::string_view s) {
    // Changes ASCII letters only; bytes of multibyte UTF-8 characters pass through unchanged.
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A zero length from utf8_at ends the scan as invalid text; an empty text counts as valid.
bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len = utf8_at(s, i).len;
        if (len == 0) return false;
        i += len;
    }
    return true;
}

// Converts with iconv; nothing when the bytes are not text in that encoding.
std::optional<std::string> convert(std::string_view bytes, const char* from) {
    // An iconv_open failure means the encoding name is unknown to iconv, which is reported as "not
    // text in that encoding".
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    // Starts at twice the input plus some slack; a longer result makes iconv report E2BIG and the
    // buffer doubles.
    out.resize(bytes.size() * 2 + 16);
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    std::size_t used = 0;
    bool ok = true;
    while (in_left > 0) {
        // The destination pointer is rebuilt from `used` on every pass because a resize may move
        // the buffer; iconv has already advanced `in` and `in_left` past what it converted.
        char* dst = out.data() + used;
        std::size_t dst_left = out.size() - used;
        std::size_t r = iconv(cd, &in, &in_left, &dst, &dst_left);
        // Recomputed before any resize, since dst_left refers to the buffer as it stood during
        // this call.
        used = out.size() - dst_left;
        // A result other than -1 means all the remaining input was converted.
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        ok = false;  // EILSEQ or EINVAL: not text in that encoding, or cut short
        break;
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(used);
    return out;
}

// Windows-1252 where it has the byte, else Latin-1 (which has every byte).
std::string from_latin1(std::string_view bytes) {
    // When iconv rejects a byte as Windows-1252, the file is taken as Latin-1 instead. The raw
    // bytes come back only if neither conversion succeeds.
    if (auto s = convert(bytes, "WINDOWS-1252")) return *s;
    if (auto s = convert(bytes, "ISO-8859-1")) return *s;
    return std::string(bytes);
}

// Text that may still hold bytes from elsewhere (OFX fields) made UTF-8.
std::string as_utf8(std::string_view s) {
    // Text that is already valid UTF-8 is kept as it is; anything else is treated as single-byte
    // text.
    return valid_utf8(s) ? std::string(s) : from_latin1(s);
}

struct Decoded {
    std::string text;
    std::string encoding;
};

// The file's bytes as UTF-8 text: a byte-order mark says UTF-8 or UTF-16; text with a zero byte in every
// other place is UTF-16 without one; otherwise UTF-8 when it is valid, else Windows-1252 / Latin-1.
Decoded decode(const std::string& path, std::string_view bytes) {
    // Throws instead of falling back, because a byte-order mark or the zero-byte pattern has
    // already claimed the file is UTF-16.
    auto utf16 = [&](std::string_view b, const char* from) {
        auto s = convert(b, from);
        if (!s)
            throw Error(strf("Cannot read \"%s\": it is not UTF-16 text. Save it as CSV UTF-8 and import it again.",
                             path.c_str()));
        return Decoded{std::move(*s), "UTF-16"};
    };
    // The UTF-8 mark is dropped and the text still goes through the validity check, so a marked
    // file with bad bytes is read as Latin-1.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    else if (bytes.starts_with("\xFF\xFE")) return utf16(bytes.substr(2), "UTF-16LE");
    else if (bytes.starts_with("\xFE\xFF")) return utf16(bytes.substr(2), "UTF-16BE");
    else if (bytes.size() >= 4 && bytes.size() % 2 == 0) {
        // Without a byte-order mark: ASCII letters with a zero byte beside each.
        if (bytes[0] != 0 && bytes[1] == 0 && bytes[2] != 0 && bytes[3] == 0) return utf16(bytes, "UTF-16LE");
        // For example, the letters "Da" in UTF-16BE are a zero byte, the letter, a zero byte, the
        // letter.
        if (bytes[0] == 0 && bytes[1] != 0 && bytes[2] == 0 && bytes[3] != 0) return utf16(bytes, "UTF-16BE");
    }
    // Reached only when neither a byte-order mark nor the zero-byte pattern chose UTF-16.
    if (valid_utf8(bytes)) return {std::string(bytes), "UTF-8"};
    return {from_latin1(bytes), "Latin-1"};
}

// ---- Words -----------------------------------------------------------------------------------------

// The lowercase words of a text (letters and digits), in order.
std::vector<std::string> words_of(std::string_view s) {
    // Letters and digits outside ASCII are not kept; each of their bytes splits words. So "Café"
    // gives the word "caf", and "Credit/Debit" gives the words "credit" and "debit".
    std::vector<std::string> words;
    std::string w;
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        // The `u < 0x80` test keeps isalnum from treating high bytes as letters under the current
        // locale.
        if (std::isalnum(u) && u < 0x80) {
            w += static_cast<char>(std::tolower(u));
        } else if (!w.empty()) {
            words.push_back(std::move(w));
            w.clear();
        }
    }
    if (!w.empty()) words.push_back(std::move(w));
    return words;
}

// Whether the words hold the phrase's words one after the other.
bool has_words(const std::vector<std::string>& words, const std::vector<std::string>& p) {
    // Whole words must match in a contiguous run. For example, the words [payment, received] hold
    // "received" at position 1, but the word "payment" does not hold the phrase "pay". An empty
    // phrase never matches.
    if (p.empty() || p.size() > words.size()) return false;
    for (std::size_t i = 0; i + p.size() <= words.size(); ++i)
        if (std::equal(p.begin(), p.end(), words.begin() + static_cast<std::ptrdiff_t>(i))) return true;
    return false;
}

bool has_phrase(const std::vector<std::string>& words, std::string_view phrase) {
    return has_words(words, words_of(phrase));
}

bool has_any(const std::vector<std::string>& words, std::initializer_list<std::string_view> phrases) {
    for (auto p : phrases)
        if (has_phrase(words, p)) return true;
    return false;
}

constexpr std::string_view IN_WORDS[] = {"in",       "cash in",       "deposit",  "received", "receive",
                                         "credit",   "cr",            "transfer from", "incoming", "refund",
                                         "reversal"};
constexpr std::string_view OUT_WORDS[] = {"out",     "cash out", "withdrawal",  "withdraw", "payment",
                                          "pay",     "sent",     "send",        "transfer to", "debit",
                                          "dr",      "purchase", "airtime",     "bill",     "outgoing"};

// +1 for money in, -1 for money out, 0 when the words say neither (or both equally). A cell that is
// wholly one phrase says it; otherwise the longest phrase found wins ("Payment Received" is money in).
int direction_of(std::string_view text) {
    // For example, "Payment Received" is not wholly one phrase. Its longest money-in phrase is
    // "received" (8 characters) and its longest money-out phrase is "payment" (7), so the result
    // is +1. "DR CR" ties at 2 and 2, so the result is 0.
    auto words = words_of(text);
    if (words.empty()) return 0;
    std::string whole;
    for (const auto& w : words) whole += (whole.empty() ? "" : " ") + w;
    // Checked before the longest-phrase rule, so a cell reading exactly "Cash Out" is settled
    // without the search below.
    for (auto p : IN_WORDS)
        if (whole == p) return 1;
    for (auto p : OUT_WORDS)
        if (whole == p) return -1;
    // Each phrase cut into words once: a statement of many thousand rows asks for every row.
    static const auto split = [](const auto& phrases) {
        std::vector<std::pair<std::size_t, std::vector<std::string>>> out;
        for (std::string_view p : phrases) out.emplace_back(p.size(), words_of(p));
        return out;
    };
    static const auto in_words = split(IN_WORDS), out_words = split(OUT_WORDS);
    // Lengths are counted in characters of the phrase, spaces included: "transfer from" counts 13.
    std::size_t best_in = 0, best_out = 0;
    for (const auto& [len, p] : in_words)
        if (has_words(words, p)) best_in = std::max(best_in, len);
    for (const auto& [len, p] : out_words)
        if (has_words(words, p)) best_out = std::max(best_out, len);
    // Text with no listed phrase leaves both lengths at 0 and returns 0.
    if (best_in > best_out) return 1;
    if (best_out > best_in) return -1;
    return 0;
}

// ---- CSV -------------------------------------------------------------------------------------------

struct ParseState {
    // Shared by the C callbacks through libcsv's user pointer. An exception must not escape into
    // the C library, so the callbacks record a failure in `failed` and parse_csv throws once
    // libcsv returns.
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> cells;
    // Records beyond the limit are dropped as they end, but parsing continues to the end of the
    // current slice.
    std::size_t limit = 0;  // records to keep; 0 for all
    bool failed = false;
};

// Reports no character as a space, so libcsv keeps blanks around cells and _trim_cell does all the
// trimming.
int no_blanks(unsigned char) { return 0; }

// A null pointer from libcsv is taken as an empty cell.
void on_cell(void* s, std::size_t len, void* data) {
    auto* st = static_cast<ParseState*>(data);
    try {
        st->cells.push_back(_trim_cell(std::string_view(s ? static_cast<const char*>(s) : "", s ? len : 0)));
    } catch (...) {
        st->failed = true;
    }
}

// The cells are cleared after the move, so the next record starts empty even when this one was
// dropped for the limit.
void on_row_end(int, void* data) {
    auto* st = static_cast<ParseState*>(data);
    try {
        if (st->limit == 0 || st->records.size() < st->limit) st->records.push_back(std::move(st->cells));
    } catch (...) {
        st->failed = true;
    }
    st->cells.clear();
}

// The records of CSV text with this separator, cells trimmed; quoting is read leniently (a stray quote
// stays in its cell), as statements come from many programs. `limit` stops after that many records.
std::vector<std::vector<std::string>> parse_csv(std::string_view text, char separator, std::size_t limit = 0) {
    // Options 0 leaves libcsv in non-strict mode, which gives the lenient quoting described above.
    csv_parser p{};
    // csv_init fails only on memory, so the failure is reported as bad_alloc.
    if (csv_init(&p, 0) != 0) throw std::bad_alloc();
    csv_set_space_func(&p, no_blanks);
    csv_set_delim(&p, static_cast<unsigned char>(separator));
    ParseState st;
    st.limit = limit;
    // The text is fed in 64 KiB slices so that a preview with a limit stops early instead of
    // parsing a whole large statement.
    constexpr std::size_t SLICE = 1 << 16;
    for (std::size_t at = 0; at < text.size(); at += SLICE) {
        std::size_t len = std::min(SLICE, text.size() - at);
        csv_parse(&p, text.data() + at, len, on_cell, on_row_end, &st);
        // Checked between slices, so the last slice may parse further records that on_row_end then
        // drops.
        if (limit && st.records.size() >= limit) break;
    }
    // Flushes a final record that has no line ending.
    csv_fini(&p, on_cell, on_row_end, &st);
    csv_free(&p);
    // A callback that failed to store a cell or record has left the records incomplete, so none
    // are returned.
    if (st.failed) throw std::bad_alloc();
    return std::move(st.records);
}

// A record with no cells also counts as blank, because all_of holds on an empty range.
bool blank_record(const std::vector<std::string>& r) {
    return std::all_of(r.begin(), r.end(), [](const std::string& c) { return c.empty(); });
}

// The separator that splits the first records into the most consistent number of cells (at least 2).
char sniff_separator(std::string_view text) {
    // Only the first 64 KiB and, within it, the first 30 records are tried for each separator.
    std::string_view head = text.substr(0, std::min<std::size_t>(text.size(), 64 * 1024));
    // Comma is kept when no separator splits any record into two or more cells.
    char best = ',';
    std::size_t best_score = 0;
    // On a tie the rarer separators win: a semicolon file with decimal commas may split on commas too.
    for (char sep : {'\t', ';', ','}) {
        // The score is the largest number of records that share one cell count of at least two.
        // For example, with "Date;Amount" and "01.02.2026;1,50", the semicolon scores 2; the comma
        // scores 1, because only the second record splits into two cells.
        auto records = parse_csv(head, sep, HEADER_SEARCH);
        std::map<std::size_t, std::size_t> counts;
        for (const auto& r : records)
            if (r.size() >= 2) ++counts[r.size()];
        std::size_t score = 0;
        for (auto [n, c] : counts) score = std::max(score, c);
        // A strict greater-than keeps the earlier separator on a tie, which gives the order tab,
        // then semicolon, then comma.
        if (score > best_score) {
            best_score = score;
            best = sep;
        }
    }
    return best;
}

// Looks at the first 4096 characters, uppercased, after any leading whitespace.
bool looks_like_ofx(std::string_view text) {
    std::string head = upper(text.substr(0, std::min<std::size_t>(text.size(), 4096)));
    std::size_t start = head.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return false;
    std::string_view h(head);
    h.remove_prefix(start);
    if (h.starts_with("OFXHEADER")) return true;
    // An XML file counts as OFX only when it carries an OFX processing instruction; a plain XML
    // file does not.
    if (h.starts_with("<?XML") && (h.find("<?OFX") != std::string_view::npos)) return true;
    return h.starts_with("<OFX>");
}

// ---- Header and columns ----------------------------------------------------------------------------

bool is_date_word(const std::vector<std::string>& w) {
    return has_phrase(w, "date");
}
bool is_in_word(const std::vector<std::string>& w) {
    // A header that names debit as well, as in "Credit/Debit", is not a money-in column;
    // is_out_word excludes credit in the same way.
    return has_any(w, {"money in", "paid in", "credit", "credits", "deposit", "deposits", "cr"}) &&
           !has_any(w, {"debit", "dr"});
}
bool is_out_word(const std::vector<std::string>& w) {
    return has_any(w, {"money out", "paid out", "withdrawn", "debit", "debits", "withdrawal", "withdrawals",
                       "dr"}) &&
           !has_any(w, {"credit", "cr"});
}
bool is_amount_word(const std::vector<std::string>& w) {
    return has_phrase(w, "amount") || is_in_word(w) || is_out_word(w);
}

// Takes the first record that has both a date-like and an amount-like column name. Failing that,
// it takes the widest record, where the earliest wins a tie. With no records it returns 0 without
// reading any.
std::size_t find_header_row(const std::vector<std::vector<std::string>>& records) {
    std::size_t n = std::min(records.size(), HEADER_SEARCH);
    for (std::size_t i = 0; i < n; ++i) {
        bool date = false, amount = false;
        for (const auto& c : records[i]) {
            auto w = words_of(c);
            // Cells over 40 characters are skipped, so a preamble line such as "Statement date ...
            // closing amount" cannot pass for a header.
            if (c.size() > 40) continue;  // a sentence of the preamble, not a column's name
            date = date || is_date_word(w);
            amount = amount || is_amount_word(w);
        }
        if (date && amount) return i;
    }
    // A preamble usually has fewer cells than the table, so the widest record is the likeliest
    // header.
    std::size_t best = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (records[i].size() > records[best].size()) best = i;
    return best;
}

std::string norm(std::string_view s) {
    return lower(_trim_cell(s));
}

// The position of a named column in the header, found without regard to case and surrounding blanks.
std::optional<std::size_t> column_of(const std::vector<std::string>& header, const std::string& name) {
    // An empty name never matches. With duplicate column names, the first one wins.
    if (name.empty()) return std::nullopt;
    std::string want = norm(name);
    for (std::size_t i = 0; i < header.size(); ++i)
        if (norm(header[i]) == want) return i;
    return std::nullopt;
}

std::string cell_at(const std::vector<std::string>& record, std::optional<std::size_t> col) {
    // A record shorter than the header, or a column not chosen, reads as empty text; callers treat
    // that as a missing value.
    if (!col || *col >= record.size()) return {};
    return record[*col];
}

// The numeric form of a date with its first two numbers swapped, for month-first reading.
std::optional<std::string> swap_day_month(const std::string& t) {
    // Only the first separator kind found in the text is tried. Both leading numbers must be 1 or
    // 2 digits, so "7/5/2026" becomes "5/7/2026", while "2026-07-05" is left alone.
    for (char sep : {'/', '-', '.'}) {
        std::size_t a = t.find(sep);
        if (a == std::string::npos) continue;
        std::size_t b = t.find(sep, a + 1);
        // A single separator, as in "7/2026", is no day-and-month pair.
        if (b == std::string::npos) return std::nullopt;
        std::string p0 = t.substr(0, a), p1 = t.substr(a + 1, b - a - 1);
        // The size limit keeps ISO dates from being swapped, since their year has four digits.
        if (p0.empty() || p1.empty() || p0.size() > 2 || p1.size() > 2) return std::nullopt;
        if (!std::all_of(p0.begin(), p0.end(), ::isdigit) || !std::all_of(p1.begin(), p1.end(), ::isdigit))
            return std::nullopt;
        return p1 + sep + p0 + t.substr(b);
    }
    return std::nullopt;
}

// The date part of a date written with a time ("2026-07-05 14:32:10", "05-07-2026 14:32", "5/7/26 2:32 PM",
// "2026-07-05T14:32:10Z").
std::string without_time(std::string_view text) {
    // "2026-07-05T14:32:10Z" is cut to its first ten characters.
    std::string t = _trim_cell(text);
    if (t.size() > 10 && t[4] == '-' && t[7] == '-' && (t[10] == 'T' || t[10] == 't')) return t.substr(0, 10);
    std::vector<std::string> parts;
    std::string w;
    for (char c : t + " ") {
        if (c == ' ' || c == '\t') {
            if (!w.empty()) parts.push_back(std::move(w));
            w.clear();
        } else {
            w += c;
        }
    }
    // For example, "5/7/26 2:32 PM" splits into [5/7/26, 2:32, PM]. "PM" and "2:32" are both time
    // parts, so "5/7/26" remains. At least one part is always kept.
    auto is_time = [](const std::string& s) {
        std::string l = lower(s);
        if (l == "am" || l == "pm" || l == "a.m." || l == "p.m.") return true;
        if (s.find(':') == std::string::npos) return false;
        return std::all_of(s.begin(), s.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.' || c == 'Z' ||
                   c == '+' || c == '-' || c == 'a' || c == 'p' || c == 'm' || c == 'A' || c == 'P' || c == 'M';
        });
    };
    while (parts.size() > 1 && is_time(parts.back())) parts.pop_back();
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
}

}  // namespace

// ---- Dates and amounts -----------------------------------------------------------------------------

std::optional<std::string> parse_statement_date(std::string_view text, bool day_first) {
    // Text over 64 characters is refused before any splitting.
    if (text.size() > 64) return std::nullopt;
    std::string t = without_time(text);
    if (t.empty()) return std::nullopt;
    if (!day_first) {
        // Once the swap applies, its reading is final and a failed month-first reading is not
        // retried day first. date_orders and read_statement rely on this to see dates that read
        // only one way.
        if (auto swapped = swap_day_month(t)) return read_date(*swapped);
    }
    // Dates that the swap does not change, and every date when reading day first, go straight to
    // read_date.
    if (auto d = read_date(t)) return d;
    // Year, month and day run together, as OFX and some exports write them: 20260705.
    if (t.size() == 8 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        (t.starts_with("19") || t.starts_with("20")))
        return read_date(t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2));
    // Month first with its name: "Jul 5, 2026", "July 5 2026".
    auto w = words_of(t);
    // words_of drops the comma and lowercases, so "Jul 5, 2026" reaches read_date as "5 jul 2026".
    if (w.size() == 3 && !w[0].empty() && std::isalpha(static_cast<unsigned char>(w[0][0])))
        return read_date(w[1] + " " + w[0] + " " + w[2]);
    return std::nullopt;
}

namespace {

// The amount; with decimal_comma (a file that writes 1.000,50) a lone dot before three digits groups
// thousands ("1.000" is a thousand), where elsewhere it is a decimal point.
std::optional<double> read_amount(std::string_view text, bool decimal_comma) {
    // Empty text and text over 64 characters are not amounts.
    std::string t = _trim_cell(text);
    if (t.empty() || t.size() > 64) return std::nullopt;
    // No-break spaces as thousands separators become plain blanks.
    for (std::string_view nb : {"\xC2\xA0", "\xE2\x80\xAF", "\xE2\x80\x89"}) {
        // The blanks that result then act as grouping marks in the digit scan below.
        for (std::size_t p; (p = t.find(nb)) != std::string::npos;) t.replace(p, nb.size(), " ");
    }
    int negatives = 0;
    // A trailing CR (plus) or DR (minus).
    {
        // The dot is dropped only when it follows a letter, so a number ending in a dot is not
        // changed here.
        if (t.size() > 3 && t.back() == '.' && std::isalpha(static_cast<unsigned char>(t[t.size() - 2])))
            t.pop_back();  // "1,000.00 Cr."
        std::string u = upper(t);
        // A mark counts only when the text before it ends in a digit or a closing parenthesis. For
        // example, "1,000.00 Dr" becomes "1,000.00" with one negative.
        for (const char* mark : {"CR", "DR"}) {
            std::string m(mark);
            if (u.size() > m.size() && u.ends_with(m)) {
                std::string before = _trim_cell(u.substr(0, u.size() - m.size()));
                // This keeps letters that merely end in CR or DR, as in a currency or word, from
                // being read as a mark.
                if (!before.empty() && (std::isdigit(static_cast<unsigned char>(before.back())) ||
                                        before.back() == ')' || before.back() == ' ')) {
                    t = _trim_cell(t.substr(0, u.size() - m.size()));
                    if (m == "DR") ++negatives;
                    break;
                }
            }
        }
    }
    // A currency code or sign before or after the number ("UGX 1,250,000", "1,250,000 USh", "$5").
    auto strip_code = [&](bool front) {
        std::size_t n = 0;
        if (front)
            while (n < t.size() && std::isalpha(static_cast<unsigned char>(t[n]))) ++n;
        else
            while (n < t.size() && std::isalpha(static_cast<unsigned char>(t[t.size() - 1 - n]))) ++n;
        // For example, "UGX 1,250,000" has n = 3, and "UGX" is listed, so "1,250,000" remains.
        if (n < 2 || n > 4 || n >= t.size()) return;
        std::string code = upper(front ? t.substr(0, n) : t.substr(t.size() - n));
        static const char* const CODES[] = {"UGX", "USD", "KES", "TZS", "RWF", "SSP", "CDF", "BIF", "EUR",
                                            "GBP", "ZAR", "USH", "USHS", "SHS", "SH"};
        if (std::find(std::begin(CODES), std::end(CODES), code) == std::end(CODES)) return;
        t = _trim_cell(front ? t.substr(n) : t.substr(0, t.size() - n));
    };
    auto strip_symbol = [&]() {
        for (std::string_view s : {"$", "\xE2\x82\xAC", "\xC2\xA3"}) {
            if (t.starts_with(s)) t = _trim_cell(t.substr(s.size()));
            if (t.ends_with(s)) t = _trim_cell(t.substr(0, t.size() - s.size()));
        }
    };
    strip_code(true);
    strip_code(false);
    strip_symbol();
    // A parenthesised amount is negative; codes and signs are stripped again inside it, as in
    // "(UGX 500)".
    if (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
        t = _trim_cell(t.substr(1, t.size() - 2));
        ++negatives;
        strip_code(true);
        strip_code(false);
        strip_symbol();
    }
    // A sign after a stripped code, as in "UGX -500", is read here, and a code that follows the
    // sign is stripped again.
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        if (t.front() == '-') ++negatives;
        t = _trim_cell(t.substr(1));
        strip_code(true);
        strip_symbol();
    } else if (!t.empty() && t.back() == '-') {
        // A trailing minus, as in "500-", also makes the amount negative.
        ++negatives;
        t = _trim_cell(t.substr(0, t.size() - 1));
    }
    // Two negatives are refused rather than cancelled. For example, "(-5)" counts the parentheses
    // and then the minus.
    if (negatives > 1 || t.empty()) return std::nullopt;

    // Digit groups and the marks between them.
    std::vector<std::string> groups(1);
    // Each mark sits between two digit groups. For example, "1,250,000.50" gives the groups [1,
    // 250, 000, 50] and the marks ",,.".
    std::string marks;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c >= '0' && c <= '9') {
            groups.back() += c;
        } else if (c == ',' || c == '.' || c == ' ' || c == '\'') {
            // A leading mark, or two marks in a row, is refused.
            if (groups.back().empty()) return std::nullopt;
            marks += c;
            groups.emplace_back();
        } else {
            return std::nullopt;
        }
    }
    // A trailing mark, as in "1,250.", is refused.
    if (groups.back().empty()) return std::nullopt;
    std::string digits = groups[0], fraction;
    std::size_t whole_groups = groups.size();
    if (!marks.empty()) {
        // Only the last mark can be a decimal point, and a blank or apostrophe never is: "1 250"
        // is 1250.
        char last = marks.back();
        bool decimal = false;
        if (last == '.' || last == ',') {
            // A mark used more than once groups: "1,250,000" is 1250000. A single mark with
            // different marks before it is decimal: "1,250.50" is 1250.5.
            std::size_t uses = static_cast<std::size_t>(std::count(marks.begin(), marks.end(), last));
            if (uses > 1)
                decimal = false;
            else if (marks.size() > 1)
                decimal = true;
            else
                // "1,250" groups, "12,50" is a decimal comma; "1.250" is a decimal point unless the file
                // writes decimal commas.
                decimal = groups.back().size() != 3 || (last == '.' && !decimal_comma);
        }
        if (decimal) {
            // A decimal dot takes a fraction of any length; a decimal comma takes at most two
            // digits.
            if (last == ',' && groups.back().size() > 2) return std::nullopt;  // "1,2345" is no amount
            fraction = groups.back();
            --whole_groups;
        }
        // The grouping marks: one kind, the first group of 1 to 3 digits, every later group of 3.
        if (whole_groups > 1) {
            // Every mark before the decimal must be the same kind as the first. For example,
            // "1,250 000" is refused.
            char g = marks[0];
            for (std::size_t i = 0; i + 1 < whole_groups; ++i)
                if (marks[i] != g) return std::nullopt;
            // The first group may hold 1 to 3 digits and every later group exactly 3, so
            // "12,34,567" is refused.
            if (groups[0].size() > 3) return std::nullopt;
            for (std::size_t i = 1; i < whole_groups; ++i) {
                if (groups[i].size() != 3) return std::nullopt;
                digits += groups[i];
            }
        }
    }
    // More than 18 whole digits is refused, which keeps the whole part within the digits a double
    // holds exactly.
    if (digits.size() > 18) return std::nullopt;
    std::string number = digits + (fraction.empty() ? "" : "." + fraction);
    char* end = nullptr;
    // strtod must use the whole built text; the string holds only digits and at most one dot.
    double v = std::strtod(number.c_str(), &end);
    if (end != number.c_str() + number.size() || !std::isfinite(v)) return std::nullopt;
    if (negatives) v = -v;
    // Negative zero, as from "-0.00", comes back as plain 0.
    return v == 0 ? 0.0 : v;
}

// Whether the amounts of a file write decimal commas: some amount ends in a comma and one or two
// digits, and none in a dot and one or two digits.
bool writes_decimal_commas(const std::vector<std::string>& cells) {
    // The decision is made once for all the money cells of a file. For example, "250,00" says
    // comma. "1,250" has three digits after its mark and says nothing. Any "12.50" ends the check
    // with false.
    bool comma = false;
    for (const std::string& c : cells) {
        std::size_t mark = c.find_last_of(".,");
        if (mark == std::string::npos) continue;
        std::size_t digits = 0;
        while (mark + 1 + digits < c.size() && std::isdigit(static_cast<unsigned char>(c[mark + 1 + digits])))
            ++digits;
        // The last mark must follow a digit and be followed by 1 or 2 digits. Anything after those
        // digits, such as " Cr", does not matter.
        if (digits < 1 || digits > 2 || mark == 0 || !std::isdigit(static_cast<unsigned char>(c[mark - 1])))
            continue;
        // A single dot-decimal amount decides the file, even when comma-decimal amounts came
        // first.
        if (c[mark] == '.') return false;
        comma = true;
    }
    return comma;
}

}  // namespace

std::optional<double> parse_statement_amount(std::string_view text) {
    // Outside a file there is no evidence of decimal commas, so a lone ". plus three digits" reads
    // as a decimal point.
    return read_amount(text, false);
}

// ---- Mappings --------------------------------------------------------------------------------------

std::vector<StatementMapping> statement_presets() {
    // The names are header texts, matched later without regard to case or surrounding blanks. Both
    // presets read the sign from a direction column and leave money_in and money_out empty.
    StatementMapping mtn;
    mtn.preset = MTN;
    mtn.date = "Date";
    mtn.reference = "Transaction ID";
    mtn.direction = "Transaction Type";
    mtn.description = "Description";
    mtn.amount = "Amount";
    mtn.fee = "Fees";
    mtn.tax = "Tax";
    mtn.balance = "Balance";
    StatementMapping airtel;
    airtel.preset = AIRTEL;
    airtel.date = "Transaction Date";
    airtel.reference = "Transaction ID";
    airtel.description = "Description";
    airtel.direction = "Credit/Debit";
    airtel.amount = "Amount";
    airtel.fee = "Fee";
    airtel.tax = "Tax";
    airtel.balance = "Balance";
    return {mtn, airtel};
}

namespace {

std::vector<const std::string*> columns_named(const StatementMapping& m) {
    // Lists only the non-empty names. An empty list means the mapping names no column at all.
    std::vector<const std::string*> out;
    for (const std::string* c : {&m.date, &m.description, &m.reference, &m.amount, &m.money_in, &m.money_out,
                                 &m.direction, &m.fee, &m.tax, &m.balance})
        if (!c->empty()) out.push_back(c);
    return out;
}

bool header_holds(const std::vector<std::string>& header, const StatementMapping& m) {
    // Holds vacuously for a mapping that names no column; fit_statement_mapping refuses such
    // mappings beforehand.
    for (const std::string* c : columns_named(m))
        if (!column_of(header, *c)) return false;
    return true;
}

// Whether the dates of a column read day first only, month first only, or either way differently.
struct DateOrders {
    // two_ways marks a date that reads both ways as different days, such as "05/07/2026".
    bool only_day_first = false, only_month_first = false, two_ways = false;
};
DateOrders date_orders(const std::vector<std::string>& texts) {
    DateOrders o;
    for (const auto& t : texts) {
        // Relies on parse_statement_date not falling back to day first when a month-first swap
        // fails. So "13/07/2026" reads only day first.
        auto d = parse_statement_date(t, true), m = parse_statement_date(t, false);
        if (d && !m) o.only_day_first = true;
        if (m && !d) o.only_month_first = true;
        if (d && m && *d != *m) o.two_ways = true;
    }
    return o;
}

}  // namespace

StatementMapping guess_statement_mapping(const std::vector<std::vector<std::string>>& records, char separator) {
    // The separator is kept even when there are no records, so the caller still sees the one it
    // sniffed.
    StatementMapping m;
    m.separator = separator;
    if (records.empty()) return m;
    // The records below the header are copied once; the type-column check and the date-order check
    // both read them.
    std::size_t h = find_header_row(records);
    m.header_row = static_cast<int>(h);
    const auto& header = records[h];
    std::vector<std::vector<std::string>> below(records.begin() + static_cast<std::ptrdiff_t>(h) + 1,
                                                records.end());

    // Presets are tried in order, and the first whose every named column appears in the header
    // wins.
    for (StatementMapping preset : statement_presets()) {
        if (header_holds(header, preset)) {
            // The file's own spelling of each column.
            for (std::string* c : {&preset.date, &preset.description, &preset.reference, &preset.amount,
                                   &preset.direction, &preset.fee, &preset.tax, &preset.balance})
                *c = header[*column_of(header, *c)];
            // Separator and header row come from this file, not from the preset.
            preset.separator = separator;
            preset.header_row = static_cast<int>(h);
            m = preset;
            break;
        }
    }
    // Each pick takes the first free, non-empty header cell that passes its test, and marks it
    // taken so one column never fills two roles. The order of the picks therefore sets which role
    // wins a column.
    if (m.preset.empty()) {
        // The first column whose words match, in order of preference.
        std::vector<bool> taken(header.size(), false);
        // std::function lets the exact-name, phrase and word tests share one loop. Each test gets
        // both the words of the cell and its lowercased, trimmed text.
        auto pick = [&](const std::function<bool(const std::vector<std::string>&, const std::string&)>& ok) {
            for (std::size_t i = 0; i < header.size(); ++i) {
                if (taken[i] || header[i].empty()) continue;
                if (ok(words_of(header[i]), norm(header[i]))) {
                    taken[i] = true;
                    return header[i];
                }
            }
            return std::string();
        };
        auto exact = [&](std::initializer_list<std::string_view> names) {
            return pick([&](const std::vector<std::string>&, const std::string& n) {
                return std::find(names.begin(), names.end(), n) != names.end();
            });
        };
        auto phrases = [&](std::initializer_list<std::string_view> names) {
            return pick([&](const std::vector<std::string>& w, const std::string&) { return has_any(w, names); });
        };
        // Common full names come first, so a "Date" column beats "Value Date" wherever each
        // stands.
        m.date = exact({"date", "transaction date", "posting date", "trans date", "txn date", "booking date"});
        // Then any name with "date" in it except a value date, and last any date column at all.
        if (m.date.empty()) m.date = pick([](const auto& w, const auto&) { return has_phrase(w, "date") && !has_phrase(w, "value"); });
        if (m.date.empty()) m.date = phrases({"date"});
        // Before the amount columns: "Credit/Debit" names a direction, not an amount.
        m.direction = pick([](const auto& w, const auto&) {
            return (has_any(w, {"credit", "cr"}) && has_any(w, {"debit", "dr"})) || has_phrase(w, "direction");
        });
        // Picked before the amount columns so that a "Balance" header is never chosen as the
        // amount.
        m.balance = phrases({"balance"});
        m.reference = phrases({"reference", "transaction id", "txn id", "ref", "reference number", "receipt"});
        m.fee = phrases({"fee", "fees", "charge", "charges", "commission"});
        m.tax = phrases({"tax", "taxes", "levy", "excise duty"});
        // Both columns must be found for the split form. is_in_word and is_out_word exclude each
        // other's words, so a combined "Credit/Debit" header never serves as either.
        m.money_in = pick([](const auto& w, const auto&) { return is_in_word(w); });
        m.money_out = pick([](const auto& w, const auto&) { return is_out_word(w); });
        // Half a pair cannot give a signed amount, so any column taken by it is released and a
        // single amount column is sought instead.
        if (m.money_in.empty() || m.money_out.empty()) {
            // Released before the amount pick so that the freed column may still match "amount",
            // "value" or "sum".
            for (std::string* c : {&m.money_in, &m.money_out})
                if (!c->empty()) taken[*column_of(header, *c)] = false;
            m.money_in.clear();
            m.money_out.clear();
            // "sum" and "value" match whole words only, so "Value Date" can match here only if no
            // date pick has already taken it.
            m.amount = phrases({"amount", "value", "sum"});
        }
        // Picked after the money columns, so a memo-like header has no chance to take an amount
        // column.
        m.description = phrases({"details", "description", "narration", "particulars", "narrative",
                                 "transaction details", "remarks", "memo", "payee"});
        // A type column gives the direction when every word in it is one.
        if (m.direction.empty() && !m.amount.empty()) {
            // Considered only when a single amount column was found, since only that form reads a
            // direction.
            for (std::size_t i = 0; i < header.size(); ++i) {
                if (taken[i] || !has_any(words_of(header[i]), {"type", "transaction type", "kind"})) continue;
                std::size_t read = 0;
                bool all = true;
                for (const auto& r : below) {
                    // Empty cells and short records are skipped and do not count as read.
                    if (i >= r.size() || r[i].empty()) continue;
                    if (direction_of(r[i]) == 0) all = false;
                    ++read;
                }
                // A column whose every non-empty cell reads as money in or money out becomes the
                // direction. A column with nothing read does not.
                if (all && read > 0) {
                    m.direction = header[i];
                    taken[i] = true;
                    break;
                }
            }
        }
    }
    // Month first only when some date reads that way alone and none reads day first alone.
    if (auto col = column_of(header, m.date)) {
        // Without a date column, the order is left at the mapping's default.
        std::vector<std::string> texts;
        for (const auto& r : below) texts.push_back(cell_at(r, col));
        auto o = date_orders(texts);
        // Day first unless the only evidence is for month first. For example, "07/13/2026" reads
        // month first only and gives false; a file of "05/07/2026" alone stays day first.
        m.day_first = !(o.only_month_first && !o.only_day_first);
    }
    return m;
}

std::optional<StatementMapping> fit_statement_mapping(const StatementMapping& saved,
                                                     const StatementPreview& preview) {
    // An OFX preview has fixed columns, and a mapping that names nothing would fit any header, so
    // neither is fitted.
    if (preview.format != "CSV" || columns_named(saved).empty()) return std::nullopt;
    // Only the first 30 records are candidates, the same range the header search used.
    std::size_t n = std::min(preview.records.size(), HEADER_SEARCH);
    // The separator always comes from the preview and the header row from the row found. Column
    // names and day_first come from the saved mapping.
    auto try_row = [&](std::size_t i) -> std::optional<StatementMapping> {
        if (i >= n || !header_holds(preview.records[i], saved)) return std::nullopt;
        StatementMapping m = saved;
        // The saved mapping was split with the preview's separator, so it must be read with that
        // separator too.
        m.separator = preview.mapping.separator;
        m.header_row = static_cast<int>(i);
        return m;
    };
    // The guessed header first, then the saved one's place, then any of the first records.
    if (auto m = try_row(static_cast<std::size_t>(preview.mapping.header_row))) return m;
    // A negative saved row is not tried; the scan below covers every candidate anyway.
    if (saved.header_row >= 0)
        if (auto m = try_row(static_cast<std::size_t>(saved.header_row))) return m;
    // As a last resort, the first record in the range that holds every saved column.
    for (std::size_t i = 0; i < n; ++i)
        if (auto m = try_row(i)) return m;
    return std::nullopt;
}

// The output is what statement_mapping_from_json reads back, and what the database stores per
// account.
std::string statement_mapping_json(const StatementMapping& m) {
    Json j = Json::object();
    j["preset"] = m.preset;
    // Stored as one-character text; the reader accepts only a comma, a semicolon or a tab.
    j["separator"] = std::string(1, m.separator);
    j["header_row"] = m.header_row;
    j["date"] = m.date;
    j["description"] = m.description;
    j["reference"] = m.reference;
    j["amount"] = m.amount;
    j["money_in"] = m.money_in;
    j["money_out"] = m.money_out;
    j["direction"] = m.direction;
    j["fee"] = m.fee;
    j["tax"] = m.tax;
    j["balance"] = m.balance;
    j["day_first"] = m.day_first;
    return json_compact(j);
}

StatementMapping statement_mapping_from_json(std::string_view json) {
    // Every failure becomes an Error with one prefix, so a caller sees a single kind of failure
    // whatever the cause.
    auto fail = [](const std::string& why) { return Error("The column mapping cannot be read: " + why); };
    Json j;
    try {
        j = json_parse(std::string(json));
    } catch (const Error& e) {
        throw fail(e.what());
    }
    // A missing key keeps StatementMapping's default, and a key of the wrong type is refused. Keys
    // that are not read are ignored.
    if (!j.is_object()) throw fail("it is not a JSON object.");
    StatementMapping m;
    auto text = [&](const char* key, std::string& out) {
        if (!j.contains(key)) return;
        if (!j[key].is_string()) throw fail(strf("\"%s\" is not text.", key));
        out = j[key].get<std::string>();
    };
    text("preset", m.preset);
    text("date", m.date);
    text("description", m.description);
    text("reference", m.reference);
    text("amount", m.amount);
    text("money_in", m.money_in);
    text("money_out", m.money_out);
    text("direction", m.direction);
    text("fee", m.fee);
    text("tax", m.tax);
    text("balance", m.balance);
    // Defaults to comma when the key is absent. An empty or longer string fails the check below,
    // so sep[0] is always a valid separator.
    std::string sep = ",";
    text("separator", sep);
    if (sep != "," && sep != ";" && sep != "\t") throw fail("the separator is not a comma, a semicolon or a tab.");
    m.separator = sep[0];
    // The bound keeps the value within int before the get<int> below.
    if (j.contains("header_row")) {
        if (!j["header_row"].is_number_integer() || j["header_row"].get<std::int64_t>() < 0 ||
            j["header_row"].get<std::int64_t>() > 1000000)
            throw fail("\"header_row\" is not a row number.");
        m.header_row = j["header_row"].get<int>();
    }
    if (j.contains("day_first")) {
        if (!j["day_first"].is_boolean()) throw fail("\"day_first\" is not true or false.");
        m.day_first = j["day_first"].get<bool>();
    }
    return m;
}

std::optional<StatementMapping> saved_statement_mapping(std::int64_t account_id) {
    // One mapping per account, stored as JSON text.
    auto row = q1("SELECT mapping FROM statement_mappings WHERE account_id = ?", {account_id});
    if (!row) return std::nullopt;
    // Only a parse failure is absorbed; database errors from q1 still reach the caller.
    try {
        return statement_mapping_from_json((*row)[0].str());
    } catch (const Error&) {
        return std::nullopt;  // a mapping that no longer reads is guessed again
    }
}

void save_statement_mapping(std::int64_t account_id, const StatementMapping& mapping) {
    // The upsert replaces the account's mapping in place, so saving twice keeps only the latest
    // one.
    ex("INSERT INTO statement_mappings(account_id, mapping) VALUES(?, ?) "
       "ON CONFLICT(account_id) DO UPDATE SET mapping = excluded.mapping",
       {account_id, statement_mapping_json(mapping)});
}

// ---- OFX -------------------------------------------------------------------------------------------

namespace {

// `seen` numbers transactions from 1, in the order libofx reports them, and gives each BankRow and
// bad line its line. `any` is set by every callback, so a file libofx found nothing in can be told
// from an empty statement.
struct OfxRead {
    StatementRead read;
    int seen = 0;
    bool any = false;
};

// libofx takes a time written without a zone as UTC, and a date alone as its noon: the UTC calendar
// day is the one the file wrote, whatever the zone of this machine.
std::string ofx_date(std::time_t t) {
    // gmtime_r converts the time as UTC. A time it cannot convert gives an empty date, which the
    // caller reports as unreadable.
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return {};
    return strf("%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// Called by libofx for each transaction. Returning 0 lets it go on to the next transaction.
int on_ofx_transaction(const OfxTransactionData data, void* user) {
    auto* st = static_cast<OfxRead*>(user);
    st->any = true;
    int line = ++st->seen;
    try {
        // Fields may be in the file's own single-byte encoding, so each is made UTF-8 after
        // trimming.
        std::string name = data.name_valid ? as_utf8(_trim_cell(data.name)) : "";
        std::string memo = data.memo_valid ? as_utf8(_trim_cell(data.memo)) : "";
        // Name and memo are joined with " - " unless one is empty or they are equal, as in "Shop -
        // Card purchase".
        std::string description = name.empty() ? memo : (memo.empty() || memo == name ? name : name + " - " + memo);
        std::string fitid = data.fi_id_valid ? as_utf8(_trim_cell(data.fi_id)) : "";
        std::string date;
        if (data.date_posted_valid) date = ofx_date(data.date_posted);
        else if (data.date_initiated_valid) date = ofx_date(data.date_initiated);
        // Tab-joined, this is the text shown for a bad line, since an OFX transaction has no row
        // text of its own.
        std::string text = date + "\t" + description + "\t" + fitid;
        if (date.empty() || !parse_iso_date(date)) {
            st->read.bad.push_back({line, text, strf("The date \"%s\" cannot be read.", date.c_str())});
            return 0;
        }
        // Zero, missing and non-finite amounts are refused together, as in the CSV reader where a
        // zero amount is also a bad line.
        if (!data.amount_valid || !std::isfinite(data.amount) || data.amount == 0) {
            st->read.bad.push_back({line, text, "The row has no amount."});
            return 0;
        }
        // Fee, tax and balance stay unset, because OFX transactions carry none of them here.
        BankRow row;
        row.line = line;
        row.date = date;
        row.description = description;
        row.reference = fitid;
        row.amount = data.amount;
        st->read.rows.push_back(std::move(row));
    } catch (...) {
    }
    return 0;
}

// Takes the statement's ledger balance and its date as the closing balance, when both are usable.
int on_ofx_statement(const OfxStatementData data, void* user) {
    auto* st = static_cast<OfxRead*>(user);
    st->any = true;
    // A non-finite balance is ignored, so closing_balance stays unset.
    if (data.ledger_balance_valid && std::isfinite(data.ledger_balance)) {
        st->read.closing_balance = data.ledger_balance;
        if (data.ledger_balance_date_valid) st->read.closing_date = ofx_date(data.ledger_balance_date);
    }
    return 0;
}

// Records only that an account was seen; this is enough for `any`.
int on_ofx_account(const OfxAccountData, void* user) {
    static_cast<OfxRead*>(user)->any = true;
    return 0;
}

// The statement of an OFX file, read by libofx (SGML 1.x and XML 2.x alike).
StatementRead read_ofx(const std::string& path) {
    // libofx's message switches are process-wide, so turning them off here silences its output for
    // every later parse as well.
    ofx_PARSER_msg = ofx_DEBUG_msg = ofx_DEBUG1_msg = ofx_DEBUG2_msg = ofx_DEBUG3_msg = ofx_DEBUG4_msg =
        ofx_DEBUG5_msg = ofx_STATUS_msg = ofx_INFO_msg = ofx_WARNING_msg = ofx_ERROR_msg = 0;
    OfxRead st;
    LibofxContextPtr ctx = libofx_get_new_context();
    ofx_set_transaction_cb(ctx, on_ofx_transaction, &st);
    ofx_set_statement_cb(ctx, on_ofx_statement, &st);
    ofx_set_account_cb(ctx, on_ofx_account, &st);
    // libofx reads the file from its path itself. The decoded text was used only to recognise the
    // file as OFX.
    libofx_proc_file(ctx, path.c_str(), AUTODETECT);
    libofx_free_context(ctx);
    // Only the callbacks decide success; the result of libofx_proc_file is not checked.
    if (!st.any)
        throw Error(strf("Cannot read \"%s\": it holds no statement that can be read as OFX.", path.c_str()));
    // OFX dates come as dates, not in a written day-and-month order, so no order choice is needed.
    st.read.order_ambiguous = false;
    // Without a balance date, the latest transaction date stands in. ISO dates compare as text in
    // date order.
    if (st.read.closing_balance && st.read.closing_date.empty() && !st.read.rows.empty()) {
        std::string last;
        for (const auto& r : st.read.rows) last = std::max(last, r.date);
        st.read.closing_date = last;
    }
    return std::move(st.read);
}

// What an OFX header says its text is.
std::string ofx_encoding(std::string_view text) {
    // Only the first 1024 characters, uppercased, are searched; each value ends at a line break,
    // blank, "<", quote or "?".
    std::string head = upper(text.substr(0, std::min<std::size_t>(text.size(), 1024)));
    auto value = [&](std::string_view key) -> std::string {
        std::size_t p = head.find(key);
        if (p == std::string::npos) return {};
        p += key.size();
        std::size_t e = head.find_first_of("\r\n <\"'?", p);
        return head.substr(p, e == std::string::npos ? std::string::npos : e - p);
    };
    // An XML declaration's encoding attribute wins over the SGML header.
    std::string xml = value("ENCODING=\"");
    if (!xml.empty()) return xml;
    // For example, "ENCODING:USASCII" with "CHARSET:1252" gives "Windows-1252", and
    // "ENCODING:UNICODE" gives "UTF-8".
    std::string enc = value("ENCODING:"), charset = value("CHARSET:");
    if (enc == "UTF-8" || enc == "UNICODE") return "UTF-8";
    if (charset == "1252") return "Windows-1252";
    if (charset == "ISO-8859-1" || charset == "8859-1") return "Latin-1";
    // Any other named charset is shown as written, and a header naming none is taken as UTF-8.
    if (!charset.empty() && charset != "NONE") return charset;
    // The value is only shown in the preview; it does not change how libofx reads the file.
    return enc.empty() ? "UTF-8" : enc;
}

struct CsvFile {
    Decoded decoded;
    bool ofx = false;
};

// The whole file is read and decoded, so OFX is detected in UTF-16 files too. For CSV this decoded
// text is what gets parsed.
CsvFile load(const std::string& path) {
    std::string bytes = _read_import_file(path);
    CsvFile f;
    f.decoded = decode(path, bytes);
    // When this is true, the callers pass the path to libofx and do not use the decoded text
    // further.
    f.ofx = looks_like_ofx(f.decoded.text);
    return f;
}

}  // namespace

// ---- Reading ---------------------------------------------------------------------------------------

StatementPreview preview_statement(const std::string& path) {
    // For OFX, the whole file is read through libofx and shown as a four-column table, with a
    // mapping naming those columns.
    CsvFile f = load(path);
    StatementPreview p;
    // The OFX mapping keeps StatementMapping's defaults apart from the four columns.
    if (f.ofx) {
        p.format = "OFX";
        p.encoding = ofx_encoding(f.decoded.text);
        StatementRead r = read_ofx(path);
        // This header counts toward PREVIEW_RECORDS, which the loop checks before adding each row.
        p.records.push_back({"Date", "Description", "Reference", "Amount"});
        for (const auto& row : r.rows) {
            if (p.records.size() >= PREVIEW_RECORDS) break;
            p.records.push_back({row.date, row.description, row.reference, strf("%.2f", row.amount)});
        }
        // These names match the made-up header, so the preview's own table fits its mapping.
        p.mapping.date = "Date";
        p.mapping.description = "Description";
        p.mapping.reference = "Reference";
        p.mapping.amount = "Amount";
        return p;
    }
    // A CSV preview parses at most 60 records; a statement with a long preamble may show few rows
    // below the header.
    p.format = "CSV";
    p.encoding = f.decoded.encoding;
    // The separator comes from the first 64 KiB and is then used for the preview and carried into
    // the guessed mapping.
    char sep = sniff_separator(f.decoded.text);
    p.records = parse_csv(f.decoded.text, sep, PREVIEW_RECORDS);
    if (p.records.empty()) throw Error(strf("Cannot read \"%s\": the file is empty.", path.c_str()));
    // Only a comma-separated UTF-8 file whose first record is exactly date, description and amount
    // in lowercase counts as the program's own format.
    p.own_format = sep == ',' && f.decoded.encoding == "UTF-8" &&
                   p.records[0] == std::vector<std::string>{"date", "description", "amount"};
    p.mapping = guess_statement_mapping(p.records, sep);
    return p;
}

// An OFX file is read whole by libofx and the mapping is ignored. A CSV file needs a date column,
// some amount column and a valid separator, and every column the mapping names must be in its
// header.
StatementRead read_statement(const std::string& path, const StatementMapping& m) {
    CsvFile f = load(path);
    // The OFX read skips every mapping check below, so a mapping guessed for another file does no
    // harm.
    if (f.ofx) return read_ofx(path);

    // Checked before parsing, so a wrong mapping fails fast without reading the records.
    if (m.date.empty()) throw Error("Choose the column that holds the date.");
    if (m.amount.empty() && m.money_in.empty() && m.money_out.empty())
        throw Error("Choose the column that holds the amount, or the columns of money in and money out.");
    if (m.separator != ',' && m.separator != ';' && m.separator != '\t')
        throw Error("The separator must be a comma, a semicolon or a tab.");
    // This parse has no limit: every record of the file is read.
    auto records = parse_csv(f.decoded.text, m.separator);
    // header_row counts from 0 and is shown to the user from 1.
    if (m.header_row < 0 || static_cast<std::size_t>(m.header_row) >= records.size())
        throw Error(strf("The file has no record %d to take as its header.", m.header_row + 1));
    const auto& header = records[static_cast<std::size_t>(m.header_row)];
    // A named column missing from the header throws, naming that column. An empty name means the
    // role is not used.
    auto col = [&](const std::string& name) -> std::optional<std::size_t> {
        if (name.empty()) return std::nullopt;
        auto c = column_of(header, name);
        if (!c) throw Error(strf("The file's header has no column \"%s\".", name.c_str()));
        return c;
    };
    // A single amount column takes precedence: when it is named, money_in and money_out are
    // ignored. The direction is used only in this form.
    const bool single = !m.amount.empty();
    auto c_date = col(m.date), c_desc = col(m.description), c_ref = col(m.reference);
    auto c_amount = single ? col(m.amount) : std::nullopt;
    // In the split form either column may be unnamed; a missing side reads as 0.
    auto c_in = single ? std::nullopt : col(m.money_in), c_out = single ? std::nullopt : col(m.money_out);
    auto c_dir = single ? col(m.direction) : std::nullopt;
    auto c_fee = col(m.fee), c_tax = col(m.tax), c_bal = col(m.balance);

    // Gathers every money cell below the header, from amount, in, out, fee, tax and balance alike,
    // so the whole file decides the decimal mark at once.
    std::vector<std::string> money_cells;
    for (std::size_t i = static_cast<std::size_t>(m.header_row) + 1; i < records.size(); ++i)
        for (auto c : {c_amount, c_in, c_out, c_fee, c_tax, c_bal})
            if (c && *c < records[i].size()) money_cells.push_back(records[i][*c]);
    // For example, a file with "1.000,50" among its cells reads "1.000" as a thousand and not as
    // one.
    const bool decimal_comma = writes_decimal_commas(money_cells);
    money_cells = {};
    auto parse_money = [&](const std::string& t) { return read_amount(t, decimal_comma); };

    StatementRead out;
    DateOrders orders;
    const std::string sep(1, m.separator);
    // Rows are kept in file order; the closing balance below relies on that order.
    for (std::size_t i = static_cast<std::size_t>(m.header_row) + 1; i < records.size(); ++i) {
        const auto& r = records[i];
        // Blank records are skipped without being reported as bad.
        if (blank_record(r)) continue;
        // A 1-based record number that counts the header and any preamble records.
        int line = static_cast<int>(i) + 1;
        // Rebuilds the record with the separator for the report; quoting is not restored.
        auto bad = [&](std::string reason) {
            std::string text;
            for (std::size_t k = 0; k < r.size(); ++k) text += (k ? sep : "") + r[k];
            out.bad.push_back({line, std::move(text), std::move(reason)});
        };
        // An unreadable date makes the row bad before any amount is read.
        std::string date_text = cell_at(r, c_date);
        auto date = parse_statement_date(date_text, m.day_first);
        if (!date) {
            bad(strf("The date \"%s\" cannot be read.", date_text.c_str()));
            continue;
        }
        // How the date reads the other way round, for the choice of order.
        if (auto other = parse_statement_date(date_text, !m.day_first)) {
            // A date that reads the other way as a different day leaves the order open. A date
            // that reads only in the chosen order settles it.
            if (*other != *date) orders.two_ways = true;
        } else {
            (m.day_first ? orders.only_day_first : orders.only_month_first) = true;
        }
        // A size read from its own column: empty counts as 0.
        std::string unreadable;
        // Used for in, out, fee and tax, which are magnitudes. The first unreadable cell is kept,
        // and the row becomes bad once all are read.
        auto size_of = [&](std::optional<std::size_t> c) -> double {
            std::string t = cell_at(r, c);
            if (t.empty()) return 0;
            auto v = parse_money(t);
            if (!v) {
                if (unreadable.empty()) unreadable = t;
                return 0;
            }
            return std::fabs(*v);
        };
        BankRow row;
        row.line = line;
        row.date = *date;
        row.description = cell_at(r, c_desc);
        row.reference = cell_at(r, c_ref);
        // The sign comes from the amount itself unless a direction column is named. For example,
        // "-5,000" with "Credit" gives +5000.
        if (single) {
            std::string t = cell_at(r, c_amount);
            if (t.empty()) {
                bad("The row has no amount.");
                continue;
            }
            auto v = parse_money(t);
            if (!v) {
                bad(strf("The amount \"%s\" cannot be read.", t.c_str()));
                continue;
            }
            row.amount = *v;
            // A direction column overrides the sign of the amount.
            if (c_dir) {
                std::string d = cell_at(r, c_dir);
                // An empty or unclear direction cell makes the row bad, instead of guessing from
                // the amount's sign.
                int dir = direction_of(d);
                if (dir == 0) {
                    bad(strf("The direction \"%s\" cannot be read.", d.c_str()));
                    continue;
                }
                // For example, "1,500" with "Cash Out" gives -1500.
                row.amount = dir * std::fabs(row.amount);
            }
        } else {
            // Both sizes are read before any check, so an unreadable money-out is reported even
            // when money-in read fine.
            double in = size_of(c_in), out_size = size_of(c_out);
            if (!unreadable.empty()) {
                bad(strf("The amount \"%s\" cannot be read.", unreadable.c_str()));
                continue;
            }
            // For example, empty in and "1,500" out give -1500; when both are filled, the row nets
            // them.
            row.amount = in - out_size;
        }
        // Zero, including both columns empty or in equal to out, counts as no amount.
        if (row.amount == 0) {
            bad("The row has no amount.");
            continue;
        }
        // Fee and tax are magnitudes, and an empty cell is 0.
        row.fee = size_of(c_fee);
        row.tax = size_of(c_tax);
        // The balance keeps its sign. An empty cell leaves it unset, so this row cannot supply the
        // closing balance.
        if (c_bal) {
            std::string t = cell_at(r, c_bal);
            if (!t.empty()) {
                if (auto v = parse_money(t)) row.balance = *v;
                else unreadable = t;
            }
        }
        // Catches unreadable fee, tax or balance cells, which would otherwise pass as 0 or as no
        // balance.
        if (!unreadable.empty()) {
            bad(strf("The amount \"%s\" cannot be read.", unreadable.c_str()));
            continue;
        }
        out.rows.push_back(std::move(row));
    }

    // The order is ambiguous unless some date reads day first only. For example, a file of only
    // "05/07/2026"-style dates is ambiguous; a single "13/07/2026" read day first settles it.
    out.order_ambiguous = !orders.only_day_first && (orders.two_ways || orders.only_month_first);

    if (!out.rows.empty()) {
        // The file's direction is judged from its first and last dates. Equal dates count as
        // oldest first.
        bool newest_first = out.rows.front().date > out.rows.back().date;
        auto take = [&](const BankRow& r) {
            if (!r.balance) return false;
            out.closing_balance = r.balance;
            out.closing_date = r.date;
            return true;
        };
        // Either way, the newest row that carries a balance gives the closing balance and its
        // date.
        if (newest_first) {
            for (auto it = out.rows.begin(); it != out.rows.end(); ++it)
                if (take(*it)) break;
        } else {
            for (auto it = out.rows.rbegin(); it != out.rows.rend(); ++it)
                if (take(*it)) break;
        }
    }
    return out;
}

}  // namespace core
