// Eight clerks at once on shared books on a server: eight processes of tavelo_load_clerk, each signed in
// as its own user, do random everyday work for a while (TAVELO_LOAD_SECONDS, 15 unless set; 60 for the
// full run), once undisturbed, once with one clerk killed in the middle of an action and once with the
// server restarted under them. Afterwards the books must hold every action a clerk was told was saved
// exactly once, an action it was not told about at most once and whole, and no clerk may have been shown
// anything but the engine's own sentences.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;

constexpr int CLERKS = 8;
constexpr const char* PASSWORD = "clerk-password";
constexpr int STAFF = 4;

int load_seconds() {
    const char* s = std::getenv("TAVELO_LOAD_SECONDS");
    int n = s ? std::atoi(s) : 0;
    return n > 0 ? n : 15;
}

// What a clerk's log says about one action.
struct Action {
    std::string kind, details, error;
    bool acked = false;
    bool refused = false;  // the engine said no for a business reason: nothing may be stored
};

struct ClerkLog {
    std::map<std::string, Action> actions;  // by tag
    std::vector<std::string> order;         // the tags as the clerk went
    bool done = false;
};

// What the engine may say to a clerk under load; anything else (the server's or libpq's own words, a
// constraint's name) is a fault.
bool business_refusal(const std::string& text) {
    static const std::regex refusals[] = {
        std::regex(R"(Only [0-9.,]+ \S+ in stock\.)"),
        std::regex(R"(Payment \(.*\) exceeds the balance owed \(.*\)\.)"),
        std::regex(R"(The credit note is larger than what is left of .*\.)"),
        std::regex(R"(Payroll for \d{4}-\d{2} is already saved\.)"),
    };
    for (const auto& r : refusals)
        if (std::regex_match(text, r)) return true;
    return false;
}
bool allowed_error(const std::string& text) {
    return text == core::BOOKS_CONFLICT || text == core::SERVER_LOST || text == core::BOOKS_BUSY ||
           business_refusal(text);
}

ClerkLog read_log(const std::filesystem::path& path) {
    ClerkLog log;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string what, tag, kind;
        words >> what >> tag >> kind;
        std::string rest;
        std::getline(words, rest);
        if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
        if (what == "done") log.done = true;
        if (what != "try" && what != "ack" && what != "error") continue;
        if (!log.actions.count(tag)) log.order.push_back(tag);
        Action& a = log.actions[tag];
        a.kind = kind;
        if (what == "try") {
            a.details = rest;
        } else if (what == "ack") {
            a.acked = true;
        } else {
            a.error = rest;
            a.refused = business_refusal(rest);
        }
    }
    return log;
}

// Every row of a query as text, for failure messages; empty when none.
std::string rows_of(const std::string& sql) {
    std::string out;
    for (const core::Row& r : core::q(sql)) {
        for (size_t i = 0; i < r.size(); ++i) {
            if (i) out += '|';
            out += r[i].str();
        }
        out += "; ";
    }
    return out;
}

// Counts by key of a two-column query (key, count).
std::map<std::string, std::int64_t> counts(const std::string& sql) {
    std::map<std::string, std::int64_t> out;
    for (const core::Row& r : core::q(sql)) out[r[0].str()] = r[1].i64();
    return out;
}

enum class Trouble { None, KillOne, RestartServer };

class SharedBooksUnderLoad : public BookTest {
  protected:
    void SetUp() override {
        BookTest::SetUp();
        if (!testsupport::on_server()) GTEST_SKIP() << "needs books on a server (TAVELO_TEST_PG)";
        for (int i = 0; i < CLERKS; ++i) core::add_user(core::strf("clerk%d", i), PASSWORD, "", "Accountant");
        for (const char* name : {"Mukwano Traders", "Kampala Millers", "Gulu Grain Co", "Mbale Coffee"})
            core::add_contact(name);
        // Little stock, so that clerks meet over the last units.
        for (const char* name : {"Maize", "Beans", "Sorghum"}) core::add_item(name, "kg", 900, 1500, 12);
        for (int i = 0; i < STAFF; ++i) core::add_employee(core::strf("Staff %d", i), "Clerk", 600'000 + i * 50'000);
        core::close_db();
    }

    // Runs the clerks with the trouble of the scenario, then reads their logs.
    std::vector<ClerkLog> run_clerks(Trouble trouble) {
        const int seconds = load_seconds();
        setenv("TAVELO_LOAD_PASSWORD", PASSWORD, 1);
        std::vector<pid_t> pids;
        const unsigned seed = static_cast<unsigned>(std::random_device{}());
        RecordProperty("seed", static_cast<int>(seed));
        for (int i = 0; i < CLERKS; ++i) {
            std::string index = std::to_string(i), user = core::strf("clerk%d", i), secs = std::to_string(seconds),
                        clerk_seed = std::to_string(seed + static_cast<unsigned>(i)), log = log_path(i).string();
            pid_t pid = fork();
            if (pid == 0) {
                execl(TAVELO_LOAD_CLERK, TAVELO_LOAD_CLERK, index.c_str(), user.c_str(), secs.c_str(),
                      clerk_seed.c_str(), log.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            pids.push_back(pid);
        }
        const auto start = std::chrono::steady_clock::now();
        auto sleep_until = [&](double part) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(static_cast<int>(seconds * 1000 * part)));
        };
        if (trouble == Trouble::KillOne) {
            sleep_until(0.5);
            // In the middle of an action: when its log's last line is a "try".
            for (int look = 0; look < 20000; ++look) {
                std::string text = testsupport::read_file(log_path(0));
                size_t last = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
                if (text.compare(last == std::string::npos ? 0 : last + 1, 4, "try ") == 0) break;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            kill(pids[0], SIGKILL);
        }
        if (trouble == Trouble::RestartServer) {
            sleep_until(0.4);
            int status = std::system(std::getenv("TAVELO_TEST_PG_RESTART"));
            EXPECT_EQ(status, 0) << "restarting the server failed";
        }
        // A clerk that has not ended long after its time hangs.
        const auto deadline = start + std::chrono::seconds(seconds + 120);
        std::vector<int> ends(CLERKS, -1);
        for (int left = CLERKS; left > 0 && std::chrono::steady_clock::now() < deadline;) {
            for (int i = 0; i < CLERKS; ++i) {
                int status = 0;
                if (ends[i] == -1 && waitpid(pids[i], &status, WNOHANG) == pids[i]) {
                    ends[i] = status;
                    --left;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (int i = 0; i < CLERKS; ++i) {
            if (ends[i] != -1) continue;
            ADD_FAILURE() << "clerk " << i << " hung";
            kill(pids[i], SIGKILL);
            waitpid(pids[i], &ends[i], 0);
        }
        std::vector<ClerkLog> logs;
        for (int i = 0; i < CLERKS; ++i) {
            const bool killed = trouble == Trouble::KillOne && i == 0;
            const bool as_expected = killed ? WIFSIGNALED(ends[i]) && WTERMSIG(ends[i]) == SIGKILL
                                            : WIFEXITED(ends[i]) && WEXITSTATUS(ends[i]) == 0;
            EXPECT_TRUE(as_expected) << "clerk " << i << " ended with status " << ends[i];
            logs.push_back(read_log(log_path(i)));
            EXPECT_TRUE(killed || logs.back().done) << "clerk " << i << " did not finish its work";
        }
        core::close_db();  // the test's own connection did not live through a restart
        // What the clerks did, for whoever runs the load by hand.
        std::map<std::string, std::map<std::string, int>> tally;
        for (const ClerkLog& log : logs)
            for (const auto& [tag, a] : log.actions)
                ++tally[a.kind][a.acked ? "saved" : a.error.empty() ? "cut off" : a.error];
        for (const auto& [kind, outcomes] : tally)
            for (const auto& [outcome, n] : outcomes) std::printf("  %-12s %5d  %s\n", kind.c_str(), n, outcome.c_str());
        return logs;
    }

    std::filesystem::path log_path(int clerk) const { return dir() / core::strf("clerk%d.log", clerk); }

    // Everything that must hold after any run.
    void check_books(const std::vector<ClerkLog>& logs) {
        // Nothing but the engine's own words reached a clerk.
        int acked = 0;
        for (size_t i = 0; i < logs.size(); ++i)
            for (const auto& [tag, a] : logs[i].actions) {
                if (a.acked) ++acked;
                EXPECT_TRUE(a.error.empty() || allowed_error(a.error)) << tag << " " << a.kind << ": " << a.error;
            }
        EXPECT_GT(acked, CLERKS * 5) << "the clerks got almost nothing done";

        // Each tagged action is in the books once when it was acknowledged, at most once otherwise, and
        // not at all when refused.
        const std::map<std::string, std::map<std::string, std::int64_t>> stored = {
            {"income", counts("SELECT memo, count(*) FROM journal WHERE source = 'Income' GROUP BY memo")},
            {"expense", counts("SELECT memo, count(*) FROM journal WHERE source = 'Expense' GROUP BY memo")},
            {"invoice", counts("SELECT memo, count(*) FROM documents WHERE doctype = 'Invoice' GROUP BY memo")},
            {"quote", counts("SELECT memo, count(*) FROM documents WHERE doctype = 'Quote' GROUP BY memo")},
            {"credit", counts("SELECT memo, count(*) FROM documents WHERE doctype = 'CreditNote' GROUP BY memo")},
            {"sale", counts("SELECT note, count(*) FROM stock_moves WHERE kind = 'Sale' GROUP BY note")},
            {"restock", counts("SELECT note, count(*) FROM stock_moves WHERE kind = 'Purchase' GROUP BY note")},
        };
        std::map<std::string, std::int64_t> payments_acked, payments_tried, signins_acked, signins_tried;
        std::map<std::string, int> payroll_acked, payroll_tried;
        for (size_t i = 0; i < logs.size(); ++i) {
            const std::string user = core::strf("clerk%zu", i);
            for (const auto& [tag, a] : logs[i].actions) {
                std::string kind = a.kind == "stockinvoice" ? "invoice" : a.kind;
                if (auto it = stored.find(kind); it != stored.end()) {
                    auto found = it->second.find(tag);
                    std::int64_t n = found == it->second.end() ? 0 : found->second;
                    if (a.acked)
                        EXPECT_EQ(n, 1) << tag << " " << a.kind << " was acknowledged";
                    else if (a.refused)
                        EXPECT_EQ(n, 0) << tag << " " << a.kind << " was refused: " << a.error;
                    else
                        EXPECT_LE(n, 1) << tag << " " << a.kind << " was tried";
                }
                if (a.kind == "pay" && a.acked) ++payments_acked[a.details];
                if (a.kind == "pay" && !a.acked && !a.refused) ++payments_tried[a.details];
                if (a.kind == "payroll" && a.acked) ++payroll_acked[a.details];
                if (a.kind == "payroll" && !a.acked && !a.refused) ++payroll_tried[a.details];
                if (a.kind == "open" || a.kind == "signin") {
                    if (a.acked) ++signins_acked[user];
                    if (!a.refused) ++signins_tried[user];
                }
            }
        }
        // Nothing in the books under a tag that no clerk used for that kind of work.
        static const std::regex tag_like(R"(c\d+-\d+)");
        for (const auto& [kind, found] : stored)
            for (const auto& [key, n] : found) {
                if (!std::regex_match(key, tag_like)) continue;
                int clerk = std::stoi(key.substr(1));
                auto it = clerk < CLERKS ? logs[clerk].actions.find(key) : logs[0].actions.end();
                bool known = clerk < CLERKS && it != logs[clerk].actions.end() &&
                             (it->second.kind == kind || (kind == "invoice" && it->second.kind == "stockinvoice"));
                EXPECT_TRUE(known) << key << " is in the books as " << kind << " but no clerk did that";
            }
        // Payments carry no tag of their own: counted per invoice, and its paid total is their sum.
        auto made = counts("SELECT document_id, count(*) FROM journal WHERE source = 'Payment' GROUP BY document_id");
        for (const auto& [doc, n] : payments_acked) EXPECT_GE(made[doc], n) << "payments of invoice " << doc;
        // One the clerk never heard back about is there at most once.
        for (const auto& [doc, n] : made)
            EXPECT_LE(n, payments_acked[doc] + payments_tried[doc]) << "payments of invoice " << doc;
        EXPECT_EQ(rows_of("SELECT d.id, d.paid FROM documents d WHERE d.doctype = 'Invoice' AND abs(d.paid - "
                          "(SELECT coalesce(sum(l.debit), 0) FROM journal j JOIN journal_lines l ON l.journal_id = j.id "
                          "WHERE j.source = 'Payment' AND j.document_id = d.id)) > 0.005"),
                  "")
            << "invoices whose paid total differs from their payments";

        // Sign-ins are in the audit log.
        auto audited = counts("SELECT username, count(*) FROM audit_log WHERE action = 'Signed in' GROUP BY username");
        for (int i = 0; i < CLERKS; ++i) {
            const std::string user = core::strf("clerk%d", i);
            EXPECT_GE(audited[user], signins_acked[user]) << user << " sign-ins";
            EXPECT_LE(audited[user], signins_tried[user]) << user << " sign-ins";
        }

        // A payroll month ran once, whole, and only for a clerk who pressed it.
        auto runs = counts("SELECT period, count(*) FROM payroll GROUP BY period");
        auto entries = counts("SELECT substr(memo, 9, 7), count(*) FROM journal WHERE source = 'Payroll' GROUP BY 1");
        EXPECT_EQ(runs, entries) << "payroll rows and entries differ";
        for (const auto& [month, n] : runs) {
            EXPECT_EQ(n, STAFF) << "payroll of " << month;
            EXPECT_LE(payroll_acked[month], 1) << "payroll of " << month << " acknowledged twice";
            EXPECT_GE(payroll_acked[month] + payroll_tried[month], 1)
                << "payroll of " << month << " that no one ran, or that was refused";
        }
        for (const auto& [month, n] : payroll_acked) EXPECT_EQ(runs[month], STAFF) << "payroll of " << month;

        // Whole entries and documents, numbers once each, stock never below nothing.
        EXPECT_EQ(rows_of("SELECT j.id FROM journal j LEFT JOIN journal_lines l ON l.journal_id = j.id GROUP BY j.id "
                          "HAVING count(l.id) < 2 OR abs(total(l.debit) - total(l.credit)) > 0.005"),
                  "")
            << "entries that do not balance or have no lines";
        EXPECT_EQ(rows_of("SELECT d.id FROM documents d WHERE d.doctype IN ('Invoice', 'CreditNote') AND NOT EXISTS "
                          "(SELECT 1 FROM journal j WHERE j.id = d.journal_id)"),
                  "")
            << "documents without their entry";
        EXPECT_EQ(rows_of("SELECT j.id FROM journal j WHERE j.source = 'Sale' "
                          "AND NOT EXISTS (SELECT 1 FROM documents d WHERE d.journal_id = j.id)"),
                  "")
            << "sale entries without their invoice";
        std::set<std::string> itemised;
        for (const auto& log : logs)
            for (const auto& [tag, a] : log.actions)
                if (a.kind == "stockinvoice") itemised.insert(tag);
        for (const core::Row& r : core::q("SELECT d.memo, (SELECT count(*) FROM document_lines l WHERE "
                                          "l.document_id = d.id) FROM documents d WHERE d.doctype = 'Invoice'"))
            EXPECT_TRUE(!itemised.count(r[0].str()) || r[1].i64() == 1) << "lines of the invoice " << r[0].str();
        EXPECT_EQ(rows_of("SELECT doctype, number FROM documents WHERE doctype IN ('Invoice', 'CreditNote', 'Quote') "
                          "AND (number IS NULL OR number = '') "
                          "UNION ALL SELECT doctype, number FROM documents GROUP BY doctype, number HAVING count(*) > 1"),
                  "")
            << "numbers missing or taken twice";
        EXPECT_EQ(rows_of("SELECT name, qty FROM items WHERE qty < 0"), "") << "stock below nothing";
        EXPECT_EQ(rows_of("SELECT i.name FROM items i WHERE abs(i.qty - (SELECT coalesce(sum(CASE WHEN m.kind = "
                          "'Sale' THEN -m.qty ELSE m.qty END), 0) FROM stock_moves m WHERE m.item_id = i.id)) > 0.0001"),
                  "")
            << "items whose quantity the stock log does not explain";
        std::map<std::int64_t, double> on_hand;
        for (const core::Row& r : core::q("SELECT item_id, kind, qty, id FROM stock_moves ORDER BY id")) {
            double& q = on_hand[r[0].i64()];
            q += r[1].str() == "Sale" ? -r[2].num() : r[2].num();
            EXPECT_GE(q, -0.0001) << "the stock of item " << r[0].i64() << " below nothing at move " << r[3].i64();
        }
    }
};

TEST_F(SharedBooksUnderLoad, EightClerksAtOnce) {
    check_books(run_clerks(Trouble::None));
}

TEST_F(SharedBooksUnderLoad, OneClerkKilledMidAction) {
    auto logs = run_clerks(Trouble::KillOne);
    check_books(logs);
    // The killed clerk was busy and its last action was cut off.
    ASSERT_FALSE(logs[0].actions.empty());
    EXPECT_FALSE(logs[0].actions.at(logs[0].order.back()).acked || logs[0].done);
}

TEST_F(SharedBooksUnderLoad, ServerRestartedMidRun) {
    if (!std::getenv("TAVELO_TEST_PG_RESTART"))
        GTEST_SKIP() << "TAVELO_TEST_PG_RESTART does not say how to restart the server";
    auto logs = run_clerks(Trouble::RestartServer);
    check_books(logs);
    // The clerks were told, and went on.
    int lost = 0, after = 0;
    for (const auto& log : logs) {
        bool seen = false;
        for (const std::string& tag : log.order) {
            const Action& a = log.actions.at(tag);
            if (a.error == core::SERVER_LOST) seen = true, ++lost;
            if (seen && a.acked) ++after;
        }
    }
    EXPECT_GT(lost, 0) << "no clerk was told the connection was lost";
    EXPECT_GT(after, 0) << "no clerk went on after the connection was lost";
}

}  // namespace
