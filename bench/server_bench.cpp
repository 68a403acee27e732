// The generated 1,000,000-line book on a PostgreSQL server beside the same book as a file: the copy into
// the server, the reports on both (with their figures compared), a committed posting, and the postings
// per second of 1, 2, 4 and 8 clerks, each a process with its own connection.
//
// Run inside scripts/with-postgres.sh (it gives TAVELO_TEST_PG); `make bench` does, once as the private
// cluster runs (without fsync) and once with TAVELO_PG_FSYNC=on for the postings only.
//   tavelo-server-bench [--runs N] [--lines N] [--seconds S] [--postings-only | --reports-only]
//                       [--books URI]   (books already copied to a server: no copy, nothing dropped)
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/book_gen.h"
#include "core/copy.h"
#include "core/core.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sorts its own copy and takes the middle value, or for an even count the mean of the two middle
// ones: {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The value at index p × n rounded down, capped at the last index: for 200 times and p = 0.9 that
// is index 180 of the sorted copy, and for one time it is index 0.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Figures are compared as text with two decimals, so differences below a cent between the file and
// the server do not count: 1234.5 gives "1234.50".
std::string cents(double x) {
    return core::strf("%.2f", x);
}

// Runs one statement on the server's maintenance database (CREATE and DROP DATABASE cannot run on the
// database they name).
void admin(const std::string& base, const std::string& sql) {
    // A failed connection throws with the server's message.
    PGconn* conn = PQconnectdb(base.c_str());
    if (PQstatus(conn) != CONNECTION_OK) throw core::Error(std::string("Cannot reach the server: ") + PQerrorMessage(conn));
    // Notices are dropped, such as the one DROP DATABASE IF EXISTS raises when there is nothing to
    // drop.
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    PGresult* r = PQexec(conn, sql.c_str());
    // Only PGRES_COMMAND_OK counts as success, which fits the row-less statements sent here; the
    // message is taken before PQfinish frees the connection it belongs to.
    std::string why = PQresultStatus(r) == PGRES_COMMAND_OK ? "" : PQerrorMessage(conn);
    PQclear(r);
    PQfinish(conn);
    if (!why.empty()) throw core::Error(why);
}

// The base URI with another database in place of its own.
std::string with_database(const std::string& base, const std::string& name) {
    size_t slash = base.find('/', base.find("://") + 3), query = base.find('?');
    return base.substr(0, slash) + "/" + name + (query == std::string::npos ? "" : base.substr(query));
}

// A report to time, and its figures to the cent as text, so the two places can be compared.
struct Report {
    const char* name;
    std::function<std::string()> run;
};

// Each report's lambda runs the report and flattens its figures into one string; the same string
// from the file and from the server means the same figures.
std::vector<Report> reports(std::int64_t busiest) {
    // Each line as code=amount; in the report's own order, so an order that differs also shows.
    auto statement_lines = [](const std::vector<core::StatementLine>& lines) {
        std::string out;
        for (const auto& l : lines) out += l.code + "=" + cents(l.amount) + ";";
        return out;
    };
    // busiest is captured by value; each ledger string holds opening, closing and the row count,
    // then every row.
    auto ledger = [busiest](const char* from, const char* to) {
        auto g = core::general_ledger(busiest, from, to);
        std::string out = cents(g.opening) + "/" + cents(g.closing) + "/" + std::to_string(g.rows.size());
        for (const auto& r : g.rows) out += ";" + r.date + cents(r.debit) + cents(r.credit) + cents(r.balance);
        return out;
    };
    return {
        {"trial_balance()",
         [] {
             auto t = core::trial_balance();
             std::string out = cents(t.total_debit) + "/" + cents(t.total_credit);
             for (const auto& r : t.rows) out += ";" + r.code + "=" + cents(r.debit) + "," + cents(r.credit);
             return out;
         }},
        {"dashboard()",
         [] {
             auto d = core::dashboard();
             return cents(d.cash) + "/" + cents(d.income) + "/" + cents(d.expense) + "/" + cents(d.profit) + "/" +
                    cents(d.receivable) + "/" + cents(d.payable);
         }},
        {"income_statement, 2025",
         [=] {
             auto s = core::income_statement("2025-01-01", "2025-12-31");
             return statement_lines(s.income) + statement_lines(s.expense) + cents(s.net_profit);
         }},
        {"balance_sheet",
         [=] {
             auto b = core::balance_sheet("2026-12-31");
             return statement_lines(b.assets) + statement_lines(b.liabilities) + statement_lines(b.equity) +
                    cents(b.total_assets);
         }},
        {"cash_flow, 2025",
         [] {
             auto c = core::cash_flow("2025-01-01", "2025-12-31");
             std::string out = cents(c.opening) + "/" + cents(c.net) + "/" + cents(c.closing);
             for (const auto& l : c.inflows) out += ";" + l.name + "=" + cents(l.amount);
             for (const auto& l : c.outflows) out += ";" + l.name + "=" + cents(l.amount);
             return out;
         }},
        {"general_ledger, busiest account, 2025", [=] { return ledger("2025-01-01", "2025-12-31"); }},
        {"general_ledger, busiest account, June 2026", [=] { return ledger("2026-06-01", "2026-06-30"); }},
        {"general_ledger, busiest account, 15 June 2026", [=] { return ledger("2026-06-15", "2026-06-15"); }},
        {"recent_journals(200)",
         [] {
             std::string out;
             for (const auto& j : core::recent_journals(200)) out += std::to_string(j.id) + "=" + cents(j.amount) + ";";
             return out;
         }},
        {"vat_return, 2025",
         [] {
             auto v = core::vat_return("2025-01-01", "2025-12-31");
             return cents(v.output_vat) + "/" + cents(v.input_vat) + "/" + cents(v.net_payable);
         }},
        {"vat_return, June 2026",
         [] {
             auto v = core::vat_return("2026-06-01", "2026-06-30");
             return cents(v.output_vat) + "/" + cents(v.input_vat) + "/" + cents(v.net_payable);
         }},
        {"applicable_taxes, 2025",
         [] {
             std::string out;
             for (const auto& t : core::applicable_taxes("2025-01-01", "2025-12-31"))
                 out += t.name + "=" + cents(t.amount) + ";";
             return out;
         }},
    };
}

// The median of `runs` timed calls after one untimed one (which also opens the connection).
double time_median(int runs, const std::function<void()>& fn) {
    // Whatever the untimed call returns is overwritten by the timed ones, so a caller's captured
    // output is that of the last run.
    fn();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        fn();
        times.push_back(ms_since(start));
    }
    return median(times);
}

void post_one(std::int64_t cash, std::int64_t sales) {
    core::post_journal("2026-06-30", "Maize sold at the market", {{cash, 125000.0, {}, ""}, {sales, {}, 125000.0, ""}},
                       "", "Income", std::nullopt, "bench");
}

struct Ids {
    std::int64_t cash, sales;
};

Ids posting_accounts() {
    return {core::account_by_code("1000")->id, core::account_by_code("4010")->id};
}

// Committed postings, one at a time: the median and the 90th percentile in ms.
std::pair<double, double> time_postings(int count) {
    Ids ids = posting_accounts();
    // An untimed first posting; each call therefore adds count + 1 entries to the book it is
    // pointed at.
    post_one(ids.cash, ids.sales);
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        auto start = Clock::now();
        post_one(ids.cash, ids.sales);
        times.push_back(ms_since(start));
    }
    return {median(times), percentile(times, 0.9)};
}

// What one clerk's process writes back: postings made, and refusals it was shown.
struct ClerkResult {
    // Sent raw through a pipe as sizeof bytes; parent and child are the same program, so both
    // sides share the layout.
    long long posted = 0, refused = 0;
};

// `clerks` processes post for `seconds` each, all starting together once every one has connected.
// Returns the postings per second of all of them and the refusals seen.
std::pair<double, long long> throughput(const std::string& uri, int clerks, double seconds) {
    // Every child is forked from this process, so none may inherit an open connection; each opens
    // its own in use_books below.
    core::close_db();  // a child must not share the parent's connection
    int ready[2], go[2], results[2];
    if (pipe(ready) || pipe(go) || pipe(results)) throw core::Error("Cannot make pipes for the clerks");
    std::vector<pid_t> children;
    for (int c = 0; c < clerks; ++c) {
        pid_t pid = fork();
        if (pid < 0) throw core::Error("Cannot start a clerk's process");
        // The child keeps only the write ends of ready and results and the read end of go.
        if (pid == 0) {
            close(ready[0]);
            close(go[1]);
            close(results[0]);
            ClerkResult r;
            try {
                core::use_books(uri);
                Ids ids = posting_accounts();
                char byte = 1;
                // The ready byte is sent only after the connection and the account lookup, so
                // neither falls inside the timed window.
                if (write(ready[1], &byte, 1) != 1) _exit(2);
                if (read(go[0], &byte, 1) < 0) _exit(2);  // the end of the pipe is the start
                // Each clerk's window starts when go closes, so all of them post over about the
                // same seconds.
                auto end = Clock::now() + std::chrono::duration<double>(seconds);
                while (Clock::now() < end) {
                    try {
                        post_one(ids.cash, ids.sales);
                        ++r.posted;
                    } catch (const core::Error& e) {
                        // A refused posting is counted and the loop goes on; only a clerk's first
                        // refusal is printed, so a run of refusals does not flood stderr.
                        ++r.refused;
                        if (r.refused == 1) std::fprintf(stderr, "clerk %d: %s\n", c, e.what());
                    }
                }
                core::close_db();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "clerk %d: %s\n", c, e.what());
            }
            // A 16-byte write is under PIPE_BUF, so POSIX keeps each clerk's record whole on the
            // shared pipe.
            if (write(results[1], &r, sizeof r) != sizeof r) _exit(2);
            _exit(0);
        }
        children.push_back(pid);
    }
    close(ready[1]);
    close(go[0]);
    close(results[1]);
    // Waits for one ready byte per clerk before releasing them.
    for (int c = 0; c < clerks; ++c) {
        char byte;
        if (read(ready[0], &byte, 1) != 1) break;
    }
    // Closing the only write end left makes every child's blocked read return 0 at once: that is
    // the start signal.
    close(go[1]);
    ClerkResult total;
    // One record per clerk, in whatever order they finish; only the sums matter.
    for (int c = 0; c < clerks; ++c) {
        ClerkResult r;
        if (read(results[0], &r, sizeof r) != sizeof r) break;
        total.posted += r.posted;
        total.refused += r.refused;
    }
    close(ready[0]);
    close(results[0]);
    // Every child is reaped before the next round forks more.
    for (pid_t pid : children) waitpid(pid, nullptr, 0);
    // Postings of all clerks over the window: 4 clerks of 2,000 postings each over 10 s give 800 a
    // second.
    return {static_cast<double>(total.posted) / seconds, total.refused};
}

std::string setting(const char* name) {
    return (*core::q1(std::string("SELECT current_setting('") + name + "')"))[0].str();
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5, postings = 200;
    std::int64_t lines = 1'000'000;
    double seconds = 10;
    bool postings_only = false, reports_only = false;
    std::string given;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and moves past it, or "0" when the flag comes last; "--runs"
        // given last then becomes max(1, 0) = 1.
        auto value = [&] { return i + 1 < argc ? argv[++i] : "0"; };
        if (a == "--runs") runs = std::max(1, std::atoi(value()));
        else if (a == "--lines") lines = std::atoll(value());
        else if (a == "--seconds") seconds = std::max(1.0, std::atof(value()));
        else if (a == "--postings-only") postings_only = true;
        else if (a == "--reports-only") reports_only = true;
        else if (a == "--books") given = value();
        else {
            std::fprintf(stderr, "usage: %s [--runs N] [--lines N] [--seconds S] [--postings-only | --reports-only] [--books URI]\n", argv[0]);
            return 2;
        }
    }
    // The server's base URI comes only from this variable; its own database is used for the admin
    // statements.
    const char* base = std::getenv("TAVELO_TEST_PG");
    if (!base || !*base) {
        std::fprintf(stderr, "tavelo-server-bench: run it inside scripts/with-postgres.sh (no TAVELO_TEST_PG)\n");
        return 2;
    }
    try {
        bench::BookSpec spec;
        spec.lines = lines;
        // The generated original for this size, from the books folder; it is what the server is
        // filled from.
        const std::string original = bench::cached_book(bench::books_dir(), spec);
        // Named after this process, so two runs on one server do not take each other's database.
        const std::string db_name = "tavelo_bench_" + std::to_string(getpid());
        // A --books URI is used as it stands, with no copy made and nothing dropped later.
        const std::string uri = given.empty() ? with_database(base, db_name) : given;
        bench::WorkingBook file(lines);  // the file's own working copy; the server gets the original
        core::close_db();
        if (given.empty()) {
            // Drops a leftover of the same name first, forcing off any connection still on it.
            admin(base, "DROP DATABASE IF EXISTS " + db_name + " WITH (FORCE)");
            admin(base, "CREATE DATABASE " + db_name);
            auto start = Clock::now();
            core::copy_books(original, uri);  // ANALYZEs the server's tables, then compares every table
            std::printf("copy of the %lld-line book into the server, compared after: %.1f s\n",
                        static_cast<long long>(lines), ms_since(start) / 1000);
        }
        core::pin_clock("2026-12-31T12:00:00");  // the books run from 2024 to 2026

        // Connects to the server only to print its durability settings beside the results.
        core::use_books(uri);
        core::init_db();
        std::printf("server: fsync %s, synchronous_commit %s, full_page_writes %s, shared_buffers %s\n",
                    setting("fsync").c_str(), setting("synchronous_commit").c_str(),
                    setting("full_page_writes").c_str(), setting("shared_buffers").c_str());
        core::use_books(file.path());
        // The busiest account is read once from the file and the same id is used on both places.
        std::int64_t busiest =
            (*core::q1("SELECT account_id FROM journal_lines GROUP BY account_id ORDER BY count(*) DESC LIMIT 1"))[0].i64();

        int differing = 0;
        if (!postings_only) {
            std::printf("\nreports, median of %d runs (ms, wall)\n", runs);
            std::printf("| report | file | server | server / file | figures |\n|---|---|---|---|---|\n");
            // For each report the file is timed first and then the server, each with its own
            // untimed first call.
            for (const Report& r : reports(busiest)) {
                std::string on_file, on_server;
                core::use_books(file.path());
                double f = time_median(runs, [&] { on_file = r.run(); });
                core::use_books(uri);
                double s = time_median(runs, [&] { on_server = r.run(); });
                bool same = on_file == on_server;
                // A true same adds 0 and a false one 1; any difference makes the exit status 1 at
                // the end.
                differing += !same;
                std::printf("| %s | %.1f | %.1f | %.2f | %s |\n", r.name, f, s, s / f, same ? "same" : "DIFFER");
                std::fflush(stdout);
            }
        }

        // Leaves out both the timed postings and the clerks, as --postings-only leaves out the
        // reports.
        if (reports_only) postings = 0;
        if (postings) {
        std::printf("\na two-line entry posted and committed, %d times (ms)\n", postings);
        core::use_books(file.path());
        auto [file_median, file_p90] = time_postings(postings);
        core::use_books(uri);
        // The server's postings go into the same database the clerks post into afterwards.
        auto [server_median, server_p90] = time_postings(postings);
        std::printf("| place | median | 90th percentile |\n|---|---|---|\n");
        std::printf("| file | %.2f | %.2f |\n| server | %.2f | %.2f |\n", file_median, file_p90, server_median, server_p90);

        std::printf("\npostings per second, each clerk a process of its own posting for %.0f s\n", seconds);
        std::printf("| clerks | postings/s | refused |\n|---|---|---|\n");
        // Each round forks new clerks and closes the parent's connection first; the parent does
        // not reconnect between rounds.
        for (int clerks : {1, 2, 4, 8}) {
            auto [rate, refused] = throughput(uri, clerks, seconds);
            std::printf("| %d | %.0f | %lld |\n", clerks, rate, refused);
            std::fflush(stdout);
        }
        }

        core::use_books({});
        core::close_db();
        // Only the database this run made is dropped; books given with --books stay.
        if (given.empty()) admin(base, "DROP DATABASE IF EXISTS " + db_name + " WITH (FORCE)");
        if (differing) {
            std::fprintf(stderr, "tavelo-server-bench: %d reports differ between the file and the server\n", differing);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavelo-server-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
