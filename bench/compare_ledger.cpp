// Our trial balance against ledger's balance report on the same generated books, and against the floor of
// one plain grouped scan of the posting lines. Prints a table; the figures go into bench/README.md.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "bench/bench_support.h"
#include "core/core.h"

namespace fs = std::filesystem;

namespace {

// Runs fn the given number of times and returns the middle of the sorted times. With 5 runs this
// is the third fastest; with an even count it is the upper of the two middle times.
double median_seconds(int runs, const std::function<void()>& fn) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        fn();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The books in use as a ledger journal: every entry that is not voided, accounts named by code.
void write_journal(const std::string& path) {
    // Rows come ordered by entry and then line, so a blank line and a "date memo" header are
    // written whenever the entry id changes. Each posting is written as debit minus credit under
    // A:code; a credit of 1000 is written as -1000.00.
    std::ofstream out(path);
    std::int64_t current = -1;
    core::each("SELECT j.id, j.entry_date, j.memo, a.code, l.debit, l.credit FROM journal j "
               "JOIN journal_lines l ON l.journal_id = j.id JOIN accounts a ON a.id = l.account_id "
               "WHERE j.voided = 0 ORDER BY j.id, l.id",
               {}, [&](const core::Cursor& c) {
                   if (c.i64(0) != current) {
                       current = c.i64(0);
                       out << "\n" << c.text(1) << " " << c.text(2) << "\n";
                   }
                   out << "    A:" << c.text(3) << "    " << core::strf("%.2f", c.num(4) - c.num(5)) << "\n";
               });
}

}  // namespace

int main() {
    // Returns 1 when no ledger command is found on the shell's path.
    if (std::system("command -v ledger >/dev/null 2>&1") != 0) {
        std::fprintf(stderr, "ledger is not installed (run scripts/deps.sh)\n");
        return 1;
    }
    std::printf("%-10s %14s %14s %14s %12s %12s\n", "lines", "trial_balance", "plain scan", "ledger bal", "vs ledger",
                "vs scan");
    // Each size gets its own working copy, which is dropped at the end of its pass.
    for (std::int64_t lines : {100'000LL, 1'000'000LL}) {
        bench::WorkingBook book(lines);
        std::string journal = (fs::path(bench::books_dir()) / core::strf("book-%lld.ledger", (long long)lines)).string();
        // The journal is kept in the books folder by line count and written only when it is
        // missing.
        if (!fs::exists(journal)) write_journal(journal);
        double ours = median_seconds(5, [] { core::trial_balance(); });
        double scan = median_seconds(5, [] {
            core::q("SELECT account_id, sum(debit), sum(credit) FROM journal_lines GROUP BY account_id");
        });
        std::string command = "ledger -f '" + journal + "' balance >/dev/null";
        double theirs = median_seconds(3, [&] {
            if (std::system(command.c_str()) != 0) std::fprintf(stderr, "ledger failed on %s\n", journal.c_str());
        });
        // A "vs ledger" figure below 1 means the trial balance beat ledger. "vs scan" shows how
        // many times the plain grouped scan's time the trial balance took.
        std::printf("%-10lld %13.3fs %13.3fs %13.3fs %11.3fx %11.2fx\n", static_cast<long long>(lines), ours, scan,
                    theirs, ours / theirs, ours / scan);
    }
    return 0;
}
