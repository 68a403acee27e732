// The online services against a real HTTPS peer on 127.0.0.1, on real book files; the credential storage
// against a real secret service (gnome-keyring in a private D-Bus session, see scripts/with-keyring.sh).
#include "core/monthly.h"
#include "core/online.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "core/core.h"
#include "tests/support/book_fixture.h"
#include "tests/support/https_peer.h"

namespace {

namespace fs = std::filesystem;
using core::Json;
using testsupport::HttpsPeer;
using testsupport::PeerCert;
using testsupport::Reply;
using testsupport::read_file;

using Service = std::function<std::pair<bool, std::string>()>;

// Base64 straight from OpenSSL, to feed the restore's own decoder and to read back the backup's text,
// which the engine pieces together from many blocks.
std::string b64(const std::string& bytes) {
    // EVP_EncodeBlock writes four characters for each started group of three bytes plus a closing
    // NUL, hence the extra byte; it returns the length without the NUL. For 4 bytes that is 2
    // groups, 8 characters and a 9-byte buffer cut back to 8.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// Decodes with OpenSSL so that a backup body can be compared with the file it came from.
std::string unb64(const std::string& text) {
    // EVP_DecodeBlock writes three bytes for every four characters, counting padding as zero
    // bytes; the buffer has room for that with a few to spare.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // EVP_DecodeBlock returns -1 for text it cannot decode, which this makes a test failure.
    EXPECT_GE(n, 0);
    // The zero bytes that stand for "=" padding are trimmed, one per "=" at the end: a 4-character
    // group ending in "==" yields 3 bytes, of which 1 is kept.
    out.resize(static_cast<size_t>(n) - (text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0));
    return out;
}

// File contents compared without printing megabytes when they differ.
::testing::AssertionResult same_bytes(const std::string& got, const std::string& expected) {
    // Equal contents pass at once; otherwise only the two sizes and the first differing byte are
    // reported, instead of both whole files.
    if (got == expected) return ::testing::AssertionSuccess();
    // The scan stops at the end of the shorter string, so a file that is a prefix of the other is
    // reported as differing at the shorter one's length.
    size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << got.size() << " bytes against " << expected.size()
                                         << " expected; they differ from byte " << at;
}

// Binary and truncating, so that the file holds exactly these bytes with no line-end translation
// and nothing left of a longer earlier file.
void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs SQL on a database file with its own connection.
void sql_on(const fs::path& path, const std::string& sql) {
    // A connection of its own, separate from the core's, so the SQL can change a copy of the books
    // that the core does not have open; sqlite3_open creates the file when it is missing, which
    // the foreign-database case relies on.
    sqlite3* db = nullptr;
    // ASSERT in a void helper ends only this helper, not the calling test.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    // sqlite3_exec runs every statement of the text in turn, which the cases that join several
    // statements with semicolons need.
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    // The error text is SQLite's own allocation; sqlite3_free does nothing with a null pointer, so
    // it is freed whether or not there was an error.
    sqlite3_free(err);
    sqlite3_close(db);
}

// Names only, in a set, so that directory contents can be compared before and after without
// depending on listing order.
std::set<std::string> files_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Every test gets a fresh local HTTPS peer with the book's server setting pointed at it, and
// credentials are isolated before and after so that no stored token passes from one test to the
// next.
class OnlineTest : public testsupport::BookTest {
  protected:
    void SetUp() override {
        BookTest::SetUp();
        testsupport::isolate_credentials();
        // Made after the base SetUp, because the setting written next needs the book to be open.
        peer_ = std::make_unique<HttpsPeer>();
        core::set_setting("online_server", peer_->url());
    }
    void TearDown() override {
        // The peer goes first, then the credentials, then the book, the reverse of SetUp.
        peer_.reset();
        testsupport::isolate_credentials();
        BookTest::TearDown();
    }

    HttpsPeer& peer() { return *peer_; }

    // Shop and token as older books keep them (this works with and without a secret service; with one,
    // the token moves into it on first use).
    static void set_up_online(const std::string& shop, const std::string& token) {
        // Written straight into the settings, not through set_online_config, which is how older
        // books hold them.
        core::set_setting("online_shop", shop);
        core::set_setting("online_token", token);
        // Settles where the token lives now (with a secret service it moves there and leaves the books),
        // so that the book file does not change under a test that compares its bytes.
        core::online_config();
    }

    // Another set of books: a copy of the current file changed by some SQL.
    std::string other_books(const std::string& sql) {
        // The core's connection is closed first so that the file copied is complete on disk; the
        // copy is changed by its own connection, read and removed, so that it never shows up in
        // the directory listings that tests compare.
        fs::path copy = dir() / "other.db";
        core::close_db();
        fs::copy_file(book(), copy, fs::copy_options::overwrite_existing);
        sql_on(copy, sql);
        std::string bytes = read_file(copy);
        fs::remove(copy);
        return bytes;
    }

    // The canned reply in the shape that a restore reads: ok true and the Base64 text of a book
    // file.
    void serve_backup(const std::string& db_b64) {
        peer().reply_json("GET", "/api/backup/latest", core::json_compact(Json{{"ok", true}, {"db_b64", db_b64}}));
    }

  private:
    std::unique_ptr<HttpsPeer> peer_;
};

// --- Configuration ---

TEST_F(OnlineTest, ConfigurationDefaults) {
    // In LIKE the underscore matches any one character, so the pattern also covers every key that
    // starts with "online_", clearing the server, shop, token and flag alike.
    core::ex("DELETE FROM settings WHERE key LIKE 'online_%'");
    auto cfg = core::online_config();
    // With nothing stored, the built-in server address is used and the service counts as off.
    EXPECT_EQ(cfg.server, core::DEFAULT_ONLINE_SERVER);
    EXPECT_EQ(cfg.shop, "");
    EXPECT_EQ(cfg.token, "");
    EXPECT_FALSE(cfg.enabled);
    // The built-in address must be HTTPS and have no trailing slash, since request paths that
    // start with "/" are joined on to it.
    std::string server = core::DEFAULT_ONLINE_SERVER;
    EXPECT_TRUE(server.starts_with("https://")) << server;
    EXPECT_FALSE(server.ends_with("/")) << server;
}

// Only the exact text "1" turns the service on; "true", "yes" and even " 1" with a blank in front
// leave it off.
TEST_F(OnlineTest, EnabledOnlyForTheTextOne) {
    struct Case {
        const char* stored;
        bool enabled;
    } cases[] = {{"1", true}, {"0", false}, {"", false}, {"yes", false}, {"true", false}, {" 1", false}};
    for (const auto& c : cases) {
        core::set_setting("online_enabled", c.stored);
        EXPECT_EQ(core::online_config().enabled, c.enabled) << '"' << c.stored << '"';
    }
}

TEST_F(OnlineTest, SetOnlineConfigTrimsAndStoresTheFlagAsText) {
    struct Case {
        const char* server;
        const char* shop;
        bool enabled;
        const char* stored_server;
        const char* stored_shop;
        const char* stored_enabled;
    } cases[] = {
        {"  https://cloud.example///  ", "  SME-7 ", true, "https://cloud.example", "SME-7", "1"},
        {"https://cloud.example:8443", "A&B C/1", false, "https://cloud.example:8443", "A&B C/1", "0"},
        {"https://cloud.example/ /", "", true, "https://cloud.example/ ", "", "1"},
        {"   ", "x", false, "", "x", "0"},
    };
    for (const auto& c : cases) {
        // The token stays as it is (none), so no secret service is needed here.
        core::set_online_config(c.server, c.shop, "", c.enabled);
        EXPECT_EQ(core::get_setting("online_server"), c.stored_server) << c.server;
        EXPECT_EQ(core::get_setting("online_shop"), c.stored_shop) << c.shop;
        EXPECT_EQ(core::get_setting("online_enabled"), c.stored_enabled);
        auto cfg = core::online_config();
        EXPECT_EQ(cfg.server, c.stored_server);
        EXPECT_EQ(cfg.enabled, c.enabled);
    }
}

// --- Snapshot ---

TEST_F(OnlineTest, SnapshotMembersInOrderWithTheBooksFigures) {
    // A name with a non-ASCII dash, to see how the snapshot text escapes it below.
    core::set_setting("company_name", "Rwenzori Coffee — Kasese");
    core::record_capital("2026-01-05", 5'000'000, id_of("1010"));
    core::record_income("2026-02-01", 1'250'000.5, id_of("4010"), id_of("1010"));
    core::record_expense("2026-02-02", 300'000, id_of("5300"), id_of("1010"));

    Json s = core::build_online_snapshot();

    // The members are checked in the order that the Json keeps them, which is the order the
    // snapshot writes them in.
    std::vector<std::string> keys;
    for (const auto& [k, v] : s.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"schema", "app", "version", "company", "as_of", "fy_start", "cash",
                                              "income", "expense", "profit", "receivable", "payable",
                                              "total_assets", "total_liabilities", "total_equity", "balanced",
                                              "top_income", "top_expense"}));
    EXPECT_EQ(s["schema"], "fin1");
    EXPECT_EQ(s["app"], "TVL");
    EXPECT_EQ(s["version"], "1.0");
    EXPECT_EQ(s["company"], "Rwenzori Coffee — Kasese");
    // The same date that the balance sheet is asked for below, so the snapshot's totals are
    // compared as of one day.
    EXPECT_EQ(s["as_of"], "2026-03-15");
    EXPECT_EQ(s["fy_start"], core::fy_start());
    auto d = core::dashboard();
    auto bs = core::balance_sheet("2026-03-15");
    EXPECT_EQ(s["cash"], d.cash);
    // 5,000,000 of capital plus 1,250,000.5 of income less 300,000 of expense, all through account
    // 1010.
    EXPECT_EQ(s["cash"], 5'950'000.5);
    EXPECT_EQ(s["income"], d.income);
    EXPECT_EQ(s["expense"], d.expense);
    EXPECT_EQ(s["profit"], d.profit);
    EXPECT_EQ(s["receivable"], d.receivable);
    EXPECT_EQ(s["payable"], d.payable);
    EXPECT_EQ(s["total_assets"], bs.total_assets);
    EXPECT_EQ(s["total_liabilities"], bs.total_liabilities);
    EXPECT_EQ(s["total_equity"], bs.total_equity);
    EXPECT_EQ(s["balanced"], true);
    // The half unit in the income keeps the figure a floating number in the Json, not a whole one.
    EXPECT_TRUE(s["cash"].is_number_float());
    // Compact text still has a blank after each ":" and ","; with one income account there is one
    // entry, named as that account is named in the books.
    EXPECT_EQ(core::json_compact(s["top_income"]), R"([{"name": "Produce Sales", "amount": 1250000.5}])");
    EXPECT_EQ(core::json_compact(s["company"]), R"("Rwenzori Coffee \u2014 Kasese")");
}

// Eight expense accounts but room for six: the two smallest (50 and 20) drop out, and the pairs of
// equal amounts (700 and 300) keep the accounts' code order, 5010 before 5100 and 5020 before
// 5400.
TEST_F(OnlineTest, SnapshotListsTheSixLargestExpensesWithTiesInCodeOrder) {
    core::record_capital("2026-01-05", 10'000'000, id_of("1000"));
    // Posted out of code order, so that only the statement's code order can put equal amounts in line.
    struct Spend {
        const char* code;
        double amount;
    } spends[] = {{"5500", 20},  {"5400", 300}, {"5100", 700}, {"5300", 900},
                  {"5200", 50},  {"5020", 300}, {"5010", 700}, {"5000", 100}};
    for (const auto& sp : spends) core::record_expense("2026-02-10", sp.amount, id_of(sp.code), id_of("1000"));
    // Last year's spending is outside the financial year.
    core::record_expense("2025-12-31", 99'999, id_of("5200"), id_of("1000"));

    Json top = core::build_online_snapshot()["top_expense"];

    ASSERT_EQ(top.size(), 6u);
    std::vector<std::pair<std::string, double>> got;
    for (const auto& e : top) got.emplace_back(e["name"], e["amount"]);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, double>>{{"Transport & Fuel", 900},
                                                                {"Farm Inputs (seed, fertilizer)", 700},
                                                                {"Salaries & Wages", 700},
                                                                {"Produce Purchases", 300},
                                                                {"Utilities (power, water)", 300},
                                                                {"Cost of Goods Sold", 100}}));
    // With no income posted, top_income is an empty array, not a missing member.
    EXPECT_EQ(core::build_online_snapshot()["top_income"], Json::array());
}

// A debit posted with no matching credit makes the two sides of the balance sheet differ by that
// amount; the cases show the books still count as balanced at 0.4 out and no longer at 0.5.
TEST_F(OnlineTest, SnapshotIsUnbalancedFromHalfAUnitOut) {
    struct Case {
        double out_by;
        bool balanced;
    } cases[] = {{0.0, true}, {0.4, true}, {0.5, false}, {25.0, false}};
    for (const auto& c : cases) {
        // Both tables are emptied each round, so that only the capital entry and this round's
        // stray line are in the books.
        core::ex("DELETE FROM journal_lines");
        core::ex("DELETE FROM journal");
        core::record_capital("2026-01-05", 1000, id_of("1000"));
        if (c.out_by > 0) {
            // A line without its other side, as a damaged book might hold.
            auto j = core::ex("INSERT INTO journal(entry_date, memo, voided) VALUES('2026-01-06', 'x', 0)");
            core::ex("INSERT INTO journal_lines(journal_id, account_id, debit, credit) VALUES(?, ?, ?, 0)",
                     {j, id_of("1000"), c.out_by});
        }
        core::_check_monthly_balances(true);  // the book's check takes in what was written around the engine
        EXPECT_EQ(core::build_online_snapshot()["balanced"], c.balanced) << c.out_by;
    }
}

// --- Push ---

TEST_F(OnlineTest, PushSendsShopTokenAndSnapshotInThatOrder) {
    // The token goes in through the old settings, so this push reads it as older books keep it.
    set_up_online("SME-7", "tok-123");
    core::set_setting("company_name", "Mbale Millers");
    peer().reply_json("POST", "/api/push", R"({"ok": true})");

    auto [ok, message] = core::push_online();

    EXPECT_TRUE(ok);
    EXPECT_EQ(message, "Dashboard updated.");
    // The peer records what it received; exactly one request means no retry and no second call.
    auto got = peer().requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].path, "/api/push");
    EXPECT_EQ(got[0].query, "");
    // The snapshot is sent as a JSON body, with the program's own agent text.
    EXPECT_EQ(got[0].header("Content-Type"), "application/json");
    EXPECT_EQ(got[0].header("User-Agent"), "TaveloFinanceManager/1.0");
    // The raw text is checked as well as the parsed body, because parsing does not keep the order
    // of members: shop, token, then the snapshot with its own members in order.
    EXPECT_TRUE(got[0].body.starts_with(
        R"({"shop": "SME-7", "token": "tok-123", "snapshot": {"schema": "fin1", "app": "TVL", "version": "1.0", "company": "Mbale Millers", )"))
        << got[0].body;
    Json body = core::json_parse(got[0].body);
    EXPECT_EQ(body["snapshot"], core::build_online_snapshot());
    // Shop, token and snapshot, and nothing else.
    EXPECT_EQ(body.size(), 3u);
}

// Every mix of empty shop and empty token, for each of the three services; push's message differs
// from the other two.
TEST_F(OnlineTest, NothingIsSentUntilShopAndTokenAreSet) {
    struct Case {
        const char* service;
        Service run;
        const char* message;
    } cases[] = {
        {"push", [] { return core::push_online(); }, "Online not set up (shop/token missing)."},
        {"backup", [] { return core::cloud_backup(); }, "Online not set up."},
        {"restore", [] { return core::cloud_restore(); }, "Online not set up."},
    };
    struct Setup {
        const char* shop;
        const char* token;
    } setups[] = {{"", "tok"}, {"SME-7", ""}, {"", ""}};
    for (const auto& c : cases) {
        for (const auto& s : setups) {
            SCOPED_TRACE(std::string(c.service) + " shop='" + s.shop + "' token='" + s.token + "'");
            set_up_online(s.shop, s.token);
            auto [ok, message] = c.run();
            EXPECT_FALSE(ok);
            EXPECT_EQ(message, c.message);
            // A token that set_up_online moved into a secret service would otherwise still be
            // there for the next mix.
            testsupport::isolate_credentials();
        }
    }
    // The refusals happen before any connection: the peer saw nothing at all.
    EXPECT_TRUE(peer().requests().empty());
}

// What the service answers, and what each of the three services makes of it.
TEST_F(OnlineTest, RepliesGiveTheRightOutcome) {
    // Skipped when the books are on a server, where these services refuse outright.
    SKIP_ON_SERVER("cloud backups send and replace a book file");
    struct Case {
        std::string reply;
        int status;
        // The cases show what counts as success: ok true, a non-zero number or a non-empty string,
        // and only with a 2xx status (201 too). An error string replaces "Rejected" only when it
        // is not empty, an error that is not a string is shown as its compact JSON, a reply that
        // is not an object has its own message, and 500 or 403 fail with the HTTP reason even when
        // the body says ok.
        bool ok;             // for push and backup
        const char* message; // push; backup gives "Backed up to cloud." for success
    } cases[] = {
        {R"({"ok": true})", 200, true, "Dashboard updated."},
        {R"({"ok": 1})", 200, true, "Dashboard updated."},
        {R"({"ok": "yes"})", 201, true, "Dashboard updated."},
        {R"({"ok": false})", 200, false, "Rejected"},
        {R"({"ok": false, "error": null})", 200, false, "Rejected"},
        {R"({"ok": false, "error": ""})", 200, false, "Rejected"},
        {R"({"ok": 0, "error": "Shop unknown"})", 200, false, "Shop unknown"},
        {R"({"ok": [], "error": "Quota full"})", 200, false, "Quota full"},
        {R"({"ok": {}})", 200, false, "Rejected"},
        {R"({"error": {"code": 7}})", 200, false, R"({"code": 7})"},
        {R"({})", 200, false, "Rejected"},
        {R"([{"ok": true}])", 200, false, "The reply is not a JSON object"},
        {R"("ok")", 200, false, "The reply is not a JSON object"},
        {R"(null)", 200, false, "The reply is not a JSON object"},
        {R"({"ok": true})", 500, false, "HTTP Error 500: Internal Server Error"},
        {R"({"ok": true})", 403, false, "HTTP Error 403: Forbidden"},
    };
    set_up_online("SME-7", "tok-123");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply + " " + std::to_string(c.status));
        // Both endpoints answer the same, so push and backup can be compared case by case.
        peer().reply_json("POST", "/api/push", c.reply, c.status);
        peer().reply_json("POST", "/api/backup", c.reply, c.status);
        auto push = core::push_online();
        EXPECT_EQ(push, std::make_pair(c.ok, std::string(c.message)));
        auto backup = core::cloud_backup();
        // Backup shares push's failure messages and differs only in its success text.
        EXPECT_EQ(backup, std::make_pair(c.ok, std::string(c.ok ? "Backed up to cloud." : c.message)));
    }
}

// A restore needs ok to be true and db_b64 to be a non-empty string; anything short of that gives
// the reply's error text when there is one, or "No backup found", even when a backup is present
// beside ok false.
TEST_F(OnlineTest, ARestoreWithoutABackupGivesTheReplyErrorOrNoBackupFound) {
    SKIP_ON_SERVER("cloud backups send and replace a book file");
    struct Case {
        std::string reply;
        const char* message;
    } cases[] = {
        {R"({"ok": false})", "No backup found"},
        {R"({"ok": false, "error": "Token expired"})", "Token expired"},
        {R"({"ok": true})", "No backup found"},
        {R"({"ok": true, "db_b64": ""})", "No backup found"},
        {R"({"ok": true, "db_b64": null})", "No backup found"},
        {R"({"ok": true, "db_b64": 12})", "No backup found"},
        {R"({"ok": true, "db_b64": ["U1FM"]})", "No backup found"},
        {R"({"ok": false, "db_b64": "U1FMaXRl"})", "No backup found"},
        {R"([])", "The reply is not a JSON object"},
    };
    set_up_online("SME-7", "tok-123");
    // Read before the loop: none of these replies may change a byte of the books.
    std::string before = read_file(book());
    for (const auto& c : cases) {
        peer().reply_json("GET", "/api/backup/latest", c.reply);
        EXPECT_EQ(core::cloud_restore(), std::make_pair(false, std::string(c.message))) << c.reply;
    }
    // Closed so that the file on disk is complete before its bytes are compared.
    core::close_db();
    EXPECT_TRUE(same_bytes(read_file(book()), before));
    // No copy of the old books is kept when nothing was replaced.
    EXPECT_FALSE(fs::exists(book().string() + ".before-restore"));
}

TEST_F(OnlineTest, APushWithABodyThatIsNotJsonFails) {
    set_up_online("SME-7", "tok-123");
    // A gateway page served with a text reply, as a proxy in the way might send.
    peer().on("POST", "/api/push", [](auto&) { return Reply::text("<html><body>502 Bad Gateway</body></html>"); });
    auto [ok, message] = core::push_online();
    EXPECT_FALSE(ok);
    EXPECT_NE(message.find("not JSON"), std::string::npos) << message;
}

TEST_F(OnlineTest, AStalledServerTimesOutWithinTheWait) {
    set_up_online("SME-7", "tok-123");
    peer().on("POST", "/api/push", [](auto&) { return Reply::stalled(); });
    auto start = std::chrono::steady_clock::now();
    // The argument is the wait for the reply; the four-second bound leaves room for connecting and
    // for the check itself.
    auto [ok, message] = core::push_online(1);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(ok);
    // The message must say that the wait ran out, not merely that something failed.
    EXPECT_NE(message.find("timed out"), std::string::npos) << message;
    EXPECT_LT(seconds, 4.0);
}

// --- Backup ---

TEST_F(OnlineTest, BackupSendsTheWholeFileWithShopAndTokenEncodedInTheQuery) {
    SKIP_ON_SERVER("cloud backups send and replace a book file");
    // A shop and token with "&", blanks, "+", "/" and a non-ASCII letter, all of which the query
    // must carry intact.
    set_up_online("A&B C/1", "t+k n/é");
    core::record_capital("2026-01-05", 5'000'000, id_of("1010"));
    peer().reply_json("POST", "/api/backup", R"({"ok": true})");

    auto [ok, message] = core::cloud_backup();

    EXPECT_TRUE(ok);
    EXPECT_EQ(message, "Backed up to cloud.");
    auto got = peer().requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].path, "/api/backup");
    // The expected query shows the encoding: "&" as %26, a blank as %20 rather than "+", "+" as
    // %2B, "é" as its two UTF-8 bytes, while "/" is left as it is.
    EXPECT_EQ(got[0].query, "shop=A%26B%20C/1&token=t%2Bk%20n/%C3%A9");
    // Read back by the peer, the parameters give the shop and token unchanged.
    EXPECT_EQ(got[0].param("shop"), "A&B C/1");
    EXPECT_EQ(got[0].param("token"), "t+k n/é");
    EXPECT_EQ(got[0].header("Content-Type"), "application/json");
    // Read after the backup, so it is the file as the backup sent it.
    std::string file = read_file(book());
    // The body is exactly one member holding the file's Base64, with the same blank after the
    // colon as compact JSON elsewhere.
    EXPECT_TRUE(same_bytes(got[0].body, R"({"db_b64": ")" + b64(file) + R"("})"));
    EXPECT_TRUE(same_bytes(unb64(core::json_parse(got[0].body)["db_b64"]), file));
}

TEST_F(OnlineTest, BackupOfBooksWhoseSizeIsNotAMultipleOfThree) {
    SKIP_ON_SERVER("cloud backups send and replace a book file");
    // SQLite files are whole pages; a file of another size checks the padding of the last group.
    set_up_online("SME-7", "tok-123");
    peer().reply_json("POST", "/api/backup", R"({"ok": true})");
    // The book is a whole number of pages, so its length falls at some fixed remainder modulo
    // three; one, two and three extra bytes between them give every remainder, and so every kind
    // of last group.
    for (std::string extra : {"x", "xy", "xyz"}) {
        // Closed before the file is read and rewritten, so the backup that follows reads the grown
        // file from disk.
        core::close_db();
        std::string bytes = read_file(book());
        std::string grown = bytes + extra;
        write_file(book(), grown);
        EXPECT_TRUE(core::cloud_backup().first);
        EXPECT_TRUE(same_bytes(core::json_parse(peer().requests().back().body)["db_b64"], b64(grown))) << extra;
        // The original bytes go back, so each round grows the same file.
        write_file(book(), bytes);
    }
}

// Books on a server are no file to send or replace: both ways refuse before a word goes to the cloud.
TEST_F(OnlineTest, BooksOnAServerAreNotBackedUpToTheCloud) {
    // The opposite of SKIP_ON_SERVER: only books on a server can show this refusal.
    if (!testsupport::on_server()) GTEST_SKIP() << "about books on a server";
    set_up_online("SME-7", "tok-123");
    const std::string refused = "Cloud backups are only for books in a file, not for books on a server.";
    EXPECT_EQ(core::cloud_backup(), std::make_pair(false, refused));
    // A restore adds the text that says the books were kept.
    EXPECT_EQ(core::cloud_restore(), std::make_pair(false, refused + core::BOOKS_KEPT));
    EXPECT_TRUE(peer().requests().empty());
}

// --- Restore ---

TEST_F(OnlineTest, RestoreReplacesTheBooksAndKeepsTheOldOnes) {
    SKIP_ON_SERVER("cloud backups send and replace a book file");
    set_up_online("A&B C/1", "tok-123");
    core::set_setting("company_name", "Before");
    // The download differs from the current books only in the company name, which shows afterwards
    // which file is open.
    std::string cloud = other_books("UPDATE settings SET value = 'Restored Ltd' WHERE key = 'company_name'");
    std::string before = read_file(book());
    // Line breaks and blanks in the text are not part of the Base64 alphabet and are skipped.
    std::string text = b64(cloud);
    // A break is inserted at intervals through the text, so the decoder must skip them wherever
    // they fall.
    for (size_t at = 76; at < text.size(); at += 77) text.insert(at, "\r\n");
    serve_backup(text);

    auto [ok, message] = core::cloud_restore();

    EXPECT_TRUE(ok) << message;
    // The message asks for a restart.
    EXPECT_EQ(message, "Restored from cloud. Please restart.");
    auto got = peer().requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "GET");
    EXPECT_EQ(got[0].path, "/api/backup/latest");
    // A restore asks for the latest backup with a GET, shop and token in the query as for a
    // backup.
    EXPECT_EQ(got[0].query, "shop=A%26B%20C/1&token=tok-123");
    EXPECT_TRUE(same_bytes(read_file(book()), cloud));
    // The books that were replaced are kept beside the file under the ".before-restore" name.
    EXPECT_TRUE(same_bytes(read_file(book().string() + ".before-restore"), before));
    // The next use opens the restored file.
    EXPECT_EQ(core::get_setting("company_name"), "Restored Ltd");
    // Only the books and the kept copy are left: the download leaves no file of its own.
    EXPECT_EQ(files_in(dir()), (std::set<std::string>{"finance.db", "finance.db.before-restore"}));
}

// However the service writes its JSON: members in any order, blanks, nesting, escaped characters.
TEST_F(OnlineTest, RestoreReadsTheReplyHoweverItIsWritten) {
    SKIP_ON_SERVER("cloud backups send and replace a book file");
    set_up_online("SME-7", "tok-123");
    std::string cloud = other_books("UPDATE settings SET value = 'Cloud' WHERE key = 'company_name'");
    std::string text = b64(cloud);
    // At least one "/" is needed, or the "\/" case below would not differ from the first.
    ASSERT_NE(text.find('/'), std::string::npos);
    auto replace_all = [](std::string s, const std::string& what, const std::string& with) {
        for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
            s.replace(at, what.size(), with);
        return s;
    };
    std::string cases[] = {
        R"({"ok": true, "db_b64": ")" + text + R"("})",
        "{\n  \"db_b64\" : \"" + text + "\",\n  \"extra\": {\"a\": [1, \"}\", {\"b\": \"],\\\"\"}]},\n  \"ok\" : true\n}",
        // "\/" for "/", as some servers write it.
        R"({"ok": true, "db_b64": ")" + replace_all(text, "/", "\\/") + R"("})",
        R"({"ok": true, "db_b64": "\u0055)" + text.substr(1) + R"("})",
        R"({"ok": true, "db_b64": "", "db_b64": ")" + text + R"("})",
    };
    ASSERT_EQ(text[0], 'U');
    core::close_db();
    std::string original = read_file(book());
    for (const auto& reply : cases) {
        SCOPED_TRACE(reply.substr(0, 60));
        // Each reply restores onto the same original books.
        core::close_db();
        write_file(book(), original);
        peer().reply_json("GET", "/api/backup/latest", reply);
        auto [ok, message] = core::cloud_restore();
        EXPECT_TRUE(ok) << message;
        EXPECT_TRUE(same_bytes(read_file(book()), cloud));
    }
    // And what is not JSON stays refused, however large the backup in it.
    core::close_db();
    // The books as the last good restore left them; every broken reply must leave these bytes as
    // they are.
    std::string books = read_file(book());
    // Trailing text after the object, a trailing comma, a missing comma, a misspelt literal, and a
    // raw control byte inside a string.
    std::string broken[] = {
        R"({"ok": true, "db_b64": ")" + text + R"("} x)",
        R"({"ok": true, "db_b64": ")" + text + R"(", })",
        R"({"ok": true "db_b64": ")" + text + R"("})",
        R"({"ok": tru, "db_b64": ")" + text + R"("})",
        R"({"ok": true, "db_b64": ")" + text + "\x01" + R"("})",
    };
    for (const auto& reply : broken) {
        peer().reply_json("GET", "/api/backup/latest", reply);
        auto [ok, message] = core::cloud_restore();
        EXPECT_FALSE(ok);
        EXPECT_NE(message.find("not JSON"), std::string::npos) << message;
        core::close_db();
        EXPECT_TRUE(same_bytes(read_file(book()), books));
    }
}

// The second restore keeps the books it replaced, which are the first download, so the earlier
// kept copy is overwritten.
TEST_F(OnlineTest, ASecondRestoreReplacesTheEarlierCopy) {
    SKIP_ON_SERVER("cloud backups send and replace a book file");
    set_up_online("SME-7", "tok-123");
    std::string first = other_books("UPDATE settings SET value = 'First' WHERE key = 'company_name'");
    std::string second = other_books("UPDATE settings SET value = 'Second' WHERE key = 'company_name'");
    serve_backup(b64(first));
    ASSERT_TRUE(core::cloud_restore().first);
    serve_backup(b64(second));
    ASSERT_TRUE(core::cloud_restore().first);
    EXPECT_TRUE(same_bytes(read_file(book().string() + ".before-restore"), first));
    EXPECT_TRUE(same_bytes(read_file(book()), second));
}

// Whatever the download holds, only a sound book database replaces the books.
TEST_F(OnlineTest, ARestoreOfAnythingButSoundBooksIsRefusedAndTheBooksStayAsTheyWere) {
    SKIP_ON_SERVER("cloud backups send and replace a book file");
    set_up_online("SME-7", "tok-123");
    core::record_capital("2026-01-05", 5'000'000, id_of("1010"));
    core::record_expense("2026-02-02", 300'000, id_of("5300"), id_of("1010"));
    core::close_db();
    // The books as they are before any restore; each refused case must leave exactly these bytes.
    std::string good = read_file(book());

    // A copy whose date index was pointed at another column: the index no longer matches its table.
    std::string bad_index = other_books(
        "PRAGMA writable_schema = ON;"
        "UPDATE sqlite_schema SET sql = replace(sql, 'journal(entry_date)', 'journal(memo)') "
        "WHERE name = 'ix_journal_date';");
    // The header of the third page (the root of one of the tables) overwritten.
    std::string overwritten = good;
    // Pages of 4096 bytes are assumed; the file must have more than three of them for the third to
    // exist.
    ASSERT_GT(overwritten.size(), 3u * 4096);
    // The first 16 bytes of the third page, which begins at 2 × 4096, are overwritten with the
    // same byte.
    for (size_t i = 2 * 4096; i < 2 * 4096 + 16; ++i) overwritten[i] = '\xA5';
    // A sound SQLite file that holds an unrelated table instead of books.
    std::string foreign;
    {
        fs::path f = dir() / "foreign.db";
        sql_on(f, "CREATE TABLE photos(id INTEGER PRIMARY KEY, data BLOB); INSERT INTO photos(data) VALUES(x'00');");
        foreign = read_file(f);
        fs::remove(f);
    }

    // Books of another shape, or holding code that would run on every posting.
    std::string missing_column = other_books("ALTER TABLE contacts DROP COLUMN tin");
    // A trigger on journal inserts would run every time an entry is posted.
    std::string with_trigger = other_books(
        "CREATE TRIGGER way_in AFTER INSERT ON journal BEGIN "
        "INSERT INTO users(username, password_hash, role) VALUES('mallory', 'x', 'Admin'); END");
    std::string with_view = other_books("CREATE VIEW everything AS SELECT * FROM users");
    // A column of another's making, though harmless in itself, is not this program's books either.
    std::string extra_column = other_books("ALTER TABLE contacts ADD COLUMN region TEXT");

    // Each case names the part of the refusal message that is checked; decoding failures, damaged
    // pages and foreign databases each have their own text.
    struct Case {
        const char* name;
        std::string db_b64;
        const char* message;  // part of it
    } cases[] = {
        {"a table without one of its columns", b64(missing_column), "table \"contacts\" has no column \"tin\""},
        {"a trigger", b64(with_trigger), "holds a trigger \"way_in\" that this program did not create"},
        {"a view", b64(with_view), "holds a view \"everything\" that this program did not create"},
        {"an extra column", b64(extra_column), "its table \"contacts\" is not defined as this program defines it"},
        {"text", b64("These are not the books you are looking for."), "not a book database"},
        {"nothing after decoding", "!!!!", "not a book database"},
        {"half a database", b64(good.substr(0, good.size() / 2)), "Your books were left as they were."},
        {"first page only", b64(good.substr(0, 4096)), "Your books were left as they were."},
        {"overwritten page", b64(overwritten), "Your books were left as they were."},
        {"index does not match", b64(bad_index), "damaged"},
        {"another program's database", b64(foreign), "does not hold books"},
        {"missing padding", "U1FMaXRlIGZvcm1hdCAzAA", "incorrect Base64 padding"},
        {"one character too many", "U1FMaXRlIGZvcm1hdCAzQ", "incorrect Base64 padding"},
        {"lone padding", "QQ=", "incorrect Base64 padding"},
    };
    // Read once: a refused restore may neither leave a temporary nor keep a copy of the books.
    std::set<std::string> files_before = files_in(dir());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve_backup(c.db_b64);
        auto [ok, message] = core::cloud_restore();
        EXPECT_FALSE(ok);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        core::close_db();
        EXPECT_TRUE(same_bytes(read_file(book()), good)) << "the books changed";
        EXPECT_EQ(files_in(dir()), files_before) << "a file was left beside the books";
        // The capital and the expense entry, so the books are still the ones that were open.
        EXPECT_EQ(count("journal"), 2);
    }
}

// The columns that a start adds to older books may be missing, and the tables it makes.
TEST_F(OnlineTest, ARestoreAcceptsOlderAndWiderBooks) {
    // A restore accepts books from before some columns and tables existed, and the next start adds
    // what is missing.
    SKIP_ON_SERVER("cloud backups send and replace a book file");
    set_up_online("SME-7", "tok-123");
    struct Case {
        const char* name;
        const char* sql;
    } cases[] = {
        {"before the reconciliation column",
         "ALTER TABLE journal_lines DROP COLUMN enterprise_id; ALTER TABLE journal_lines DROP COLUMN reconciled"},
        {"before the stock tables", "DROP TABLE stock_moves; DROP TABLE items"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve_backup(b64(other_books(c.sql)));
        auto [ok, message] = core::cloud_restore();
        EXPECT_TRUE(ok) << message;
        core::init_db();  // the next start
        // The reconciliation column is back and the items table exists again, empty.
        EXPECT_EQ(count("pragma_table_info('journal_lines') WHERE name = 'reconciled'"), 1);
        EXPECT_EQ(count("items"), 0);
    }
}

TEST_F(OnlineTest, DemoBooksAreBackedUpAndRestoredWithoutTouchingTheRealBooks) {
    SKIP_ON_SERVER("the test compares the bytes of the real book file");
    set_up_online("SME-7", "tok-123");
    core::set_setting("company_name", "Real Farm");
    // Switches to the demo books, a file of their own beside the real one.
    core::set_demo(true);
    // The demo company keeps settings of its own.
    core::set_setting("online_server", peer().url());
    // The token is set again because it is kept for each book, and the demo books are books of
    // their own.
    set_up_online("SME-7", "tok-123");
    core::set_setting("company_name", "Demo Farm");
    core::close_db();
    std::string real = read_file(book());
    fs::path demo = dir() / "finance-demo.db";
    std::string demo_before = read_file(demo);
    // The two files must differ, or the checks below could not tell which was sent.
    ASSERT_NE(real, demo_before);
    peer().reply_json("POST", "/api/backup", R"({"ok": true})");

    ASSERT_TRUE(core::cloud_backup().first);
    // The backup sends the demo file, not the real books.
    EXPECT_TRUE(same_bytes(core::json_parse(peer().requests().back().body)["db_b64"], b64(demo_before)));

    core::close_db();
    // The download is the demo file with another company name, built outside the core's
    // connection.
    fs::copy_file(demo, dir() / "cloud.db");
    sql_on(dir() / "cloud.db", "UPDATE settings SET value = 'Cloud Farm' WHERE key = 'company_name'");
    std::string cloud = read_file(dir() / "cloud.db");
    fs::remove(dir() / "cloud.db");
    serve_backup(b64(cloud));

    auto [ok, message] = core::cloud_restore();

    EXPECT_TRUE(ok) << message;
    // Only the demo file is replaced and only it gets a kept copy; the real books keep every byte.
    EXPECT_TRUE(same_bytes(read_file(demo), cloud));
    EXPECT_TRUE(same_bytes(read_file(dir() / "finance-demo.db.before-restore"), demo_before));
    EXPECT_FALSE(fs::exists(book().string() + ".before-restore"));
    EXPECT_TRUE(same_bytes(read_file(book()), real));
    // The next read opens the restored demo books, and switching back shows the real books' own
    // name.
    EXPECT_EQ(core::get_setting("company_name"), "Cloud Farm");
    core::set_demo(false);
    EXPECT_EQ(core::get_setting("company_name"), "Real Farm");
}

// --- No token in any message ---

TEST_F(OnlineTest, NoMessageEverShowsTheToken) {
    SKIP_ON_SERVER("cloud backups send and replace a book file");
    const std::string token = "SECRET tok&9";
    // The query carries the token percent-encoded, so the encoded form must not appear in any
    // message either.
    const std::string encoded = core::percent_encode(token);
    struct Case {
        const char* name;
        // OtherCa and WrongHost give a certificate that the client must refuse, so those cases
        // fail at the connection.
        PeerCert cert;
        // The replies try each way that a token could reach a message: echoed in an error, echoed
        // as the query, inside a page that is not JSON, or missing in a failure that has no body.
        std::function<Reply(const testsupport::Request&)> reply;
    } cases[] = {
        {"reply echoes the token", PeerCert::Trusted,
         [&](auto&) { return Reply::json(core::json_compact(Json{{"ok", false}, {"error", "bad token " + token}})); }},
        {"reply echoes the query", PeerCert::Trusted,
         [&](const testsupport::Request& r) {
             return Reply::json(core::json_compact(Json{{"ok", false}, {"error", "refused " + r.query}}));
         }},
        {"page that is not JSON echoes it", PeerCert::Trusted,
         [&](auto&) { return Reply::text("bad token " + token); }},
        {"server error", PeerCert::Trusted, [](auto&) { return Reply::status_only(502); }},
        {"stalled", PeerCert::Trusted, [](auto&) { return Reply::stalled(); }},
        {"another CA", PeerCert::OtherCa, [](auto&) { return Reply::json("{}"); }},
        {"wrong host", PeerCert::WrongHost, [](auto&) { return Reply::json("{}"); }},
    };
    struct Run {
        const char* service;
        Service run;
    } runs[] = {
        {"push", [] { return core::push_online(1); }},
        {"backup", [] { return core::cloud_backup(1); }},
        {"restore", [] { return core::cloud_restore(1); }},
    };
    for (const auto& c : cases) {
        // A peer made for each case with its own kind of certificate; the book is pointed at it in
        // place of the fixture's peer.
        HttpsPeer server(c.cert);
        core::set_setting("online_server", server.url());
        // The token is set after the server, for each new peer.
        set_up_online("SME-7", token);
        // Every endpoint of the three services answers the same way.
        for (const char* path : {"/api/push", "/api/backup"}) server.on("POST", path, c.reply);
        server.on("GET", "/api/backup/latest", c.reply);
        for (const auto& r : runs) {
            SCOPED_TRACE(std::string(c.name) + " / " + r.service);
            auto [ok, message] = r.run();
            EXPECT_FALSE(ok);
            // A failure with no message at all would pass the token checks trivially.
            EXPECT_FALSE(message.empty());
            EXPECT_EQ(message.find("SECRET"), std::string::npos) << message;
            EXPECT_EQ(message.find(encoded), std::string::npos) << message;
        }
    }
    // And a server that is not there at all.
    int port;
    {
        // The peer goes out of scope at the end of this block; only its port is kept, so the
        // requests below go to a port that it no longer serves.
        HttpsPeer gone;
        port = gone.port();
    }
    core::set_setting("online_server", "https://127.0.0.1:" + std::to_string(port));
    for (const auto& r : runs) {
        auto [ok, message] = r.run();
        EXPECT_FALSE(ok);
        EXPECT_EQ(message.find("SECRET"), std::string::npos) << message;
    }
}

TEST_F(OnlineTest, AnEmptyServerSettingMakesEveryServiceFail) {
    SKIP_ON_SERVER("cloud backups send and replace a book file");
    set_up_online("SME-7", "tok-123");
    // The token is the one already stored, so only the server changes, to empty.
    core::set_online_config("", "SME-7", "tok-123", true);
    for (auto run : {Service([] { return core::push_online(); }), Service([] { return core::cloud_backup(); }),
                     Service([] { return core::cloud_restore(); })}) {
        auto [ok, message] = run();
        EXPECT_FALSE(ok);
        // The failure comes from the empty address itself, before any connection, and still shows
        // no token.
        EXPECT_NE(message.find("Unknown address type"), std::string::npos) << message;
        EXPECT_EQ(message.find("tok-123"), std::string::npos) << message;
    }
    // The update check takes the same server setting and reports the same failure through its
    // error member.
    auto check = core::check_update();
    EXPECT_NE(check.error.value_or("").find("Unknown address type"), std::string::npos);
}

// --- Update check ---

TEST_F(OnlineTest, UpdateCheckComparesTheVersionTextsForEquality) {
    // latest is the reply's version text and update is true whenever that text differs from the
    // current one, not only when it is higher: "0.9" and "1.0.0" both count. A missing, empty or
    // null version falls back to the current one, and missing or null notes give an empty text.
    struct Case {
        std::string reply;
        const char* latest;
        bool update;
        const char* notes;
    } cases[] = {
        {R"({"version": "0.9"})", "0.9", true, ""},
        {R"({"version": "1.0", "notes": "All good"})", "1.0", false, "All good"},
        {R"({"version": "1.1", "notes": "Faster reports"})", "1.1", true, "Faster reports"},
        {R"({"version": "1.0.0"})", "1.0.0", true, ""},
        {R"({})", "1.0", false, ""},
        {R"({"version": ""})", "1.0", false, ""},
        {R"({"version": null, "notes": null})", "1.0", false, ""},
    };
    // A token is set so that the check could send one; the requests checked below show that it
    // does not.
    set_up_online("SME-7", "tok-never-sent");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        peer().reply_json("GET", "/api/version", c.reply);
        auto r = core::check_update();
        EXPECT_EQ(r.current, "1.0");
        EXPECT_EQ(r.latest, c.latest);
        EXPECT_EQ(r.update, c.update);
        EXPECT_EQ(r.notes, std::optional<std::string>(c.notes));
        EXPECT_EQ(r.error, std::nullopt);
    }
    // Every request was a plain GET with no query, so neither shop nor token left the program.
    for (const auto& got : peer().requests()) {
        EXPECT_EQ(got.method, "GET");
        EXPECT_EQ(got.path, "/api/version");
        EXPECT_EQ(got.query, "");
        EXPECT_EQ(got.header("User-Agent"), "TaveloFinanceManager/1.0");
    }
}

// On any failure the check reports the current version as the latest, no update, no notes, and an
// error naming the cause.
TEST_F(OnlineTest, AFailedUpdateCheckGivesTheErrorAndNoUpdate) {
    struct Case {
        const char* name;
        std::function<Reply(const testsupport::Request&)> reply;
        const char* error;  // part of it
    } cases[] = {
        {"server error", [](auto&) { return Reply::status_only(503); }, "HTTP Error 503"},
        {"not JSON", [](auto&) { return Reply::text("<html>"); }, "not JSON"},
        {"not an object", [](auto&) { return Reply::json(R"(["2.0"])"); }, "not a JSON object"},
        {"stalled", [](auto&) { return Reply::stalled(); }, "timed out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer().on("GET", "/api/version", c.reply);
        // A wait of 1 for the stalled case.
        auto r = core::check_update(1);
        EXPECT_EQ(r.current, "1.0");
        EXPECT_EQ(r.latest, "1.0");
        EXPECT_FALSE(r.update);
        EXPECT_EQ(r.notes, std::nullopt);
        ASSERT_TRUE(r.error.has_value());
        EXPECT_NE(r.error->find(c.error), std::string::npos) << *r.error;
    }
}

// --- Credentials in the protected storage ---

class CredentialTest : public testsupport::BookTest {
  protected:
    void SetUp() override {
        BookTest::SetUp();
        testsupport::isolate_credentials();
        // Without a test secret service these tests are skipped, unless TAVELO_REQUIRE_KEYRING is
        // exactly "1", which turns the skip into a failure.
        if (!testsupport::test_keyring_available()) {
            const char* required = std::getenv("TAVELO_REQUIRE_KEYRING");
            if (required && std::string(required) == "1") FAIL() << "no test keyring (run under scripts/with-keyring.sh)";
            GTEST_SKIP() << "no test keyring: run under scripts/with-keyring.sh (make test does)";
        }
    }
    void TearDown() override {
        testsupport::isolate_credentials();
        BookTest::TearDown();
    }

    // Whether the book file holds the text anywhere, in a live row or in a page left over.
    bool file_holds(const std::string& text) {
        // Closed first so that every page is on disk; the raw bytes are searched, which also finds
        // text left in freed pages.
        core::close_db();
        return read_file(book()).find(text) != std::string::npos;
    }
};

// Secrets are kept by name: replacing or deleting one leaves the other, and deleting one that is
// not there does not throw.
TEST_F(CredentialTest, StoreLoadReplaceAndDelete) {
    EXPECT_EQ(core::load_secret("online_token"), std::nullopt);
    core::store_secret("online_token", "first-0001");
    core::store_secret("efris_api_token", "efris-0002");
    EXPECT_EQ(core::load_secret("online_token"), "first-0001");
    core::store_secret("online_token", "second-0003");
    EXPECT_EQ(core::load_secret("online_token"), "second-0003");
    EXPECT_EQ(core::load_secret("efris_api_token"), "efris-0002");
    core::delete_secret("online_token");
    EXPECT_EQ(core::load_secret("online_token"), std::nullopt);
    EXPECT_EQ(core::load_secret("efris_api_token"), "efris-0002");
    core::delete_secret("online_token");  // nothing there is fine
}

TEST_F(CredentialTest, EachNamespaceKeepsItsOwnSecrets) {
    core::store_secret("online_token", "mine-0004");
    // A namespace with this process's id in it sees none of the secrets stored in the first
    // namespace.
    core::_set_credential_namespace("tavelo-finance-test-other-" + std::to_string(getpid()));
    EXPECT_EQ(core::load_secret("online_token"), std::nullopt);
    // Isolating again clears the secret stored in the first namespace as well.
    testsupport::isolate_credentials();
    EXPECT_EQ(core::load_secret("online_token"), std::nullopt) << "isolate_credentials clears this process's";
}

TEST_F(CredentialTest, SavedTokenGoesToTheSecretServiceAndNeverIntoTheBookFile) {
    // The blanks around the token are trimmed before it is stored.
    core::set_online_config("https://cloud.example", "SME-7", "  pushtok-5a7c9e  ", true);

    EXPECT_EQ(core::load_secret("online_token"), "pushtok-5a7c9e");
    // The token is kept only in the secret service: no settings row and no bytes in the file.
    EXPECT_EQ(core::get_setting("online_token"), std::nullopt);
    EXPECT_EQ(core::online_config().token, "pushtok-5a7c9e");
    EXPECT_FALSE(file_holds("pushtok-5a7c9e"));

    // An empty token removes the stored one.
    core::set_online_config("https://cloud.example", "SME-7", "", true);
    EXPECT_EQ(core::load_secret("online_token"), std::nullopt);
    EXPECT_EQ(core::online_config().token, "");
}

TEST_F(CredentialTest, ATokenThatOlderBooksHoldMovesIntoTheSecretServiceAndLeavesTheFile) {
    // The same move holds for both tokens that older books keep in their settings.
    for (const char* key : {"online_token", "efris_api_token"}) {
        SCOPED_TRACE(key);
        std::string legacy = std::string("legacy-") + key + "-77f1";
        core::set_setting(key, legacy);
        // The file holds the text before the move, so the check after it is not trivially true.
        ASSERT_TRUE(file_holds(legacy));

        // The first read returns the books' copy and moves it: into the secret service, out of the
        // settings, and out of the file's bytes too.
        EXPECT_EQ(core::read_credential(key), legacy);

        EXPECT_EQ(core::load_secret(key), legacy);
        EXPECT_EQ(core::get_setting(key), std::nullopt);
        EXPECT_FALSE(file_holds(legacy)) << "the old text is still in the book file";
        // A second read finds the token in the secret service alone.
        EXPECT_EQ(core::read_credential(key), legacy);
    }
}

// Only an older version of the program writes a token into the books, so a copy found there is newer than
// what the service holds for the same books: it is used, filed, and only then removed.
TEST_F(CredentialTest, TheBooksOwnCopyIsFiledOverWhatTheServiceHeldForThem) {
    core::store_secret("online_token", "earlier-0005");
    core::set_setting("online_token", "newer-0006");
    // Reading the configuration is enough to make the move.
    EXPECT_EQ(core::online_config().token, "newer-0006");
    EXPECT_EQ(core::load_secret("online_token"), "newer-0006");
    EXPECT_EQ(core::get_setting("online_token"), std::nullopt);
    EXPECT_FALSE(file_holds("newer-0006"));
}

// Opens another book file, prepared as a program start would.
void open_book(const fs::path& file) {
    core::close_db();
    setenv("TAVELO_FIN_DB", file.c_str(), 1);
    core::init_db();
}

TEST_F(CredentialTest, EachBookFileKeepsItsOwnTokens) {
    core::set_online_config("https://cloud.example", "SME-7", "first-book-0011", true);
    core::set_efris_config("1000023456", "TCS-01", "https://efris.example.ug", "first-efris-0012");
    // The books' own id, which the tokens are kept under.
    std::string first_id = *core::get_setting("book_id");

    open_book(dir() / "second.db");
    // A new file has a new id and so starts with no tokens, though the first book's are still
    // stored.
    EXPECT_EQ(core::online_config().token, "");
    EXPECT_EQ(core::efris_config().api_token, "");
    core::set_online_config("https://cloud.example", "SME-8", "second-book-0013", true);
    // The new file's id differs from the first one's.
    EXPECT_NE(core::get_setting("book_id"), first_id);

    // The demo books are books of their own too.
    core::set_demo(true);
    EXPECT_EQ(core::online_config().token, "");
    core::set_demo(false);

    open_book(book());
    EXPECT_EQ(core::online_config().token, "first-book-0011");
    EXPECT_EQ(core::efris_config().api_token, "first-efris-0012");
    // Clearing a token of one book leaves the other's.
    core::set_online_config("https://cloud.example", "SME-7", "", true);
    open_book(dir() / "second.db");
    EXPECT_EQ(core::online_config().token, "second-book-0013");

    // A copy of the books, as a restore brings back, is the same books and keeps their token.
    core::close_db();
    // A byte copy has the same id, so it finds the same token.
    fs::copy_file(dir() / "second.db", dir() / "copy.db");
    open_book(dir() / "copy.db");
    EXPECT_EQ(core::online_config().token, "second-book-0013");
}

// An older book that keeps its own token in its settings, opened while the service holds another book's
// token: it uses its own, which is filed for it, and the other book's stays as it was.
TEST_F(CredentialTest, AnOlderBookUsesAndKeepsItsOwnToken) {
    // The newer book stores its token in the secret service under its id.
    core::set_online_config("https://cloud.example", "SME-7", "newer-book-0014", true);

    open_book(dir() / "older.db");
    // The older book keeps its tokens in its own settings, as older versions wrote them.
    core::set_setting("online_token", "older-book-0015");
    core::set_setting("efris_api_token", "older-efris-0016");
    EXPECT_EQ(core::online_config().token, "older-book-0015");
    EXPECT_EQ(core::efris_config().api_token, "older-efris-0016");
    // Reading moved the token out of the settings, and the file's bytes below show it gone from
    // the disk too.
    EXPECT_EQ(core::get_setting("online_token"), std::nullopt);
    core::close_db();
    EXPECT_EQ(read_file(dir() / "older.db").find("older-book-0015"), std::string::npos);
    // Read again, the token comes from the secret service, filed under this book's id.
    EXPECT_EQ(core::online_config().token, "older-book-0015");

    open_book(book());
    // The newer book's token was not overwritten by the older one's.
    EXPECT_EQ(core::online_config().token, "newer-book-0014");
}

TEST_F(CredentialTest, PushUsesTheStoredToken) {
    // A peer of its own: this fixture makes none.
    HttpsPeer peer;
    peer.reply_json("POST", "/api/push", R"({"ok": true})");
    // Saved with the service switched off, yet push still runs and sends the stored token.
    core::set_online_config(peer.url(), "SME-7", "stored-0007", false);
    EXPECT_EQ(core::push_online(), std::make_pair(true, std::string("Dashboard updated.")));
    EXPECT_EQ(core::json_parse(peer.requests().at(0).body)["token"], "stored-0007");
}

// Without any secret service (a desktop without one, or a process cut off from the session bus).
// The check runs in a fresh child process whose bus address points nowhere before anything asks for it.
class NoSecretServiceTest : public testsupport::BookTest {};

// Runs in the child of the death test below, where gtest's expectations would not reach the
// parent, so every failure is collected as a line of text for the child to print.
std::string without_secret_service() {
    std::string failures;
    auto expect = [&](bool ok, const std::string& what) {
        if (!ok) failures += what + "\n";
    };
    try {
        // With no session bus, storing must throw a CredentialError whose message says the service
        // is not available and does not show the token.
        core::store_secret("online_token", "never-0008");
        expect(false, "store_secret did not fail");
    } catch (const core::CredentialError& e) {
        std::string m = e.what();
        expect(m.find("not available") != std::string::npos, "unclear message: " + m);
        expect(m.find("never-0008") == std::string::npos, "the token is in the message");
    }
    // The other settings are kept; the message says that the token was not.
    try {
        // Saving the online settings with a new token throws, yet the checks after it show that
        // the server, shop and flag were saved; only the token is refused.
        core::set_online_config("https://cloud.example", "SME-7", "never-0009", true);
        expect(false, "set_online_config did not fail");
    } catch (const core::CredentialError& e) {
        std::string m = e.what();
        expect(m.find("never-0009") == std::string::npos, "the token is in the message");
        expect(m.find("settings were saved") != std::string::npos &&
                   m.find("token was not saved") != std::string::npos,
               "unclear message: " + m);
    }
    expect(core::get_setting("online_server") == "https://cloud.example", "the server was lost");
    expect(core::get_setting("online_shop") == "SME-7", "the shop was lost");
    expect(core::get_setting("online_enabled") == "1", "the enabled flag was lost");
    // The refused token must not fall back into the settings either.
    expect(!core::get_setting("online_token"), "the token was written into the books");
    try {
        // The same holds for the EFRIS settings and their token.
        core::set_efris_config("1000023456", "TCS-01", "https://efris.example.ug", "never-0017");
        expect(false, "set_efris_config did not fail");
    } catch (const core::CredentialError& e) {
        std::string m = e.what();
        expect(m.find("never-0017") == std::string::npos, "the token is in the message");
        expect(m.find("settings were saved") != std::string::npos, "unclear message: " + m);
    }
    expect(core::efris_config().api_url == "https://efris.example.ug", "the EFRIS address was lost");
    expect(core::efris_config().device_no == "TCS-01", "the device number was lost");
    expect(!core::get_setting("efris_api_token"), "the EFRIS token was written into the books");
    // Closed so that every page is on disk before the file is searched for either refused token.
    core::close_db();
    for (const char* token : {"never-0009", "never-0017"})
        expect(testsupport::read_file(core::db_path()).find(token) == std::string::npos,
               std::string("the book file holds ") + token);

    // Older books keep working: the token they hold is used, and stays where it is.
    core::set_setting("online_token", "legacy-0010");
    expect(core::read_credential("online_token") == "legacy-0010", "the old token was not read");
    expect(core::get_setting("online_token") == "legacy-0010", "the old token was lost");
    // Saving the same token again, with a new server, needs no secret service.
    core::set_online_config("https://new.example", "SME-7", "legacy-0010", true);
    expect(core::get_setting("online_server") == "https://new.example", "unchanged token blocked the save");
    // Clearing the token cannot reach the service, so nothing is removed, not even the books' copy.
    try {
        // Clearing the token needs the service, so it throws with "not removed" and the books'
        // copy stays.
        core::set_online_config("https://new.example", "SME-7", "", true);
        expect(false, "clearing the token did not fail");
    } catch (const core::CredentialError& e) {
        std::string m = e.what();
        expect(m.find("not removed") != std::string::npos, "unclear message: " + m);
    }
    expect(core::get_setting("online_token") == "legacy-0010", "the old token was removed");
    return failures;
}

TEST_F(NoSecretServiceTest, SavingATokenFailsClearlyAndWritesNothingInTheClear) {
    // The threadsafe style starts the child as a fresh run of the test binary, so the changed bus
    // address is in place before anything has asked for the session bus.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child prints its collected failures to stderr and leaves with code 0 only when there
    // were none; the empty pattern accepts any stderr, so the failures show only as text in the
    // report.
    EXPECT_EXIT(
        {
            setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavelo-no-session-bus", 1);
            std::string failures = without_secret_service();
            std::fputs(failures.c_str(), stderr);
            std::fflush(stderr);
            core::close_db();
            std::error_code ec;
            fs::remove_all(dir(), ec);  // the child leaves without its TearDown
            _exit(failures.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
