// Posting a two-line entry into a book that already holds a million posting lines.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "bench/bench_support.h"
#include "core/core.h"

namespace {

void post_one(std::int64_t cash, std::int64_t sales) {
    core::post_journal("2026-06-30", "Maize sold at the market",
                       {{cash, 125000.0, {}, ""}, {sales, {}, 125000.0, ""}}, "", "Income", std::nullopt,
                       "bench");
}

// Each posting commits by itself, as a user's entry does.
void BM_PostTwoLineEntry(benchmark::State& state) {
    bench::WorkingBook book(state.range(0));
    std::int64_t cash = core::account_by_code("1000")->id, sales = core::account_by_code("4010")->id;
    for (auto _ : state) post_one(cash, sales);
    state.counters["book_lines"] = static_cast<double>(state.range(0));
}

// The same work inside one open scope: what is left once the commit is taken away.
void BM_PostTwoLineEntryWithoutCommit(benchmark::State& state) {
    bench::WorkingBook book(state.range(0));
    std::int64_t cash = core::account_by_code("1000")->id, sales = core::account_by_code("4010")->id;
    try {
        core::tx([&] {
            for (auto _ : state) post_one(cash, sales);
            throw core::Error("roll back");
        });
    } catch (const core::Error&) {
    }
}

// The million-line book, and the one of 10,000,000 lines when asked for (see bench_support.h).
void book_sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1'000'000);
    if (bench::ten_million()) b->Arg(10'000'000);
}

BENCHMARK(BM_PostTwoLineEntry)
    ->Apply(book_sizes)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PostTwoLineEntryWithoutCommit)
    ->Apply(book_sizes)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
