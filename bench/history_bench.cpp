// The transaction history over generated books: its first page (what opening the history or changing
// its filter shows first) and its count and total, with no filter and with each kind of filter.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "core/core.h"

namespace {

std::int64_t open_lines = 0;
std::unique_ptr<bench::WorkingBook> open_book;  // one at a time: the engine has one connection

void use_book(std::int64_t lines) {
    if (!open_book || open_lines != lines) {
        open_book.reset();
        open_book = std::make_unique<bench::WorkingBook>(lines);
        open_lines = lines;
        // Closed before the engine's own statics go, which were made after this pointer.
        static const bool closed_at_exit = std::atexit([] { open_book.reset(); }) == 0;
        (void)closed_at_exit;
        core::pin_clock("2026-12-31T12:00:00");
    }
}

// The filters, as the screen builds them; made once the book is open (some read it).
struct Case {
    const char* name;
    std::function<core::JournalFilter()> filter;
};

core::JournalFilter shown() {
    core::JournalFilter f;
    f.with_void = true;  // the screen's default
    return f;
}

const Case CASES[] = {
    {"everything", [] { return shown(); }},
    {"text_common", [] { auto f = shown(); f.text = "payroll"; return f; }},
    {"text_absent", [] { auto f = shown(); f.text = "no such words"; return f; }},
    // A word in two entries of five, and an account's name, whose entries are most of the books.
    {"text_everywhere", [] { auto f = shown(); f.text = "produce"; return f; }},
    {"text_account_name", [] { auto f = shown(); f.text = "cash on"; return f; }},
    {"amount",
     [] {
         auto f = shown();
         // The amount of an entry in the middle of the books, typed with thousands commas.
         const double a = core::_amt(
             "SELECT total(debit) FROM journal_lines WHERE journal_id = (SELECT max(id) / 2 FROM journal)");
         f.text = core::fmt_comma(a, 2);
         return f;
     }},
    {"account_busiest",
     [] {
         auto f = shown();
         f.account_id = (*core::q1("SELECT account_id FROM journal_lines GROUP BY account_id "
                                   "ORDER BY count(*) DESC LIMIT 1"))[0].i64();
         return f;
     }},
    {"account_rarest",
     [] {
         auto f = shown();
         f.account_id = (*core::q1("SELECT account_id FROM journal_lines GROUP BY account_id "
                                   "ORDER BY count(*) LIMIT 1"))[0].i64();
         return f;
     }},
    {"kind_payroll", [] { auto f = shown(); f.source = "Payroll"; return f; }},
    {"month",
     [] {
         auto f = shown();
         f.date_from = "2025-06-01";
         f.date_to = "2025-06-30";
         return f;
     }},
};

void BM_HistoryFirstPage(benchmark::State& state, const Case* c) {
    use_book(state.range(0));
    const core::JournalFilter f = c->filter();
    for (auto _ : state) benchmark::DoNotOptimize(core::find_journals(f, 0, 200));
}

void BM_HistoryTotals(benchmark::State& state, const Case* c) {
    use_book(state.range(0));
    const core::JournalFilter f = c->filter();
    for (auto _ : state) benchmark::DoNotOptimize(core::journal_totals(f));
}

// The kinds of entry offered in the filter, read when the screen opens.
void BM_HistorySources(benchmark::State& state) {
    use_book(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(core::journal_sources());
}

const bool registered = [] {
    for (const Case& c : CASES) {
        for (auto [kind, fn] : {std::pair{"HistoryFirstPage/", &BM_HistoryFirstPage},
                                std::pair{"HistoryTotals/", &BM_HistoryTotals}})
            benchmark::RegisterBenchmark((std::string(kind) + c.name).c_str(), fn, &c)
                ->Arg(100'000)
                ->Arg(1'000'000)
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("HistorySources", &BM_HistorySources)
        ->Arg(100'000)
        ->Arg(1'000'000)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
