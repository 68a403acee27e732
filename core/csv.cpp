#include "core/csv.h"

#include <csv.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "core/chart.h"
#include "core/dates.h"
#include "core/db.h"
#include "core/enterprises.h"
#include "core/files.h"
#include "core/journal.h"
#include "core/numbers.h"
#include "core/savepoint.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace core {
namespace {

std::string system_reason(int err) {
    return std::strerror(err);
}

// Closes a file descriptor on every way out.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// The whole file, refused when it is over the limit. Reading stops one byte past the limit, so a
// device or pipe that never ends is refused too.
std::string read_limited(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw Error(strf("Cannot open \"%s\": %s", path.c_str(), system_reason(errno).c_str()));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw Error(strf("Cannot read \"%s\": %s", path.c_str(), system_reason(errno).c_str()));
    if (S_ISDIR(st.st_mode))
        throw Error(strf("Cannot read \"%s\": %s", path.c_str(), system_reason(EISDIR).c_str()));
    auto too_large = [&] {
        return Error(strf("The file \"%s\" is too large to import: the limit is %zu MB.", path.c_str(),
                          MAX_IMPORT_BYTES / (1024 * 1024)));
    };
    if (S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) > MAX_IMPORT_BYTES) throw too_large();

    std::string data;
    data.resize(S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : 64 * 1024);
    std::size_t used = 0;
    for (;;) {
        if (used == data.size()) {
            if (used > MAX_IMPORT_BYTES) throw too_large();
            data.resize(std::min(data.size() * 2, MAX_IMPORT_BYTES + 1));
        }
        ssize_t n = ::read(fd.get(), data.data() + used, data.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Error(strf("Cannot read \"%s\": %s", path.c_str(), system_reason(errno).c_str()));
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    if (used > MAX_IMPORT_BYTES) throw too_large();
    data.resize(used);
    return data;
}

// Where the text stops being well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF), or npos.
std::size_t invalid_utf8_at(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len = utf8_at(s, i).len;
        if (len == 0) return i;
        i += len;
    }
    return std::string_view::npos;
}

// The line (from 1) that the byte at `pos` is on, with CR LF, LF and CR each ending a line.
std::size_t line_of(std::string_view s, std::size_t pos) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < pos && i < s.size(); ++i) {
        if (s[i] == '\n' || (s[i] == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n'))) ++line;
    }
    return line;
}

// The reader library goes its own way on two kinds of broken quoting: after a closing quote followed
// by other text ("Maize" sold) it keeps the cell open up to the next quote, and a quote that is never
// closed takes in the rest of the file. Either would silently merge the lines that follow into one
// cell, so such files are refused with the line to fix.
void check_quotes(const std::string& path, std::string_view s) {
    enum { FIELD_START, UNQUOTED, QUOTED, QUOTE_IN_QUOTED } state = FIELD_START;
    std::size_t opened_at = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        bool ends_field = c == ',' || c == '\r' || c == '\n';
        switch (state) {
            case FIELD_START:
                if (c == '"') {
                    state = QUOTED;
                    opened_at = i;
                } else if (!ends_field) {
                    state = UNQUOTED;
                }
                break;
            case UNQUOTED:
                if (ends_field) state = FIELD_START;
                break;
            case QUOTED:
                if (c == '"') state = QUOTE_IN_QUOTED;
                break;
            case QUOTE_IN_QUOTED:
                if (c == '"')
                    state = QUOTED;
                else if (ends_field)
                    state = FIELD_START;
                else
                    throw Error(
                        strf("Cannot read \"%s\": on line %zu a quoted cell goes on after its closing "
                             "quote. Put the whole cell in quotes, with every quote inside it doubled, "
                             "and import the file again.",
                             path.c_str(), line_of(s, i)));
                break;
        }
    }
    if (state == QUOTED)
        throw Error(strf("Cannot read \"%s\": the quoted cell that starts on line %zu is never closed.",
                         path.c_str(), line_of(s, opened_at)));
}

// What the parser hands over while it runs. Its callbacks are C, so nothing may be thrown through them.
struct ParseState {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> cells;
    bool out_of_memory = false;
};

int no_blanks(unsigned char) {
    return 0;  // cells keep their blanks; each column trims its own, and header names must match exactly
}

void on_cell(void* s, std::size_t len, void* data) {
    auto* st = static_cast<ParseState*>(data);
    try {
        st->cells.emplace_back(s ? static_cast<const char*>(s) : "", s ? len : 0);
    } catch (...) {
        st->out_of_memory = true;
    }
}

void on_row_end(int, void* data) {
    auto* st = static_cast<ParseState*>(data);
    try {
        st->records.push_back(std::move(st->cells));
    } catch (...) {
        st->out_of_memory = true;
    }
    st->cells.clear();
}

// Owns the parser's buffers.
class Parser {
  public:
    Parser() {
        if (csv_init(&p_, 0) != 0) throw std::bad_alloc();
        csv_set_space_func(&p_, no_blanks);
    }
    ~Parser() { csv_free(&p_); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    csv_parser* get() { return &p_; }

  private:
    csv_parser p_{};
};

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string cell_text(const Value& v) {
    const auto& var = v.variant();
    if (auto* s = std::get_if<std::string>(&var)) return *s;
    if (auto* n = std::get_if<std::int64_t>(&var)) return std::to_string(*n);
    if (auto* d = std::get_if<double>(&var)) return real_text(*d);
    return {};
}

// Writes rows to a file beside the target and moves it over the target once it is complete and on disk.
class CsvWriter {
  public:
    explicit CsvWriter(const std::string& path)
        : file_(path, ReplacingFile::Target::Chosen, strf("Cannot write \"%s\"", path.c_str())) {}

    void row(const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i) buf_ += ',';
            const std::string& c = cells[i];
            // A lone empty cell is quoted, or the row would read back as an empty line.
            if (c.find_first_of(",\"\r\n") != std::string::npos || (cells.size() == 1 && c.empty())) {
                buf_ += '"';
                for (char ch : c) {
                    if (ch == '"') buf_ += '"';
                    buf_ += ch;
                }
                buf_ += '"';
            } else {
                buf_ += c;
            }
        }
        buf_ += "\r\n";
        if (buf_.size() >= 1 << 16) flush();
    }

    void finish() {
        flush();
        file_.commit();
    }

  private:
    void flush() {
        file_.write(buf_);
        buf_.clear();
    }

    ReplacingFile file_;
    std::string buf_;
};

}  // namespace

std::string _read_import_file(const std::string& path) {
    return read_limited(path);
}

std::string _trim_cell(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size()) {
        auto [cp, len] = utf8_at(s, b);
        if (len == 0 || !is_unicode_space(cp)) break;
        b += len;
    }
    std::size_t e = s.size();
    while (e > b) {
        std::size_t start = e - 1;
        while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        auto [cp, len] = utf8_at(s, start);
        if (len != e - start || !is_unicode_space(cp)) break;
        e = start;
    }
    return std::string(s.substr(b, e - b));
}

std::optional<std::size_t> CsvColumns::find(std::string_view name) const {
    for (std::size_t i = header_.size(); i-- > 0;)
        if (header_[i] == name) return i;
    return std::nullopt;
}

std::string CsvColumns::cell(const std::vector<std::string>& record, std::string_view name) const {
    auto i = find(name);
    if (!i || *i >= record.size()) return {};
    return _trim_cell(record[*i]);
}

void _read_csv(const std::string& path,
               const std::function<void(std::vector<std::string>& cells)>& on_record) {
    std::string data = read_limited(path);
    std::string_view text(data);
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (std::size_t bad = invalid_utf8_at(text); bad != std::string_view::npos)
        throw Error(
            strf("Cannot read \"%s\": it is not UTF-8 text (line %zu has a byte that is not). Save it "
                 "as CSV UTF-8 and import it again.",
                 path.c_str(), line_of(text, bad)));
    check_quotes(path, text);

    Parser parser;
    ParseState st;
    auto hand_on = [&] {
        if (st.out_of_memory) throw std::bad_alloc();
        for (auto& record : st.records) on_record(record);
        st.records.clear();
    };
    // In slices, so that only a slice's worth of records is held at a time.
    constexpr std::size_t SLICE = 1 << 20;
    for (std::size_t at = 0; at < text.size(); at += SLICE) {
        std::size_t len = std::min(SLICE, text.size() - at);
        if (csv_parse(parser.get(), text.data() + at, len, on_cell, on_row_end, &st) != len)
            throw Error(strf("Cannot read \"%s\": %s", path.c_str(), csv_strerror(csv_error(parser.get()))));
        hand_on();
    }
    csv_fini(parser.get(), on_cell, on_row_end, &st);
    hand_on();
}

std::string export_csv(const std::string& path, const std::vector<std::string>& header,
                       const std::vector<std::vector<Value>>& rows) {
    CsvWriter out(path);
    out.row(header);
    std::vector<std::string> cells;
    for (const auto& r : rows) {
        cells.clear();
        for (const Value& v : r) cells.push_back(cell_text(v));
        out.row(cells);
    }
    out.finish();
    return path;
}

std::string export_csv_rows(const std::string& path, const std::vector<std::string>& header,
                            const std::function<void(const CsvRowWriter& write)>& rows) {
    CsvWriter out(path);
    out.row(header);
    std::vector<std::string> cells;
    rows([&](const std::vector<Value>& r) {
        cells.clear();
        for (const Value& v : r) cells.push_back(cell_text(v));
        out.row(cells);
    });
    out.finish();
    return path;
}

std::string export_journal_csv(const std::string& path) {
    CsvWriter out(path);
    out.row({"date", "memo", "source", "ref", "account_code", "account", "debit", "credit"});
    std::vector<std::string> cells(8);
    // Streamed: a journal of a million lines is never held in memory.
    each(
        "SELECT j.entry_date, j.memo, j.source, j.reference, a.code, a.name, l.debit, l.credit "
        "FROM journal j JOIN journal_lines l ON l.journal_id = j.id "
        "LEFT JOIN accounts a ON a.id = l.account_id "
        "WHERE j.voided = 0 ORDER BY j.entry_date, j.id, l.id",
        {}, [&](const Cursor& c) {
            for (int i = 0; i < 6; ++i) cells[i].assign(c.text(i));
            for (int i = 6; i < 8; ++i) cells[i] = c.is_null(i) ? std::string() : real_text(c.num(i));
            out.row(cells);
        });
    out.finish();
    return path;
}

int import_accounts_csv(const std::string& path) {
    SoleUser alone;
    int added = 0;
    std::optional<CsvColumns> cols;
    std::unordered_set<std::string> seen;
    // All or nothing: an interrupted import adds no account, and doing it again adds them all once.
    tx([&] {
        _read_csv(path, [&](std::vector<std::string>& record) {
            if (!cols) {
                cols.emplace(record);
                return;
            }
            std::string code = cols->cell(record, "code"), name = cols->cell(record, "name");
            std::string type_cell = lower_ascii(cols->cell(record, "type"));
            std::string type;
            for (std::string_view t : ACCOUNT_TYPES)
                if (lower_ascii(t) == type_cell) type = t;
            if (code.empty() || name.empty() || type.empty()) return;
            if (!seen.insert(code).second || account_by_code(code)) return;
            add_account(code, name, type, cols->cell(record, "subtype"), false);
            ++added;
        });
    });
    return added;
}

std::pair<int, std::vector<int>> import_transactions_csv(const std::string& path,
                                                         std::vector<std::string>* reasons) {
    int posted = 0;
    std::vector<int> skipped;
    std::optional<CsvColumns> cols;
    int row = 1;
    std::unordered_map<std::string, std::optional<std::int64_t>> ids;
    auto id_of = [&](const std::string& code) {
        auto it = ids.find(code);
        if (it == ids.end()) {
            auto a = account_by_code(code);
            it = ids.emplace(code, a ? std::optional(a->id) : std::nullopt).first;
        }
        return it->second;
    };
    // Enterprises by name, case aside; retired ones too, as a history may reach back to them.
    std::unordered_map<std::string, std::int64_t> enterprise_ids;
    for (const Enterprise& e : enterprises(false)) enterprise_ids.emplace(lower_ascii(e.name), e.id);
    // The rows posted commit together, once, at the end: an interrupted import posts nothing, so importing
    // the file again cannot post a row twice. Each row is a savepoint of its own, so that a row whose
    // posting fails is undone alone and skipped. The rows' words go into the search index together at the
    // end, which a savepoint per row would otherwise write out row by row.
    tx([&] {
        EntryWordsLater words;
        _read_csv(path, [&](std::vector<std::string>& record) {
            if (!cols) {
                cols.emplace(record);
                return;
            }
            ++row;
            std::string kind = lower_ascii(cols->cell(record, "kind"));
            std::optional<double> amount = parse_amount(cols->cell(record, "amount"));
            std::string cash_code = cols->cell(record, "cash_code");
            std::optional<std::int64_t> account = id_of(cols->cell(record, "account_code"));
            std::optional<std::int64_t> cash = id_of(cash_code.empty() ? "1000" : cash_code);
            std::string date = cols->cell(record, "date");
            bool good = amount && std::isfinite(*amount) && *amount > 0 && account && cash &&
                        (kind == "income" || kind == "expense") && parse_iso_date(date);
            std::string reason = good ? "" : "The row is not a complete, valid transaction.";
            // An empty or absent enterprise is the whole farm's; a name the books do not know is refused
            // rather than guessed at.
            std::optional<std::int64_t> enterprise;
            const std::string enterprise_name = cols->cell(record, "enterprise");
            if (good && !enterprise_name.empty()) {
                auto found = enterprise_ids.find(lower_ascii(enterprise_name));
                if (found == enterprise_ids.end()) {
                    good = false;
                    reason = "There is no enterprise named \"" + enterprise_name + "\".";
                } else {
                    enterprise = found->second;
                }
            }
            if (good) {
                try {
                    savepoint([&] {
                        std::string memo = cols->cell(record, "memo");
                        if (kind == "income")
                            record_income(date, *amount, *account, *cash, memo, std::nullopt, "", std::nullopt,
                                          std::nullopt, enterprise);
                        else
                            record_expense(date, *amount, *account, *cash, memo, std::nullopt, "", std::nullopt,
                                           std::nullopt, enterprise);
                    });
                } catch (const TransactionLost&) {
                    throw;
                } catch (const Error& e) {
                    good = false;
                    reason = e.what();
                }
            }
            if (good) {
                ++posted;
            } else {
                skipped.push_back(row);
                if (reasons) reasons->push_back(reason);
            }
        });
        words.add();
    });
    return {posted, skipped};
}

}  // namespace core
