#include "core/http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <vector>

#include "core/text.h"

namespace fs = std::filesystem;

namespace core {
namespace {

// A reply larger than this is refused rather than held in memory; a backup of a very large book still
// fits many times over.
constexpr size_t MAX_REPLY_BYTES = size_t{1} << 30;

bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The folder of the running executable; empty when it cannot be told.
fs::path executable_dir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.is_absolute()) return {};
    return exe.parent_path();
}

// The folder of the file that holds this code (the executable itself, or a shared library).
fs::path engine_dir() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&_cafile), &info) == 0 || !info.dli_fname) return {};
    fs::path file(info.dli_fname);
    // The loader may report the executable by the relative name it was started with; a relative
    // name would resolve against the working directory, which is exactly what must not be searched.
    if (!file.is_absolute()) return {};
    return file.parent_path();
}

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(strf("Cannot read the CA file %s", path.c_str()));
    std::ostringstream s;
    s << in.rdbuf();
    if (!in && !in.eof()) throw Error(strf("Cannot read the CA file %s", path.c_str()));
    return s.str();
}

std::shared_ptr<const HttpsContext> make_context(const std::optional<std::string>& cafile) {
    auto ctx = std::make_shared<HttpsContext>();
    if (cafile) {
        ctx->ca_pem = read_whole(*cafile);
        ctx->ca_path = *cafile;
    }
    return ctx;
}

std::mutex g_ctx_mutex;
bool g_ctx_made = false;
std::shared_ptr<const HttpsContext> g_ctx;

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct Transfer {
    std::string body;
    std::string reason;  // of the last status line
    bool too_large = false;
    // The per-wait time-out: libcurl's low-speed check averages over the last few seconds, so bytes
    // just sent would hide a server that then says nothing; this watches for any progress at all.
    std::chrono::steady_clock::duration wait{};
    std::chrono::steady_clock::time_point last_progress = std::chrono::steady_clock::now();
    curl_off_t seen_down = -1, seen_up = -1;
    bool timed_out = false;
};

int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* t = static_cast<Transfer*>(user);
    auto now = std::chrono::steady_clock::now();
    if (down != t->seen_down || up != t->seen_up) {
        t->seen_down = down;
        t->seen_up = up;
        t->last_progress = now;
        return 0;
    }
    if (now - t->last_progress > t->wait) {
        t->timed_out = true;
        return 1;  // aborts the transfer
    }
    return 0;
}

// The callbacks run inside libcurl's C code, which no exception may cross: a failure to allocate ends the
// transfer instead.
size_t on_data(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (t->body.size() + n > MAX_REPLY_BYTES) {
        t->too_large = true;
        return 0;
    }
    try {
        t->body.append(data, n);
    } catch (...) {
        t->too_large = true;
        return 0;
    }
    return n;
}

void read_header(Transfer* t, std::string_view line);

size_t on_header(char* data, size_t size, size_t count, void* user) {
    size_t n = size * count;
    try {
        read_header(static_cast<Transfer*>(user), std::string_view(data, n));
    } catch (...) {
        static_cast<Transfer*>(user)->too_large = true;
        return 0;
    }
    return n;
}

void read_header(Transfer* t, std::string_view line) {
    // Room for the whole body at once: a backup is large, and growing a buffer that size step by step
    // costs more than the transfer.
    constexpr std::string_view length = "content-length:";
    if (line.size() > length.size() &&
        std::equal(length.begin(), length.end(), line.begin(),
                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
        std::string value = trim(line.substr(length.size()));
        char* end = nullptr;
        unsigned long long announced = std::strtoull(value.c_str(), &end, 10);
        if (end && *end == '\0' && !value.empty() && announced <= MAX_REPLY_BYTES && t->body.empty()) {
            try {
                t->body.reserve(static_cast<size_t>(announced));
            } catch (const std::bad_alloc&) {
                // Then the body grows as it comes, up to what memory allows.
            }
        }
    }
    if (line.starts_with("HTTP/")) {
        // "HTTP/1.1 404 Not Found": the reason phrase follows the second blank.
        size_t a = line.find(' ');
        size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
        t->reason = b == std::string_view::npos ? "" : trim(line.substr(b + 1));
    }
}

// Text that came from the other side, made fit to show: printable ASCII only, and not too long.
std::string printable(std::string_view s, size_t limit = 120) {
    std::string out;
    for (char c : s) {
        if (out.size() >= limit) break;
        out += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return out;
}

std::string without_query(const std::string& url) {
    return url.substr(0, url.find_first_of("?#"));
}

std::string percent_decode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

void replace_all(std::string& text, std::string_view what, std::string_view with) {
    if (what.empty()) return;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// The failure text with the address's query (where tokens travel) taken out, whatever libcurl or the
// reply put into it.
std::string scrub(std::string text, const std::string& url) {
    replace_all(text, url, without_query(url));
    size_t q = url.find('?');
    if (q == std::string::npos) return text;
    std::string query = url.substr(q + 1, url.find('#', q) - (q + 1));
    replace_all(text, query, "***");
    std::string_view rest(query);
    while (!rest.empty()) {
        size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        size_t eq = pair.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view value = pair.substr(eq + 1);
        // Short values (a page number, a flag) would blot out ordinary words; the services redact their
        // own tokens whatever their length.
        if (value.size() < 6) continue;
        replace_all(text, value, "***");
        replace_all(text, percent_decode(value), "***");
    }
    return text;
}

bool is_https(const std::string& url) {
    constexpr std::string_view scheme = "https://";
    if (url.size() < scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
}

std::string request(const std::string& url, const std::string* body, int timeout_s) {
    // Tokens travel in the body or the query, so only an encrypted, verified connection may carry them.
    if (!is_https(url)) throw HttpError(strf("Unknown address type: \"%s\" (an https:// address is needed)",
                                             printable(without_query(url), 200).c_str()));
    global_init();
    auto ctx = _https_ctx();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) throw HttpError("Cannot start an HTTPS request");
    CURL* c = curl.get();
    long wait = std::max(timeout_s, 1);
    Transfer t;
    char errbuf[CURL_ERROR_SIZE] = {};
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    auto add_header = [&](const char* h) {
        curl_slist* l = curl_slist_append(headers.get(), h);
        if (!l) throw HttpError("Cannot start an HTTPS request");
        (void)headers.release();
        headers.reset(l);
    };
    if (body) {
        add_header("Content-Type: application/json");
        // No "100 Continue" round trip before a large body.
        add_header("Expect:");
    }
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, HTTP_UA);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (ctx && !ctx->ca_pem.empty()) {
        curl_blob blob{const_cast<char*>(ctx->ca_pem.data()), ctx->ca_pem.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
        // Exactly that file: not also the certificate folder libcurl was built to look in.
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, wait);
    // Less than a byte a second for the whole time-out is a wait that timed out.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, wait);
    t.wait = std::chrono::seconds(wait);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (body) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
    }
    t.last_progress = std::chrono::steady_clock::now();
    CURLcode rc = curl_easy_perform(c);
    if (t.too_large) throw HttpError("The reply is too large to take in");
    if (t.timed_out) throw HttpError(strf("The connection timed out: no data for %ld seconds", wait));
    if (rc != CURLE_OK) {
        std::string text = errbuf[0] ? errbuf : curl_easy_strerror(rc);
        throw HttpError(scrub(printable(trim(text), 300), url));
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        throw HttpError(scrub(strf("HTTP Error %ld: %s", status, printable(t.reason).c_str()), url));
    return std::move(t.body);
}

Json parse_reply(const std::string& text, const std::string& url) {
    try {
        return json_parse(text);
    } catch (const Error& e) {
        throw HttpError(scrub(printable(e.what(), 300), url));
    }
}

}  // namespace

std::optional<std::string> _cafile() {
    std::vector<fs::path> dirs;
    for (const fs::path& d : {executable_dir(), engine_dir()})
        if (!d.empty() && std::find(dirs.begin(), dirs.end(), d) == dirs.end()) dirs.push_back(d);
    for (const auto& d : dirs)
        if (is_file(d / "cacert.pem")) return (d / "cacert.pem").string();
    // The platform's published CA bundle: Debian and Ubuntu, Fedora and RHEL, openSUSE, macOS and Alpine.
    for (const char* bundle : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                               "/etc/ssl/ca-bundle.pem", "/etc/ssl/cert.pem"})
        if (is_file(bundle)) return std::string(bundle);
    return std::nullopt;
}

const HttpsContext* _https_ctx() {
    std::lock_guard lock(g_ctx_mutex);
    if (!g_ctx_made) {
        g_ctx_made = true;
        try {
            g_ctx = make_context(_cafile());
        } catch (const std::exception&) {
            g_ctx.reset();  // none: libcurl's own default trust store, still verifying
        }
    }
    return g_ctx.get();
}

void _trust_cafile(const std::optional<std::string>& path) {
    auto ctx = make_context(path);
    std::lock_guard lock(g_ctx_mutex);
    g_ctx_made = true;
    // Earlier contexts stay alive: a request on another thread may still be reading one.
    static std::vector<std::shared_ptr<const HttpsContext>> retired;
    if (g_ctx) retired.push_back(g_ctx);
    g_ctx = std::move(ctx);
}

Json _http_post(const std::string& url, const Json& payload, int timeout_s) {
    std::string body = json_compact(payload);
    return parse_reply(request(url, &body, timeout_s), url);
}

Json _http_get(const std::string& url, int timeout_s) {
    return parse_reply(request(url, nullptr, timeout_s), url);
}

Json _http_post_text(const std::string& url, const std::string& json_body, int timeout_s) {
    return parse_reply(request(url, &json_body, timeout_s), url);
}

std::string _http_get_text(const std::string& url, int timeout_s) {
    return request(url, nullptr, timeout_s);
}

Json _parse_reply(const std::string& text, const std::string& url) {
    return parse_reply(text, url);
}

std::string percent_encode(std::string_view value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (char ch : value) {
        auto c = static_cast<unsigned char>(ch);
        bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (alnum || ch == '_' || ch == '.' || ch == '-' || ch == '~' || ch == '/') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string redact(std::string text, std::string_view secret) {
    if (secret.empty()) return text;
    replace_all(text, secret, "***");
    replace_all(text, percent_encode(secret), "***");
    // As a JSON text would quote it.
    std::string quoted = json_compact(Json(std::string(secret)));
    replace_all(text, std::string_view(quoted).substr(1, quoted.size() - 2), "***");
    return text;
}

}  // namespace core
