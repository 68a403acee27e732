#pragma once
// A real HTTPS server on 127.0.0.1 for the tests of the outside services (the EFRIS integration
// endpoint, the vendor's online service), and the guard that keeps tests away from the user's keyring.
//
//     testsupport::HttpsPeer peer;                  // listens at once, certificate trusted by the engine
//     peer.on("POST", "/invoice", [](const testsupport::Request& r) {
//         return testsupport::Reply::json(R"({"ok": true, "fiscal_no": "FN-1"})");
//     });
//     core::set_setting("efris_api_url", peer.url());   // "https://127.0.0.1:<port>"
//     ... run the operation ...
//     ASSERT_EQ(peer.requests().size(), 1u);
//     EXPECT_EQ(peer.requests()[0].header("Content-Type"), "application/json");
//     auto body = core::json_parse(peer.requests()[0].body);
//
// Paths without a handler answer 404 with a JSON body. A handler can also give a status outside 2xx
// (Reply::status_only(500), Reply::json("{...}", 503)), a body that is not JSON (Reply::text("<html>")), or
// hold the reply back (Reply::stalled()) so that the client's wait for data times out: give the operation a
// time-out of 1 s. Handlers may differ per call (count the calls in the lambda) to fail on the third
// request, for example. HttpsPeer(PeerCert::OtherCa) and HttpsPeer(PeerCert::WrongHost) present a
// certificate that the client must refuse.
//
// Handlers run on the peer's own threads: guard what they share with the test (or use std::atomic).
//
// Tokens: call testsupport::isolate_credentials() in the SetUp of any test that reads or saves one. With
// a test keyring running, a token found in the books moves into the secret service on first use and
// from then on wins over whatever the books say, so a test that sets tokens with core::set_setting
// between cases calls isolate_credentials() again before each (or saves them with
// core::save_credential, which also removes them).
//
// The first HttpsPeer of a process makes a test CA and the server certificates in a temporary folder and
// points the engine at that CA (core::_trust_cafile), so the client verifies chain and host name as it
// does against the real services.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// One request as the peer received it.
struct Request {
    std::string method;  // "GET", "POST"
    std::string path;    // "/api/backup", without the query
    std::string query;   // the raw query as sent, without "?": "shop=A%26B&token=t"
    std::multimap<std::string, std::string> params;  // the query decoded
    std::multimap<std::string, std::string> headers;  // names as sent
    std::string body;

    // The value of a header, names compared without regard to case; "" when absent.
    std::string header(const std::string& name) const;
    // How many times a header was sent.
    std::size_t header_count(const std::string& name) const;
    // The decoded value of a query parameter; "" when absent.
    std::string param(const std::string& name) const;
};

struct Reply {
    int status = 200;
    std::string body = "{}";
    std::string content_type = "application/json";
    std::multimap<std::string, std::string> headers;  // more headers, such as "Location"
    bool stall = false;  // send nothing until the peer stops (or 30 s have passed)

    // A JSON text (given as text, so that replies which are not objects can be tried too).
    static Reply json(std::string text, int status = 200);
    // A body that is not JSON, as a web server's error page would be.
    static Reply text(std::string text, int status = 200);
    // An HTTP status with a small JSON body.
    static Reply status_only(int status);
    // Nothing at all until the peer stops: the client's wait for data times out.
    static Reply stalled();
};

using Handler = std::function<Reply(const Request&)>;

enum class PeerCert {
    Trusted,    // for 127.0.0.1 and localhost, signed by the test CA the engine trusts
    OtherCa,    // for 127.0.0.1, signed by a CA nobody trusts
    WrongHost,  // signed by the trusted test CA, but for "wrong-host.example" only
};

class HttpsPeer {
  public:
    explicit HttpsPeer(PeerCert cert = PeerCert::Trusted);
    ~HttpsPeer();  // stops the server and releases stalled replies
    HttpsPeer(const HttpsPeer&) = delete;
    HttpsPeer& operator=(const HttpsPeer&) = delete;

    // "https://127.0.0.1:<port>", no trailing "/".
    std::string url() const;
    int port() const;

    // Answers method + path (exact match, no query) with the handler, replacing an earlier one.
    void on(const std::string& method, const std::string& path, Handler handler);
    // Answers with the same JSON text every time.
    void reply_json(const std::string& method, const std::string& path, std::string json_text, int status = 200);

    // Every request received so far, in order (a copy).
    std::vector<Request> requests() const;
    // The requests to one path.
    std::vector<Request> requests_to(const std::string& path) const;

    // The PEM file of the trusted test CA, made once per process.
    static std::string ca_file();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Whether a throwaway secret service is running for the tests: scripts/with-keyring.sh starts one in a
// private D-Bus session and says so with TAVELO_TEST_KEYRING=1. Without it, the process is cut off from
// every session bus (DBUS_SESSION_BUS_ADDRESS points nowhere), so no test can read or change the user's
// real keyring; storing a token then fails as it does on a desktop without a secret service.
bool test_keyring_available();

// For the SetUp of tests that touch credentials: applies the guard above and files this process's
// secrets under a name of its own, removing any that an earlier test of the process left there
// (keys "efris_api_token" and "online_token").
void isolate_credentials();

}  // namespace testsupport
