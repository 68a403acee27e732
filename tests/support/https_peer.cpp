/*
 * Runs a real HTTPS server on a loopback port for tests, with certificates made in memory by
 * OpenSSL, and keeps tests away from the user's keyring. The first HttpsPeer builds one shared
 * Material (two self-signed CAs and three server certificates on one key), writes the trusted CA
 * to a PEM file and hands it to the engine once. Each peer then serves its chosen certificate from
 * its own thread. Every GET, POST, PUT or DELETE request goes through Impl::serve, which records a
 * copy under the mutex, finds the handler for method and exact path, and turns its Reply into an
 * httplib response.
 */
#include "tests/support/https_peer.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "core/credentials.h"
#include "core/http.h"

namespace fs = std::filesystem;

namespace testsupport {
namespace {

// Sizes are compared first so that std::equal never reads past the end of b; each char is cast to
// unsigned char because std::tolower is undefined for negative values.
bool iequal(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

[[noreturn]] void ssl_fail(const char* what) {
    throw std::runtime_error(std::string("test certificates: ") + what);
}

// The caller owns the key; Material frees its keys in its destructor.
EVP_PKEY* new_key() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) ssl_fail("key generation");
    return key;
}

// The value is parsed as in an OpenSSL config file ("critical,CA:TRUE"). X509_add_ext stores a
// copy, so the parsed extension is freed here.
void add_ext(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
    if (!ext || !X509_add_ext(cert, ext, -1)) ssl_fail("extension");
    X509_EXTENSION_free(ext);
}

// A version 3 certificate for the key; self-signed when there is no issuer.
X509* new_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, const char* san, long serial) {
    X509* cert = X509_new();
    if (!cert) ssl_fail("certificate");
    // Version numbers are zero-based, so 2 means a version 3 certificate.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Valid from an hour before now until 30 days from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Tavelo tests"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    // A self-signed certificate names its own subject as issuer.
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The issuer is the source of the authority key identifier; for a self-signed certificate that
    // is the certificate itself.
    X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    bool ca = san == nullptr;
    add_ext(cert, &ctx, NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
    add_ext(cert, &ctx, NID_key_usage, ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
    add_ext(cert, &ctx, NID_subject_key_identifier, "hash");
    if (!ca) {
        add_ext(cert, &ctx, NID_authority_key_identifier, "keyid:always");
        add_ext(cert, &ctx, NID_ext_key_usage, "serverAuth");
        add_ext(cert, &ctx, NID_subject_alt_name, san);
    }
    // Signed with the issuer's key, or with the certificate's own key when it is self-signed.
    if (!X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256())) ssl_fail("signing");
    return cert;
}

// The test CAs and server certificates, made once per process; the folder goes when the process ends.
struct Material {
    EVP_PKEY* ca_key = nullptr;
    X509* ca = nullptr;
    EVP_PKEY* other_ca_key = nullptr;
    X509* other_ca = nullptr;
    EVP_PKEY* server_key = nullptr;
    X509* trusted = nullptr;
    X509* other = nullptr;
    X509* wrong_host = nullptr;
    fs::path dir;
    std::string ca_file;

    // Both CAs carry the same name and serial 1, so the OtherCa server certificate names the same
    // issuer as the trusted one and is told apart only by its signature. All three server
    // certificates share server_key, with serials 2, 3 and 4.
    Material() {
        ca_key = new_key();
        ca = new_cert(ca_key, "Tavelo test CA", nullptr, nullptr, nullptr, 1);
        other_ca_key = new_key();
        other_ca = new_cert(other_ca_key, "Tavelo test CA", nullptr, nullptr, nullptr, 1);
        server_key = new_key();
        trusted = new_cert(server_key, "127.0.0.1", ca, ca_key, "IP:127.0.0.1,DNS:localhost", 2);
        other = new_cert(server_key, "127.0.0.1", other_ca, other_ca_key, "IP:127.0.0.1,DNS:localhost", 3);
        wrong_host = new_cert(server_key, "wrong-host.example", ca, ca_key, "DNS:wrong-host.example", 4);

        // mkdtemp overwrites the XXXXXX in place, so dir is taken from pattern only after the
        // call.
        std::string pattern = (fs::temp_directory_path() / "tavelo-peer-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ssl_fail("temporary folder");
        dir = pattern;
        ca_file = (dir / "ca.pem").string();
        FILE* f = std::fopen(ca_file.c_str(), "wb");
        if (!f || !PEM_write_X509(f, ca)) ssl_fail("writing the CA file");
        std::fclose(f);
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~Material() {
        for (X509* c : {ca, other_ca, trusted, other, wrong_host}) X509_free(c);
        for (EVP_PKEY* k : {ca_key, other_ca_key, server_key}) EVP_PKEY_free(k);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;
};

// A function-local static is built on the first call and destroyed when the process exits.
Material& material() {
    static Material m;
    return m;
}

}  // namespace

// Gives the first matching header in map order, so a header that was absent and one sent empty
// both give "".
std::string Request::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (iequal(k, name)) return v;
    return "";
}

std::size_t Request::header_count(const std::string& name) const {
    return static_cast<std::size_t>(
        std::count_if(headers.begin(), headers.end(), [&](const auto& kv) { return iequal(kv.first, name); }));
}

// Parameter names match exactly; a repeated parameter gives one of its values.
std::string Request::param(const std::string& name) const {
    auto it = params.find(name);
    return it == params.end() ? "" : it->second;
}

Reply Reply::json(std::string text, int status) {
    Reply r;
    r.status = status;
    r.body = std::move(text);
    return r;
}

Reply Reply::text(std::string text, int status) {
    Reply r = json(std::move(text), status);
    r.content_type = "text/html";
    return r;
}

Reply Reply::status_only(int status) {
    return json("{\"error\": \"status\"}", status);
}

Reply Reply::stalled() {
    Reply r;
    r.stall = true;
    return r;
}

// The mutex guards stopping, received and handlers; released wakes stalled replies when the peer
// stops.
struct HttpsPeer::Impl {
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable released;
    bool stopping = false;
    std::vector<std::shared_ptr<const Request>> received;  // shared: bodies can be large
    std::map<std::pair<std::string, std::string>, Handler> handlers;

    void serve(const httplib::Request& req, httplib::Response& res) {
        auto recorded = std::make_shared<Request>();
        Request& r = *recorded;
        r.method = req.method;
        r.path = req.path;
        // The raw query comes from the target after the first '?', while params hold httplib's
        // decoded pairs.
        size_t q = req.target.find('?');
        if (q != std::string::npos) r.query = req.target.substr(q + 1);
        for (const auto& [k, v] : req.params) r.params.emplace(k, v);
        for (const auto& [k, v] : req.headers) r.headers.emplace(k, v);
        r.body = req.body;
        // The handler is copied under the lock and run outside it, so a handler may call
        // requests() without deadlocking, and a later on() affects only later requests.
        Handler handler;
        {
            std::lock_guard lock(mutex);
            received.push_back(recorded);
            auto it = handlers.find({r.method, r.path});
            if (it != handlers.end()) handler = it->second;
        }
        Reply reply = handler ? handler(r) : Reply::json("{\"ok\": false, \"error\": \"no handler here\"}", 404);
        // A stalled reply waits until the destructor sets stopping, or for 30 s. Reply::stalled
        // sets nothing else, so 200 with "{}" is sent afterwards.
        if (reply.stall) {
            std::unique_lock lock(mutex);
            released.wait_for(lock, std::chrono::seconds(30), [&] { return stopping; });
        }
        res.status = reply.status;
        for (const auto& [k, v] : reply.headers) res.set_header(k, v);
        // Bodies under 1 MiB (1 << 20 = 1048576 bytes) are set directly.
        if (reply.body.size() < (1u << 20)) {
            res.set_content(reply.body, reply.content_type.c_str());
            return;
        }
        // A large body is served from the reply itself rather than from a copy of it.
        auto body = std::make_shared<std::string>(std::move(reply.body));
        res.set_content_provider(body->size(), reply.content_type.c_str(),
                                 [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                     // Writes from offset up to the end of the body. The
                                     // shared_ptr in the capture keeps the body alive for as long
                                     // as httplib calls the provider.
                                     return sink.write(body->data() + offset, std::min(length, body->size() - offset));
                                 });
    }
};

HttpsPeer::HttpsPeer(PeerCert cert) : impl_(std::make_unique<Impl>()) {
    // A client that has gone away must not end the test process when a late reply is written.
    std::signal(SIGPIPE, SIG_IGN);
    Material& m = material();
    static std::once_flag trusted;
    // The engine is pointed at the test CA only once per process, however many peers are made.
    std::call_once(trusted, [&] { core::_trust_cafile(m.ca_file); });
    // Every kind of certificate uses the same server_key; only the certificate differs.
    X509* chosen = cert == PeerCert::Trusted ? m.trusted : cert == PeerCert::OtherCa ? m.other : m.wrong_host;
    impl_->server = std::make_unique<httplib::SSLServer>(chosen, m.server_key);
    if (!impl_->server->is_valid()) throw std::runtime_error("the HTTPS test peer could not start");
    auto& server = *impl_->server;
    // The raw pointer is safe to capture because the destructor joins the server thread before
    // impl_ is freed.
    Impl* impl = impl_.get();
    auto serve = [impl](const httplib::Request& req, httplib::Response& res) { impl->serve(req, res); };
    server.Get(".*", serve);
    server.Post(".*", serve);
    server.Put(".*", serve);
    server.Delete(".*", serve);
    // One request per connection; a read waits at most 10 s.
    server.set_keep_alive_max_count(1);
    server.set_read_timeout(10);
    // Port 0 or less means no free port could be bound on 127.0.0.1.
    impl_->port = server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("the HTTPS test peer could not bind 127.0.0.1");
    impl_->thread = std::thread([&server] { server.listen_after_bind(); });
    // stop() before the loop runs would be lost, and the destructor would wait for ever.
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stopping is set and stalled replies are woken before the server is stopped, so join does not
// wait out a 30 s stall.
HttpsPeer::~HttpsPeer() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->released.notify_all();
    impl_->server->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::string HttpsPeer::url() const {
    return "https://127.0.0.1:" + std::to_string(impl_->port);
}

int HttpsPeer::port() const {
    return impl_->port;
}

void HttpsPeer::on(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handlers[{method, path}] = std::move(handler);
}

void HttpsPeer::reply_json(const std::string& method, const std::string& path, std::string json_text, int status) {
    on(method, path, [text = std::move(json_text), status](const Request&) { return Reply::json(text, status); });
}

// Copies under the lock, so the test gets a snapshot that later requests do not change.
std::vector<Request> HttpsPeer::requests() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<Request> out;
    for (const auto& r : impl_->received) out.push_back(*r);
    return out;
}

std::vector<Request> HttpsPeer::requests_to(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<Request> out;
    for (const auto& r : impl_->received)
        if (r->path == path) out.push_back(*r);
    return out;
}

std::string HttpsPeer::ca_file() {
    return material().ca_file;
}

// The lambda runs once per process. The session bus is cut off only on that first call, and the
// cached answer is returned from then on.
bool test_keyring_available() {
    static const bool available = [] {
        const char* flag = std::getenv("TAVELO_TEST_KEYRING");
        if (flag && std::string(flag) == "1") return true;
        // No session bus at all: libsecret fails at once instead of reaching the user's own keyring.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavelo-tests-have-no-session-bus", 1);
        return false;
    }();
    return available;
}

// The namespace includes this process's id, so concurrent test runs file their secrets apart.
// Without a test keyring, nothing is deleted. A CredentialError while deleting either key is
// ignored.
void isolate_credentials() {
    bool available = test_keyring_available();
    core::_set_credential_namespace("tavelo-finance-test-" + std::to_string(getpid()));
    if (!available) return;
    for (const char* key : {"efris_api_token", "online_token"}) {
        try {
            core::delete_secret(key);
        } catch (const core::CredentialError&) {
        }
    }
}

}  // namespace testsupport
