// The JSON-over-HTTPS client against a real HTTPS server on 127.0.0.1.
#include "core/http.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/support/https_peer.h"

namespace {

using core::HttpError;
using core::Json;
using testsupport::HttpsPeer;
using testsupport::PeerCert;
using testsupport::Reply;
namespace fs = std::filesystem;

// The message of the HttpError that fn throws; a test fails when it throws nothing or something else.
std::string http_error(const std::function<void()>& fn) {
    // Returns the message of an HttpError. Any other exception propagates, and returning normally
    // records a failure and gives an empty string.
    try {
        fn();
    } catch (const HttpError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no HttpError";
    return "";
}

// Letters, digits and _ . - ~ / pass through; every other byte becomes %XX in upper-case hex. For
// example, é is the UTF-8 bytes C3 A9, so it becomes %C3%A9, and a space becomes %20.
TEST(PercentEncode, KeepsOnlyLettersDigitsAndFiveMarks) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"Shop42", "Shop42"},
        {"_.-~/", "_.-~/"},
        {"A&B C/1", "A%26B%20C/1"},
        {"a+b=c?d#e%f", "a%2Bb%3Dc%3Fd%23e%25f"},
        {"\"'<>;,:@!*()", "%22%27%3C%3E%3B%2C%3A%40%21%2A%28%29"},
        {"Kasese é", "Kasese%20%C3%A9"},  // UTF-8 bytes, upper-case hex
        {"\x7f\n", "%7F%0A"},
    };
    for (const auto& c : cases) EXPECT_EQ(core::percent_encode(c.in), c.out) << c.in;
}

// Each occurrence of the secret is replaced by ***, whether it appears raw, percent-encoded (a+b c
// as a%2Bb%20c) or JSON-escaped (x"y as x\"y). For example, abc123abc123 becomes two *** runs. An
// empty secret leaves the text unchanged.
TEST(Redact, HidesTheSecretInEveryFormItTravelsIn) {
    struct Case {
        std::string text, secret, out;
    } cases[] = {
        {"token abc123 refused", "abc123", "token *** refused"},
        {"bad token=a%2Bb%20c here", "a+b c", "bad token=*** here"},
        {"abc123abc123", "abc123", "******"},
        {"nothing secret", "", "nothing secret"},
        {R"(got "x\"y")", "x\"y", R"(got "***")"},
    };
    for (const auto& c : cases) EXPECT_EQ(core::redact(c.text, c.secret), c.out) << c.text;
}

TEST(Http, PostSendsCompactJsonWithTheTwoHeadersAndParsesTheReply) {
    HttpsPeer peer;
    peer.reply_json("POST", "/invoice", R"({"ok": true, "fiscal_no": "FN-7", "n": 2.5})");
    Json payload = Json::object();
    payload["token"] = "t";
    payload["invoice"] = {{"b", 1}, {"a", "Kasese — é"}, {"list", {1.5, 100000.0}}};

    Json reply = core::_http_post(peer.url() + "/invoice", payload, 5);

    EXPECT_EQ(reply["fiscal_no"], "FN-7");
    EXPECT_EQ(reply["n"], 2.5);
    auto got = peer.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].path, "/invoice");
    EXPECT_EQ(got[0].body,
              R"({"token": "t", "invoice": {"b": 1, "a": "Kasese \u2014 \u00e9", "list": [1.5, 100000.0]}})");
    EXPECT_EQ(got[0].header("Content-Type"), "application/json");
    EXPECT_EQ(got[0].header_count("Content-Type"), 1u);
    EXPECT_EQ(got[0].header("User-Agent"), "TaveloFinanceManager/1.0");
    EXPECT_EQ(got[0].header_count("User-Agent"), 1u);
    // There is no Expect header, so the body goes with the headers and is not held back waiting
    // for a continue reply.
    EXPECT_EQ(got[0].header("Expect"), "");
}

TEST(Http, GetSendsOnlyTheUserAgentAndNoBody) {
    HttpsPeer peer;
    peer.reply_json("GET", "/api/version", R"({"version": "1.1", "notes": "caf\u00e9"})");

    Json reply = core::_http_get(peer.url() + "/api/version?x=1", 5);

    EXPECT_EQ(reply["notes"], "caf\xc3\xa9");
    auto got = peer.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "GET");
    EXPECT_EQ(got[0].query, "x=1");
    EXPECT_EQ(got[0].body, "");
    EXPECT_EQ(got[0].header("Content-Type"), "");
    EXPECT_EQ(got[0].header("User-Agent"), "TaveloFinanceManager/1.0");
}

// Any JSON value is accepted as a reply, not only an object.
TEST(Http, AReplyThatIsJsonButNotAnObjectIsReturnedAsItIs) {
    HttpsPeer peer;
    peer.reply_json("GET", "/a", "[1, 2]");
    EXPECT_EQ(core::_http_get(peer.url() + "/a", 5), Json::array({1, 2}));
}

TEST(Http, TextFormsSendAndGiveTheTextAsItIs) {
    HttpsPeer peer;
    peer.reply_json("POST", "/api/backup", R"({"ok": true})");
    peer.on("GET", "/raw", [](auto&) { return Reply::text("not json at all"); });
    peer.reply_json("GET", "/gone", "{}", 410);

    // The text form sends the string as the body exactly as given, still labelled as JSON.
    EXPECT_EQ(core::_http_post_text(peer.url() + "/api/backup", R"({"db_b64": "QQ=="})", 5)["ok"], true);
    EXPECT_EQ(peer.requests().at(0).body, R"({"db_b64": "QQ=="})");
    EXPECT_EQ(peer.requests().at(0).header("Content-Type"), "application/json");
    // The text GET returns the body unparsed, but an error status such as 410 still throws.
    EXPECT_EQ(core::_http_get_text(peer.url() + "/raw", 5), "not json at all");
    EXPECT_NE(http_error([&] { core::_http_get_text(peer.url() + "/gone", 5); }).find("HTTP Error 410"),
              std::string::npos);
    EXPECT_NE(http_error([&] { core::_parse_reply("not json", peer.url() + "/raw?token=SECRET-TOKEN-123"); })
                  .find("not JSON"),
              std::string::npos);
}

// Each way a request can fail gives an HttpError with a text that says what happened, and never the
// query of the address, where tokens travel.
TEST(Http, FailuresAreHttpErrorsThatNeverQuoteTheQuery) {
    // The token travels in the query, so no failure message may contain it, nor even the text
    // token=.
    const std::string query = "?shop=S&token=SECRET-TOKEN-123";
    struct Case {
        const char* name;
        PeerCert cert;
        std::function<void(HttpsPeer&)> setup;
        std::string expected;  // part of the message
    } cases[] = {
        {"server error", PeerCert::Trusted,
         [](HttpsPeer& p) { p.on("GET", "/x", [](auto&) { return Reply::status_only(500); }); }, "HTTP Error 500"},
        {"not found", PeerCert::Trusted, [](HttpsPeer&) {}, "HTTP Error 404: Not Found"},
        {"redirect is not followed", PeerCert::Trusted,
         [](HttpsPeer& p) {
             p.on("GET", "/x", [](auto&) {
                 Reply r = Reply::json("{}", 302);
                 r.headers.emplace("Location", "/elsewhere");
                 return r;
             });
             p.reply_json("GET", "/elsewhere", R"({"ok": true})");
         },
         "HTTP Error 302"},
        {"html page", PeerCert::Trusted,
         [](HttpsPeer& p) { p.on("GET", "/x", [](auto&) { return Reply::text("<html>Bad gateway</html>"); }); },
         "not JSON"},
        {"empty body", PeerCert::Trusted,
         [](HttpsPeer& p) { p.on("GET", "/x", [](auto&) { return Reply::json(""); }); }, "not JSON"},
        {"invalid UTF-8", PeerCert::Trusted,
         [](HttpsPeer& p) { p.on("GET", "/x", [](auto&) { return Reply::json("{\"a\": \"\xff\"}"); }); },
         "not JSON"},
        {"number too large for a double", PeerCert::Trusted,
         [](HttpsPeer& p) { p.reply_json("GET", "/x", R"({"ok": true, "fiscal_no": 1e400})"); },
         "The reply holds a number too large to read."},
        {"certificate from another CA", PeerCert::OtherCa,
         [](HttpsPeer& p) { p.reply_json("GET", "/x", R"({"ok": true})"); }, "certificate"},
        {"certificate for another host", PeerCert::WrongHost,
         [](HttpsPeer& p) { p.reply_json("GET", "/x", R"({"ok": true})"); }, "127.0.0.1"},
    };
    // Each case gets a fresh peer with its own certificate kind, so no requests carry over between
    // cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpsPeer peer(c.cert);
        c.setup(peer);
        std::string message = http_error([&] { core::_http_get(peer.url() + "/x" + query, 5); });
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        EXPECT_EQ(message.find("SECRET-TOKEN-123"), std::string::npos) << message;
        EXPECT_EQ(message.find("token="), std::string::npos) << message;
        // The same for a POST.
        std::string post = http_error([&] { core::_http_post(peer.url() + "/x" + query, Json::object(), 5); });
        EXPECT_EQ(post.find("SECRET-TOKEN-123"), std::string::npos) << post;
        // No case may follow a redirect: no request may reach /elsewhere.
        for (const auto& r : peer.requests()) EXPECT_NE(r.path, "/elsewhere") << "a redirect was followed";
    }
}

// The certificate check comes before anything is sent, so a refused server never sees the request
// or its token.
TEST(Http, ACertificateThatIsRefusedGetsNoRequest) {
    for (PeerCert cert : {PeerCert::OtherCa, PeerCert::WrongHost}) {
        HttpsPeer peer(cert);
        peer.reply_json("POST", "/invoice", R"({"ok": true})");
        http_error([&] { core::_http_post(peer.url() + "/invoice", Json{{"token", "t"}}, 5); });
        EXPECT_TRUE(peer.requests().empty()) << "the token went to a server that was not verified";
    }
}

TEST(Http, ARefusedConnectionIsAFailure) {
    int port;
    {
        // The peer is destroyed at the end of this scope, so its port refuses connections by the
        // time of the request.
        HttpsPeer gone;
        port = gone.port();
    }
    std::string message = http_error(
        [&] { core::_http_get("https://127.0.0.1:" + std::to_string(port) + "/x?token=SECRET-TOKEN-123", 5); });
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.find("SECRET-TOKEN-123"), std::string::npos) << message;
}

// With a 1-second wait, the elapsed time must be at least 0.9 seconds and under 4. Exactly one
// request reaches the peer, so the wait that expires is the one for the reply.
TEST(Http, AStalledReplyTimesOutAfterTheWait) {
    HttpsPeer peer;
    peer.on("POST", "/slow", [](auto&) { return Reply::stalled(); });
    auto start = std::chrono::steady_clock::now();
    std::string message = http_error([&] { core::_http_post(peer.url() + "/slow?token=SECRET-TOKEN-123", Json{}, 1); });
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 4.0) << "the time-out did not fire";
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.find("SECRET-TOKEN-123"), std::string::npos) << message;
    EXPECT_EQ(peer.requests().size(), 1u);
}

// Tokens must never travel unencrypted, and an address without a scheme (an empty server setting makes
// "/api/push") is not sent anywhere.
TEST(Http, OnlyHttpsAddressesAreUsed) {
    // Plain http, a relative path, an empty string, ftp and an address with no scheme are all
    // rejected with Unknown address type, without the token.
    for (const char* url : {"http://127.0.0.1:1/api/push?token=SECRET-TOKEN-123", "/api/backup?token=SECRET-TOKEN-123",
                            "", "ftp://127.0.0.1/x", "online.example/api"}) {
        std::string message = http_error([&] { core::_http_get(url, 1); });
        EXPECT_NE(message.find("Unknown address type"), std::string::npos) << message;
        EXPECT_EQ(message.find("SECRET-TOKEN-123"), std::string::npos) << message;
    }
}

// A cacert.pem planted in the working directory must never be picked. If a file is found at all,
// it must be an absolute path outside that folder.
TEST(CaFile, TheWorkingDirectoryIsNeverSearched) {
    std::string pattern = (fs::temp_directory_path() / "tavelo-cwd-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    fs::path planted = fs::path(pattern) / "cacert.pem";
    std::ofstream(planted) << "-----BEGIN CERTIFICATE-----\n";
    fs::path before = fs::current_path();
    fs::current_path(pattern);

    auto found = core::_cafile();

    // The working directory is restored and the folder removed before the checks, so later tests
    // do not run inside it.
    fs::current_path(before);
    fs::remove_all(pattern);
    if (found) {
        EXPECT_TRUE(fs::path(*found).is_absolute()) << *found;
        EXPECT_NE(fs::path(*found).parent_path(), fs::path(pattern)) << "a planted CA file was trusted";
    }
}

// Skipped where the Debian bundle path does not exist.
TEST(CaFile, OnThisPlatformItIsTheSystemBundle) {
    // Nothing of ours lies beside the test executable, so the platform bundle is what is trusted.
    if (!fs::exists("/etc/ssl/certs/ca-certificates.crt")) GTEST_SKIP() << "not a Debian-style system";
    EXPECT_EQ(core::_cafile(), "/etc/ssl/certs/ca-certificates.crt");
}

// The first request succeeds with what the process already trusts. Trusting only the system bundle
// makes the same peer fail. Trusting the peer's CA file again makes it succeed and is recorded in
// ca_path. A file that does not exist throws core::Error.
TEST(HttpsContext, TrustsExactlyTheFileItWasGiven) {
    HttpsPeer peer;
    peer.reply_json("GET", "/x", R"({"ok": true})");
    EXPECT_EQ(core::_http_get(peer.url() + "/x", 5)["ok"], true);

    // The system's CAs know nothing of the test CA: the same server is refused.
    core::_trust_cafile(core::_cafile());
    http_error([&] { core::_http_get(peer.url() + "/x", 5); });

    core::_trust_cafile(HttpsPeer::ca_file());
    EXPECT_EQ(core::_http_get(peer.url() + "/x", 5)["ok"], true);
    ASSERT_NE(core::_https_ctx(), nullptr);
    EXPECT_EQ(core::_https_ctx()->ca_path, HttpsPeer::ca_file());
    EXPECT_THROW(core::_trust_cafile("/nonexistent/cacert.pem"), core::Error);
}

}  // namespace
