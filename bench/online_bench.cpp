// Cloud backup and restore of a 50 MB book against a real HTTPS server on 127.0.0.1: reading the file,
// Base64, the JSON body, TLS both ways, and on restore the decode, the integrity check, the safety copy
// and the rename. Target: each under 5 s.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "bench/bench_support.h"
#include "core/core.h"
#include "tests/support/https_peer.h"

namespace {

// About 50 MB of generated books (roughly 95 bytes a posting line with its entry and indexes).
constexpr std::int64_t LINES = 530'000;

// The book, and a peer that keeps what was backed up and gives it back as the latest backup.
struct Setup {
    bench::WorkingBook book{LINES};
    testsupport::HttpsPeer peer;
    std::mutex mutex;
    std::string latest = R"({"ok": false})";

    Setup() {
        // Never the user's real keyring: the token stays in the books for this run.
        testsupport::isolate_credentials();
        core::set_setting("online_server", peer.url());
        core::set_setting("online_shop", "SME-bench");
        core::set_setting("online_token", "bench-token");
        core::online_config();
        peer.on("POST", "/api/backup", [this](const testsupport::Request& r) {
            // The body is {"db_b64": "..."}; the reply of /api/backup/latest is the same with "ok" in front.
            std::lock_guard lock(mutex);
            latest.assign(R"({"ok": true, )");
            latest.append(r.body, 1);
            return testsupport::Reply::json(R"({"ok": true})");
        });
        peer.on("GET", "/api/backup/latest", [this](const testsupport::Request&) {
            std::lock_guard lock(mutex);
            return testsupport::Reply::json(latest);
        });
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_CloudBackup(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        auto [ok, message] = core::cloud_backup();
        if (!ok) {
            state.SkipWithError(message.c_str());
            break;
        }
    }
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(s.book.path())) / 1e6;
}

void BM_CloudRestore(benchmark::State& state) {
    Setup& s = setup();
    if (!core::cloud_backup().first) {
        state.SkipWithError("no backup to restore");
        return;
    }
    for (auto _ : state) {
        auto [ok, message] = core::cloud_restore();
        if (!ok) {
            state.SkipWithError(message.c_str());
            break;
        }
    }
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(s.book.path())) / 1e6;
}

BENCHMARK(BM_CloudBackup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CloudRestore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
