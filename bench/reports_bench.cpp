// The reports over generated books of 100,000 and 1,000,000 posting lines spread over three years.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_support.h"
#include "core/core.h"

namespace {

// One working copy per book size, shared by every benchmark of this file.
bench::WorkingBook& book(std::int64_t lines) {
    static std::int64_t open_lines = 0;
    static std::unique_ptr<bench::WorkingBook> open;  // one at a time: the engine has one connection
    if (!open || open_lines != lines) {
        open.reset();
        open = std::make_unique<bench::WorkingBook>(lines);
        open_lines = lines;
        core::pin_clock("2026-12-31T12:00:00");  // the books run from 2024 to 2026
    }
    return *open;
}

// The account with the most posting lines.
std::int64_t busiest_account() {
    return (*core::q1("SELECT account_id FROM journal_lines GROUP BY account_id ORDER BY count(*) DESC LIMIT 1"))[0]
        .i64();
}

void BM_TrialBalance(benchmark::State& state) {
    book(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(core::trial_balance());
}

void BM_Dashboard(benchmark::State& state) {
    book(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(core::dashboard());
}

void BM_IncomeStatementYear(benchmark::State& state) {
    book(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(core::income_statement("2025-01-01", "2025-12-31"));
}

void BM_BalanceSheet(benchmark::State& state) {
    book(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(core::balance_sheet("2026-12-31"));
}

void BM_CashFlowYear(benchmark::State& state) {
    book(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(core::cash_flow("2025-01-01", "2025-12-31"));
}

void BM_GeneralLedgerBusiestYear(benchmark::State& state) {
    book(state.range(0));
    std::int64_t account = busiest_account();
    for (auto _ : state) benchmark::DoNotOptimize(core::general_ledger(account, "2025-01-01", "2025-12-31"));
}

// A month and a day late in the books: what they cost beyond the opening balance follows the period.
void BM_GeneralLedgerBusiestMonth(benchmark::State& state) {
    book(state.range(0));
    std::int64_t account = busiest_account();
    for (auto _ : state) benchmark::DoNotOptimize(core::general_ledger(account, "2026-06-01", "2026-06-30"));
}

void BM_GeneralLedgerBusiestDay(benchmark::State& state) {
    book(state.range(0));
    std::int64_t account = busiest_account();
    for (auto _ : state) benchmark::DoNotOptimize(core::general_ledger(account, "2026-06-15", "2026-06-15"));
}

void BM_RecentJournals200(benchmark::State& state) {
    book(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(core::recent_journals(200));
}

void BM_VatReturnYear(benchmark::State& state) {
    book(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(core::vat_return("2025-01-01", "2025-12-31"));
}

void BM_VatReturnMonth(benchmark::State& state) {
    book(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(core::vat_return("2026-06-01", "2026-06-30"));
}

void BM_ApplicableTaxesYear(benchmark::State& state) {
    book(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(core::applicable_taxes("2025-01-01", "2025-12-31"));
}

// The floor: one plain grouped scan of the posting lines.
void BM_PlainGroupedScan(benchmark::State& state) {
    book(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(core::q("SELECT account_id, sum(debit), sum(credit) FROM journal_lines "
                                         "GROUP BY account_id"));
}

// 100,000 and 1,000,000 lines, and 10,000,000 when asked for (see bench_support.h).
void book_sizes(benchmark::internal::Benchmark* b) {
    b->Arg(100'000)->Arg(1'000'000);
    if (bench::ten_million()) b->Arg(10'000'000);
}

#define REPORT_BENCH(fn) \
    BENCHMARK(fn)->Apply(book_sizes)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)

REPORT_BENCH(BM_TrialBalance);
REPORT_BENCH(BM_Dashboard);
REPORT_BENCH(BM_IncomeStatementYear);
REPORT_BENCH(BM_BalanceSheet);
REPORT_BENCH(BM_CashFlowYear);
REPORT_BENCH(BM_GeneralLedgerBusiestYear);
REPORT_BENCH(BM_GeneralLedgerBusiestMonth);
REPORT_BENCH(BM_GeneralLedgerBusiestDay);
REPORT_BENCH(BM_RecentJournals200);
REPORT_BENCH(BM_VatReturnYear);
REPORT_BENCH(BM_VatReturnMonth);
REPORT_BENCH(BM_ApplicableTaxesYear);
REPORT_BENCH(BM_PlainGroupedScan);

}  // namespace
