// The income statement by enterprise beside the plain one, on generated books whose income and expense
// lines are tagged across ten enterprises (a line in eleven stays with the whole farm). The tags go into
// this benchmark's own copy of the book; the cached book stays as generated.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_support.h"
#include "core/core.h"

namespace {

bench::WorkingBook& book(std::int64_t lines) {
    static std::int64_t open_lines = 0;
    static std::unique_ptr<bench::WorkingBook> open;  // one at a time: the engine has one connection
    if (!open || open_lines != lines) {
        open.reset();
        open = std::make_unique<bench::WorkingBook>(lines);
        open_lines = lines;
        core::pin_clock("2026-12-31T12:00:00");  // the books run from 2024 to 2026
        const core::SignedInUser admin{"admin", "Administrator", "Admin"};
        core::tx([&] {
            for (int i = 1; i <= 10; ++i)
                core::add_enterprise(core::strf("Enterprise %02d", i), core::ENTERPRISE_KINDS[i % 5], "", admin);
            core::ex("UPDATE journal_lines SET enterprise_id = CASE WHEN id % 11 = 0 THEN NULL "
                     "ELSE (SELECT min(id) FROM enterprises) + id % 11 - 1 END "
                     "WHERE account_id IN (SELECT id FROM accounts WHERE type IN ('Income', 'Expense'))");
        });
    }
    return *open;
}

void BM_IncomeStatementYear(benchmark::State& state) {
    book(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(core::income_statement("2025-01-01", "2025-12-31"));
}

void BM_IncomeStatementByEnterpriseYear(benchmark::State& state) {
    book(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(core::income_statement_by_enterprise("2025-01-01", "2025-12-31"));
}

// All of the books: no start date, so the lines table is read in order.
void BM_IncomeStatementAll(benchmark::State& state) {
    book(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(core::income_statement());
}

void BM_IncomeStatementByEnterpriseAll(benchmark::State& state) {
    book(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(core::income_statement_by_enterprise());
}

#define ENTERPRISE_BENCH(fn) \
    BENCHMARK(fn)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)

ENTERPRISE_BENCH(BM_IncomeStatementYear);
ENTERPRISE_BENCH(BM_IncomeStatementByEnterpriseYear);
ENTERPRISE_BENCH(BM_IncomeStatementAll);
ENTERPRISE_BENCH(BM_IncomeStatementByEnterpriseAll);

}  // namespace
