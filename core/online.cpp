#include "core/online.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/books.h"
#include "core/clock.h"
#include "core/credentials.h"
#include "core/dashboard.h"
#include "core/db.h"
#include "core/files.h"
#include "core/http.h"
#include "core/ledger.h"
#include "core/statements.h"
#include "core/text.h"
#include "core/version.h"

#ifndef TAVELO_DEFAULT_ONLINE_SERVER
#error "TAVELO_DEFAULT_ONLINE_SERVER comes from the build (CMake DEFAULT_ONLINE_SERVER)"
#endif

namespace fs = std::filesystem;

namespace core {

const char* const DEFAULT_ONLINE_SERVER = TAVELO_DEFAULT_ONLINE_SERVER;

namespace {

constexpr const char* TOKEN_KEY = "online_token";

std::string server_setting() {
    auto stored = get_setting("online_server");
    return stored ? *stored : std::string(DEFAULT_ONLINE_SERVER);
}

std::string without_trailing_slashes(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

// The reply must be an object; anything else is a failure like a transport one.
const Json& reply_object(const Json& reply) {
    if (!reply.is_object()) throw HttpError("The reply is not a JSON object");
    return reply;
}

// A reply member as message text: a text as it is, another value in its JSON form.
std::string member_text(const Json& reply, const char* member) {
    const Json& v = reply.at(member);
    return v.is_string() ? v.get<std::string>() : json_compact(v);
}

// The reply's `error`, or the fallback when it has none worth showing.
std::string reply_error(const Json& reply, const char* fallback) {
    return json_truthy(reply, "error") ? member_text(reply, "error") : std::string(fallback);
}

std::string query(const OnlineConfig& cfg) {
    return "?shop=" + percent_encode(cfg.shop) + "&token=" + percent_encode(cfg.token);
}

// --- Base64 (standard alphabet, with padding, no line breaks) ---

constexpr char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes the Base64 of `in` (at most a few megabytes) at `out`, which has room for 4 * ceil(n / 3)
// characters and one more byte, which is overwritten with a NUL; gives the end of the text.
char* base64_encode_to(std::string_view in, char* out) {
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out), reinterpret_cast<const unsigned char*>(in.data()),
                            static_cast<int>(in.size()));
    return out + n;
}

// Characters outside the alphabet (line breaks, blanks) are skipped; padding must complete the last
// group of four exactly and nothing but more padding may follow it.
std::string base64_decode(std::string_view in) {
    static const std::array<signed char, 256> table = [] {
        std::array<signed char, 256> t{};
        t.fill(-1);
        for (int k = 0; k < 64; ++k) t[static_cast<unsigned char>(B64[k])] = static_cast<signed char>(k);
        return t;
    }();
    const std::string bad = "The backup could not be decoded (incorrect Base64 padding).";
    std::string out(in.size() / 4 * 3 + 3, '\0');
    char* o = out.data();
    unsigned acc = 0;
    int n = 0, pad = 0;
    for (char ch : in) {
        int v = table[static_cast<unsigned char>(ch)];
        if (v < 0) {
            if (ch == '=') ++pad;
            continue;
        }
        if (pad) throw Error(bad);  // data after padding
        acc = acc << 6 | static_cast<unsigned>(v);
        if (++n == 4) {
            *o++ = static_cast<char>(acc >> 16);
            *o++ = static_cast<char>((acc >> 8) & 0xff);
            *o++ = static_cast<char>(acc & 0xff);
            acc = 0;
            n = 0;
        }
    }
    if (n == 2 && pad == 2) {
        *o++ = static_cast<char>(acc >> 4);
    } else if (n == 3 && pad == 1) {
        *o++ = static_cast<char>(acc >> 10);
        *o++ = static_cast<char>((acc >> 2) & 0xff);
    } else if (n != 0 || pad != 0) {
        throw Error(bad);
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

// The cloud keeps a copy of a book file; books on a server are never sent or replaced as a file.
constexpr const char* SERVER_NOT_CLOUD = "Cloud backups are only for books in a file, not for books on a server.";

// The backup's request body, {"db_b64": "..."}, written straight from the file: the Base64 text of a
// large book is made once, in place, rather than built up and copied into a JSON text afterwards.
std::string backup_body(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Error(strf("Cannot read the book file: %s", std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        throw Error(strf("Cannot read the book file: %s", std::strerror(err)));
    }
    // The Base64 coder ends each piece with a NUL, which the next piece (or the closing tail) overwrites.
    const std::string head = "{\"db_b64\": \"", tail = "\"}";
    size_t size = static_cast<size_t>(st.st_size);
    std::string body(head.size() + (size + 2) / 3 * 4 + tail.size(), '\0');
    char* out = std::copy(head.begin(), head.end(), body.data());
    // Whole groups of three bytes from each read, so that padding can only come at the very end.
    std::vector<char> buffer(3 * 256 * 1024);
    size_t held = 0, total = 0;
    for (;;) {
        ssize_t got = ::read(fd, buffer.data() + held, buffer.size() - held);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int err = errno;
            ::close(fd);
            throw Error(strf("Cannot read the book file: %s", std::strerror(err)));
        }
        held += static_cast<size_t>(got);
        total += static_cast<size_t>(got);
        if (total > size) break;  // the file grew while being read
        if (got == 0 || held == buffer.size()) {
            size_t whole = got == 0 ? held : held / 3 * 3;
            out = base64_encode_to(std::string_view(buffer.data(), whole), out);
            std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(whole),
                      buffer.begin() + static_cast<std::ptrdiff_t>(held), buffer.begin());
            held -= whole;
            if (got == 0) break;
        }
    }
    ::close(fd);
    if (total != size) throw Error("The book file changed while it was being read; try again.");
    out = std::copy(tail.begin(), tail.end(), out);
    return body;
}

// The restore's reply, read without handing the backup's Base64 text (often tens of megabytes) through
// the general JSON parser, which would take seconds for it.
struct LatestBackup {
    Json reply;                // the reply's object, with `db_b64` given as ""
    std::string_view db_b64;   // the Base64 text, within the reply's text
};

// The span of the value of the top-level member `name` of a JSON object text, when that value is a
// string written without escapes and the member appears once; nothing otherwise (the caller then parses
// the whole text instead).
std::optional<std::pair<size_t, size_t>> plain_string_member(std::string_view text, std::string_view name) {
    size_t i = 0, n = text.size();
    auto blanks = [&] {
        while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    };
    // From an opening quote to just past the closing one; whether there was any escape.
    auto skip_string = [&](bool& escaped) {
        escaped = false;
        for (++i; i < n; ++i) {
            if (text[i] == '\\') {
                escaped = true;
                ++i;
            } else if (text[i] == '"') {
                ++i;
                return true;
            }
        }
        return false;
    };
    std::optional<std::pair<size_t, size_t>> found;
    int seen = 0;
    blanks();
    if (i >= n || text[i] != '{') return std::nullopt;
    ++i;
    blanks();
    if (i < n && text[i] == '}') return std::nullopt;
    for (;;) {
        blanks();
        if (i >= n || text[i] != '"') return std::nullopt;
        size_t key_start = i + 1;
        bool escaped = false;
        if (!skip_string(escaped)) return std::nullopt;
        std::string_view key = text.substr(key_start, i - 1 - key_start);
        blanks();
        if (i >= n || text[i] != ':') return std::nullopt;
        ++i;
        blanks();
        if (i >= n) return std::nullopt;
        if (escaped || key == name) ++seen;
        if (!escaped && key == name && text[i] == '"') {
            size_t start = i + 1;
            bool value_escaped = false;
            if (!skip_string(value_escaped) || value_escaped) return std::nullopt;
            found = std::make_pair(start, i - 1);
        } else {
            int depth = 0;
            while (i < n) {
                char c = text[i];
                if (c == '"') {
                    bool e = false;
                    if (!skip_string(e)) return std::nullopt;
                    continue;
                }
                if (c == '{' || c == '[') {
                    ++depth;
                } else if (c == '}' || c == ']') {
                    if (depth == 0) break;
                    --depth;
                } else if (c == ',' && depth == 0) {
                    break;
                }
                ++i;
            }
        }
        blanks();
        if (i < n && text[i] == ',') {
            ++i;
            continue;
        }
        if (i < n && text[i] == '}') break;
        return std::nullopt;
    }
    if (seen != 1 || !found) return std::nullopt;
    // Only plain printable ASCII, as Base64 and the blanks around it are; anything else goes the long way.
    for (size_t k = found->first; k < found->second; ++k)
        if (text[k] < 0x20 || text[k] > 0x7e) return std::nullopt;
    return found;
}

LatestBackup read_latest_backup(const std::string& text, const std::string& url) {
    LatestBackup out;
    if (auto span = plain_string_member(text, "db_b64")) {
        // Everything but the large text still goes through the parser, which checks that it is JSON.
        std::string rest = text.substr(0, span->first);
        rest.append(text, span->second, std::string::npos);
        out.reply = _parse_reply(rest, url);
        out.db_b64 = std::string_view(text).substr(span->first, span->second - span->first);
        return out;
    }
    out.reply = _parse_reply(text, url);
    return out;
}

Json top_lines(const std::vector<StatementLine>& lines) {
    std::vector<const StatementLine*> order;
    for (const auto& l : lines) order.push_back(&l);
    // The statement lists accounts in code order; a stable sort keeps that order among equal amounts.
    std::stable_sort(order.begin(), order.end(),
                     [](const StatementLine* a, const StatementLine* b) { return a->amount > b->amount; });
    Json out = Json::array();
    for (size_t i = 0; i < order.size() && i < 6; ++i) {
        Json item = Json::object();
        item["name"] = order[i]->name;
        item["amount"] = order[i]->amount;
        out.push_back(std::move(item));
    }
    return out;
}

}  // namespace

OnlineConfig online_config() {
    OnlineConfig cfg;
    cfg.server = server_setting();
    cfg.shop = get_setting("online_shop", "");
    cfg.token = read_credential(TOKEN_KEY);
    cfg.enabled = get_setting("online_enabled", "0") == "1";
    return cfg;
}

void set_online_config(std::string_view server, std::string_view shop, std::string_view token, bool enabled) {
    // The other fields do not depend on the token: they are kept even when the credential storage is
    // not there to take it.
    tx([&] {
        set_setting("online_server", without_trailing_slashes(trim(server)));
        set_setting("online_shop", trim(shop));
        set_setting("online_enabled", enabled ? "1" : "0");
    });
    try {
        save_credential(TOKEN_KEY, trim(token));
    } catch (const CredentialError& e) {
        throw CredentialError(strf("The other online settings were saved. %s", e.what()));
    }
}

Json build_online_snapshot() {
    std::string as_of = today();
    std::string fy = fy_start();
    DashboardFigures d = dashboard();
    BalanceSheet bs = balance_sheet(as_of);
    IncomeStatement is = income_statement(fy, as_of);
    Json s = Json::object();
    s["schema"] = "fin1";
    s["app"] = "TVL";
    s["version"] = APP_VERSION;
    s["company"] = get_setting("company_name", "");
    s["as_of"] = as_of;
    s["fy_start"] = fy;
    s["cash"] = d.cash;
    s["income"] = d.income;
    s["expense"] = d.expense;
    s["profit"] = d.profit;
    s["receivable"] = d.receivable;
    s["payable"] = d.payable;
    s["total_assets"] = bs.total_assets;
    s["total_liabilities"] = bs.total_liabilities;
    s["total_equity"] = bs.total_equity;
    s["balanced"] = bs.balances;
    s["top_income"] = top_lines(is.income);
    s["top_expense"] = top_lines(is.expense);
    return s;
}

std::pair<bool, std::string> push_online(int timeout_s) {
    std::string token;
    try {
        OnlineConfig cfg = online_config();
        token = cfg.token;
        if (cfg.shop.empty() || cfg.token.empty()) return {false, "Online not set up (shop/token missing)."};
        Json body = Json::object();
        body["shop"] = cfg.shop;
        body["token"] = cfg.token;
        body["snapshot"] = build_online_snapshot();
        Json reply = _http_post(cfg.server + "/api/push", body, timeout_s);
        reply_object(reply);
        if (json_truthy(reply, "ok")) return {true, "Dashboard updated."};
        return {false, redact(reply_error(reply, "Rejected"), token)};
    } catch (const std::exception& e) {
        return {false, redact(e.what(), token)};
    }
}

std::pair<bool, std::string> cloud_backup(int timeout_s) {
    std::string token;
    try {
        OnlineConfig cfg = online_config();
        token = cfg.token;
        if (cfg.shop.empty() || cfg.token.empty()) return {false, "Online not set up."};
        if (on_server()) return {false, SERVER_NOT_CLOUD};
        Json reply = _http_post_text(cfg.server + "/api/backup" + query(cfg), backup_body(db_path()), timeout_s);
        reply_object(reply);
        if (json_truthy(reply, "ok")) return {true, "Backed up to cloud."};
        return {false, redact(reply_error(reply, "Rejected"), token)};
    } catch (const std::exception& e) {
        return {false, redact(e.what(), token)};
    }
}

std::pair<bool, std::string> cloud_restore(int timeout_s) {
    std::string token;
    try {
        OnlineConfig cfg = online_config();
        token = cfg.token;
        if (cfg.shop.empty() || cfg.token.empty()) return {false, "Online not set up."};
        if (on_server()) return {false, std::string(SERVER_NOT_CLOUD) + BOOKS_KEPT};
        std::string url = cfg.server + "/api/backup/latest" + query(cfg);
        std::string text = _http_get_text(url, timeout_s);
        LatestBackup latest = read_latest_backup(text, url);
        const Json& reply = reply_object(latest.reply);
        std::string_view db_b64 = latest.db_b64;
        if (db_b64.empty()) {
            auto member = reply.find("db_b64");
            if (member != reply.end() && member->is_string()) db_b64 = member->get_ref<const std::string&>();
        }
        if (!json_truthy(reply, "ok") || db_b64.empty())
            return {false, redact(reply_error(reply, "No backup found"), token)};

        // The download goes into a file of its own beside the books and is checked there; the books are
        // touched only once it has passed, and then replaced in one rename.
        std::string bytes = base64_decode(db_b64);
        db_b64 = {};
        text = std::string();  // a large text is worth giving back before the file work
        fs::path books = db_path();
        ReplacingFile download(books, ReplacingFile::Target::Own, "Cannot write beside the books");
        download.write(bytes);
        bytes.clear();
        bytes.shrink_to_fit();
        _check_book_file(download.path(), "The downloaded backup");
        _replace_books(download);
        return {true, "Restored from cloud. Please restart."};
    } catch (const std::exception& e) {
        return {false, redact(e.what(), token)};
    }
}

UpdateCheck check_update(int timeout_s) {
    UpdateCheck out;
    out.current = APP_VERSION;
    out.latest = APP_VERSION;
    try {
        Json reply = _http_get(server_setting() + "/api/version", timeout_s);
        reply_object(reply);
        std::string latest = json_truthy(reply, "version") ? member_text(reply, "version") : APP_VERSION;
        std::string notes = reply.contains("notes") && !reply["notes"].is_null() ? member_text(reply, "notes") : "";
        out.latest = latest;
        out.update = latest != out.current;
        out.notes = notes;
    } catch (const std::exception& e) {
        out.latest = APP_VERSION;
        out.update = false;
        out.error = e.what();
    }
    return out;
}

}  // namespace core
