// The books on a server: answers typed as the book file gives them, several users at once, a lost
// connection. Run against the private test server (scripts/with-postgres.sh); the parts that only a
// server has are skipped on a file.
#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/core.h"
#include "core/savepoint.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;

class Server : public BookTest {
  protected:
    void SetUp() override {
        BookTest::SetUp();
        core::init_db();
    }
    // A second user of the same books (or of another database on the server): a connection of its own,
    // outside the engine.
    struct Other {
        PGconn* conn;
        explicit Other(const std::string& uri = core::db_path()) : conn(PQconnectdb(uri.c_str())) {}
        ~Other() { PQfinish(conn); }
        void run(const std::string& sql) {
            PGresult* r = PQexec(conn, sql.c_str());
            ExecStatusType st = PQresultStatus(r);
            std::string why = PQresultErrorMessage(r);
            PQclear(r);
            ASSERT_TRUE(st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) << sql << ": " << why;
        }
    };
};

TEST_F(Server, AnswersAreTypedAsTheBookFileGivesThem) {
    struct Case {
        const char* sql;
        core::Value want;
    };
    const Case cases[] = {
        {"SELECT 7", core::Value(7)},
        {"SELECT 2.5", core::Value(2.5)},
        {"SELECT 'maize'", core::Value("maize")},
        {"SELECT NULL", core::Value()},
        {"SELECT 1 < 2", core::Value(1)},
        {"SELECT count(*) FROM accounts WHERE code = '1000'", core::Value(1)},
        {"SELECT sum(id) FROM accounts WHERE code IN ('1000')", core::Value(1)},
        {"SELECT total(debit) FROM journal_lines", core::Value(0.0)},
        {"SELECT nsum(debit) FROM journal_lines", core::Value(0.0)},
        {"SELECT round(2.675 * 1.0, 2)", core::Value(2.68)},
        {"SELECT instr('maize bran', 'bran')", core::Value(7)},
        {"SELECT count(*) FROM accounts WHERE name LIKE 'cASH%'", core::Value(1)},
    };
    for (const Case& c : cases) EXPECT_EQ((*core::q1(c.sql))[0], c.want) << c.sql;
    // A parameter whose type only its value tells.
    EXPECT_EQ((*core::q1("SELECT count(*) FROM accounts WHERE ? IS NULL OR code = ?", {nullptr, "1000"}))[0].i64(),
              (*core::q1("SELECT count(*) FROM accounts"))[0].i64());
}

TEST_F(Server, AnInsertGivesItsIdAndChangesAreCounted) {
    std::int64_t a = core::ex("INSERT INTO contacts(name) VALUES(?)", {"Okello"});
    std::int64_t b = core::ex("INSERT INTO contacts(name) VALUES(?)", {"Nakato"});
    EXPECT_GT(a, 0);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ((*core::q1("SELECT name FROM contacts WHERE id = ?", {b}))[0].str(), "Nakato");
    core::ex("UPDATE contacts SET phone = '0700' WHERE id IN (?, ?)", {a, b});
    EXPECT_EQ(core::changes(), 2);
}

TEST_F(Server, AScopeThatCollidesWithAnotherUserRunsAgain) {
    if (!core::on_server()) GTEST_SKIP() << "only a server has other users' transactions";
    core::set_setting("counter", 1);
    Other other;
    int runs = 0;
    core::tx([&] {
        ++runs;
        std::int64_t n = std::stoll(core::get_setting("counter", "0"));
        // Another clerk changes the same row between our read and our write, on the first run only.
        if (runs == 1) other.run("UPDATE settings SET value = '10' WHERE key = 'counter'");
        core::set_setting("counter", n + 1);
    });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(core::get_setting("counter", ""), "11");  // neither change lost
}

// After a collision the scope's next attempt waits for its turn among the scopes that collided, so that
// clerks who keep taking numbered documents at once do not keep failing each other; a first attempt and
// the time after the scope hold nothing.
TEST_F(Server, AScopeThatCollidedRunsAgainInItsTurn) {
    if (!core::on_server()) GTEST_SKIP() << "only a server has other users' transactions";
    core::set_setting("counter", 1);
    const std::string pid = (*core::q1("SELECT pg_backend_pid()"))[0].str();
    Other other;
    auto turns_held = [&] {
        PGresult* r = PQexec(other.conn, ("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = "
                                          "7411003 AND granted AND pid = " + pid).c_str());
        std::string n = PQresultStatus(r) == PGRES_TUPLES_OK ? PQgetvalue(r, 0, 0) : PQresultErrorMessage(r);
        PQclear(r);
        return n;
    };
    std::vector<std::string> held;
    core::tx([&] {
        held.push_back(turns_held());
        std::int64_t n = std::stoll(core::get_setting("counter", "0"));
        if (held.size() == 1) other.run("UPDATE settings SET value = '10' WHERE key = 'counter'");
        core::set_setting("counter", n + 1);
    });
    EXPECT_EQ(held, (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(turns_held(), "0");
    EXPECT_EQ(core::get_setting("counter", ""), "11");
    // The next scope is a first attempt again.
    core::tx([&] { held.push_back(turns_held()); });
    EXPECT_EQ(held.back(), "0");
}

TEST_F(Server, AScopeThatKeepsCollidingSaysSoInWordsAndStoresNothing) {
    if (!core::on_server()) GTEST_SKIP() << "only a server has other users' transactions";
    core::set_setting("counter", 1);
    Other other;
    int runs = 0;
    try {
        core::tx([&] {
            ++runs;
            std::int64_t n = std::stoll(core::get_setting("counter", "0"));
            other.run("UPDATE settings SET value = value || '0' WHERE key = 'counter'");
            core::ex("INSERT INTO contacts(name) VALUES('Mukasa')");
            core::set_setting("counter", n + 1);
        });
        FAIL() << "accepted";
    } catch (const core::Error& e) {
        EXPECT_STREQ(e.what(), core::BOOKS_CONFLICT);
    }
    EXPECT_EQ(runs, core::CONFLICT_ATTEMPTS);
    EXPECT_EQ((*core::q1("SELECT count(*) FROM contacts WHERE name = 'Mukasa'"))[0].i64(), 0);
    EXPECT_FALSE(core::in_tx());
}

TEST_F(Server, ALostConnectionIsSaidInWordsAndTheNextStatementReconnects) {
    if (!core::on_server()) GTEST_SKIP() << "only a server connection can be lost";
    std::int64_t pid = (*core::q1("SELECT pg_backend_pid()"))[0].i64();
    Other other;
    other.run("SELECT pg_terminate_backend(" + std::to_string(pid) + ")");
    try {
        core::q("SELECT 1");
        FAIL() << "accepted";
    } catch (const core::Error& e) {
        EXPECT_STREQ(e.what(), core::SERVER_LOST);
    }
    EXPECT_EQ((*core::q1("SELECT count(*) FROM users"))[0].i64(), 1);
}

// A server being restarted refuses new connections for a while: the clerk who was working hears that the
// connection was lost, not the server's reason, until it is back.
TEST_F(Server, AConnectionThatCannotBeRestoredYetIsStillSaidInWords) {
    if (!core::on_server()) GTEST_SKIP() << "only a server connection can be lost";
    const std::string db = (*core::q1("SELECT current_database()"))[0].str();
    std::int64_t pid = (*core::q1("SELECT pg_backend_pid()"))[0].i64();
    Other admin(testsupport::test_server());  // a database cannot close its doors from inside
    admin.run("ALTER DATABASE " + db + " ALLOW_CONNECTIONS false");
    admin.run("SELECT pg_terminate_backend(" + std::to_string(pid) + ")");
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_EQ(error_of([] { core::q("SELECT 1"); }), core::SERVER_LOST) << "attempt " << attempt;
    admin.run("ALTER DATABASE " + db + " ALLOW_CONNECTIONS true");
    EXPECT_EQ((*core::q1("SELECT count(*) FROM users"))[0].i64(), 1);
}

// A part of a scope that may fail alone (a savepoint) when the connection breaks under it: the whole
// scope is gone, and the user hears why.
TEST_F(Server, AConnectionLostInAPartOfAScopeIsSaidInWords) {
    if (!core::on_server()) GTEST_SKIP() << "only a server connection can be lost";
    std::int64_t pid = (*core::q1("SELECT pg_backend_pid()"))[0].i64();
    Other other;
    EXPECT_EQ(error_of([&] {
                  core::tx([&] {
                      core::ex("INSERT INTO contacts(name) VALUES('Mukasa')");
                      core::savepoint([&] {
                          other.run("SELECT pg_terminate_backend(" + std::to_string(pid) + ")");
                          core::ex("INSERT INTO contacts(name) VALUES('Nakato')");
                      });
                  });
              }),
              core::SERVER_LOST);
    EXPECT_FALSE(core::in_tx());
    EXPECT_EQ((*core::q1("SELECT count(*) FROM contacts"))[0].i64(), 0);
}

TEST_F(Server, AScanStoppedHalfwayLeavesTheConnectionUsable) {
    for (int i = 0; i < 50; ++i) core::ex("INSERT INTO contacts(name) VALUES(?)", {core::strf("C%d", i)});
    int seen = 0;
    EXPECT_THROW(core::each("SELECT id FROM contacts ORDER BY id", {},
                            [&](const core::Cursor&) {
                                if (++seen == 10) throw core::Error("enough");
                            }),
                 core::Error);
    EXPECT_EQ(seen, 10);
    EXPECT_EQ((*core::q1("SELECT count(*) FROM contacts"))[0].i64(), 50);
}

}  // namespace

namespace {

TEST_F(Server, ABrokenRuleOfTheTablesReadsAsOnTheBookFile) {
    struct Case {
        const char* sql;
        const char* message;
    };
    const Case cases[] = {
        {"INSERT INTO accounts(code, name, type) VALUES('1000', 'Again', 'Asset')",
         "UNIQUE constraint failed: accounts.code"},
        {"INSERT INTO journal_lines(journal_id, account_id) VALUES(999999, 1)", "FOREIGN KEY constraint failed"},
        {"INSERT INTO accounts(code, type) VALUES('7777', 'Asset')", "NOT NULL constraint failed: accounts.name"},
    };
    for (const Case& c : cases) {
        try {
            core::ex(c.sql);
            ADD_FAILURE() << "accepted: " << c.sql;
        } catch (const core::DbError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.sql;
        }
    }
}

}  // namespace

namespace {

TEST_F(Server, ErasingNeedsEveryoneElseSignedOutAndNamesThem) {
    if (!core::on_server()) GTEST_SKIP() << "only a server has other users signed in";
    core::mark_signed_in("admin");
    core::ex("INSERT INTO contacts(name) VALUES('Okello')");
    {
        Other clerk;
        clerk.run("SELECT set_config('application_name', 'tavelo:nakato', false)");
        clerk.run("SELECT pg_advisory_lock_shared(7411002)");
        std::string why;
        try {
            core::erase_data(false, "admin");
        } catch (const core::Error& e) {
            why = e.what();
        }
        EXPECT_EQ(why, "Other users are signed in to these books: nakato. Ask them to sign out, then try again.");
        EXPECT_EQ((*core::q1("SELECT count(*) FROM contacts"))[0].i64(), 1);
        clerk.run("SELECT pg_advisory_unlock_all()");  // signs out (before its connection is gone)
    }
    // Once the other program has gone, the erase goes ahead (with its safety copy, a dump).
    std::string copy = core::erase_data(false, "admin");
    EXPECT_TRUE(copy.ends_with(".dump")) << copy;
    EXPECT_EQ((*core::q1("SELECT count(*) FROM contacts"))[0].i64(), 0);
    core::mark_signed_in("");
}

}  // namespace

namespace {

// A server that takes the connection and never answers (a computer that hangs, a port that a firewall
// swallows): opening the books says so after the connection's time-out rather than waiting for ever.
TEST_F(Server, AServerThatNeverAnswersIsSaidInWords) {
    if (core::on_server()) GTEST_SKIP() << "needs no server; run once, with the book files";
    int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&at), size), 0);
    ASSERT_EQ(::listen(silent, 4), 0);  // the system completes the handshake; nobody ever reads
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&at), &size), 0);
    core::use_books(core::strf("postgresql://clerk@127.0.0.1:%d/books", ntohs(at.sin_port)));
    std::string why = error_of([] { core::q("SELECT 1"); });
    core::use_books({});
    ::close(silent);
    EXPECT_TRUE(why.starts_with("Cannot open the books on the server clerk@127.0.0.1:")) << why;
    EXPECT_NE(why.find("timeout"), std::string::npos) << why;
}

}  // namespace

namespace {

// Clerks starting together take turns at preparing the books: one that waits longer than a statement's
// usual wait is still let in rather than told the books are busy.
TEST_F(Server, ProgramsStartingTogetherTakeTurnsAtPreparingTheBooks) {
    if (!core::on_server()) GTEST_SKIP() << "only a server has other programs starting at once";
    Other starting;
    starting.run("BEGIN");
    starting.run("SELECT pg_advisory_xact_lock(7411001)");
    std::thread done([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(core::BUSY_TIMEOUT_MS + 500));
        starting.run("COMMIT");
    });
    std::string why = error_of([] { core::init_db(); });
    done.join();
    EXPECT_EQ(why, "(accepted)");
}

}  // namespace
