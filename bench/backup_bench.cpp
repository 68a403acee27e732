// Automatic local backups of the 1,000,000-line book: a whole backup (the copy in steps, the file put in
// place and on disk, the keep rule), the longest single step, which is what a window running the steps
// in idle slices would wait for, and the wait of the window's own writes while a worker thread copies.
// Target: the backup under 2 s; a step and a write during it well under a tenth of a second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "bench/bench_support.h"
#include "core/core.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t LINES = 1'000'000;

bench::WorkingBook& book() {
    static auto* b = [] {
        auto* made = new bench::WorkingBook(LINES);
        core::pin_clock("2026-12-31T12:00:00");
        return made;
    }();
    return *b;
}

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Each run starts with no earlier backup, so that the copy is really made.
void forget_backups() {
    std::error_code ec;
    fs::remove_all(core::backups_dir(), ec);
}

void BM_Backup(benchmark::State& state) {
    book();
    double longest_step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        forget_backups();
        state.ResumeTiming();
        auto job = core::BookBackup::begin();
        if (!job) state.SkipWithError("no backup started");
        for (bool done = false; !done;) {
            auto t = Clock::now();
            done = job->step();
            longest_step = std::max(longest_step, ms_since(t));
        }
        benchmark::DoNotOptimize(job->finish());
    }
    state.counters["longest_step_ms"] = longest_step;
    state.counters["MB"] = static_cast<double>(fs::file_size(book().path())) / 1e6;
}

// The window posts an entry every 100 ms while a worker thread takes the backup; each post restarts the
// copy (SQLite starts over when another connection changed the book), so posts stop after a few.
void BM_WriteDuringBackup(benchmark::State& state) {
    book();
    auto bank = (*core::q1("SELECT id FROM accounts WHERE code = '1010'"))[0].i64();
    auto sales = (*core::q1("SELECT id FROM accounts WHERE code = '4010'"))[0].i64();
    double longest_write = 0;
    for (auto _ : state) {
        state.PauseTiming();
        forget_backups();
        state.ResumeTiming();
        auto job = core::BookBackup::begin();
        std::atomic<bool> finished{false};
        std::thread worker([&] {
            while (!job->step()) {
            }
            job->finish();
            finished = true;
        });
        for (int posts = 0; posts < 3 && !finished; ++posts) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            auto t = Clock::now();
            core::post_journal("2026-12-31", "Sale during a backup",
                               {{bank, 1000.0, std::nullopt, ""}, {sales, std::nullopt, 1000.0, ""}});
            longest_write = std::max(longest_write, ms_since(t));
        }
        worker.join();
    }
    state.counters["longest_write_ms"] = longest_write;
}

}  // namespace

BENCHMARK(BM_Backup)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_WriteDuringBackup)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
