// Sign-in and PIN unlock at the real work factors of the stored hashes. A PIN unlock tries the PIN
// against every active user's salted PIN hash, so it is timed with 20 users who have PINs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/core.h"

namespace {

namespace fs = std::filesystem;

constexpr int PIN_USERS = 20;

// A new book in its own temporary folder with PIN_USERS users who have PINs "1000", "1001", ...
class UsersBook {
  public:
    UsersBook() {
        std::string pattern = (fs::temp_directory_path() / "tavelo-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw core::Error("Cannot make a temporary folder for the benchmark");
        dir_ = pattern;
        core::close_db();
        setenv("TAVELO_FIN_DB", (fs::path(dir_) / "finance.db").c_str(), 1);
        core::_set_hash_iterations(core::PASSWORD_ITERATIONS, core::PIN_ITERATIONS);
        core::init_db();
        core::tx([] {
            for (int i = 0; i < PIN_USERS; ++i)
                core::ex(
                    "INSERT INTO users(username, full_name, password_hash, pin_hash, role, active) "
                    "VALUES(?, ?, ?, ?, ?, 1)",
                    {"user" + std::to_string(i), "", core::hash_pw("pw"),
                     core::hash_pw(pin(i), core::PIN_ITERATIONS), "Accountant"});
        });
    }
    ~UsersBook() {
        core::close_db();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    UsersBook(const UsersBook&) = delete;
    UsersBook& operator=(const UsersBook&) = delete;

    static std::string pin(int i) { return std::to_string(1000 + i); }

  private:
    std::string dir_;
};

void BM_SignIn(benchmark::State& state) {
    UsersBook book;
    for (auto _ : state)
        if (!core::verify_login("user7", "pw")) {
            state.SkipWithError("not signed in");
            break;
        }
}

void BM_PinUnlock(benchmark::State& state) {
    UsersBook book;
    for (auto _ : state)
        if (!core::verify_pin(UsersBook::pin(PIN_USERS - 1))) {
            state.SkipWithError("not unlocked");
            break;
        }
    state.counters["users"] = PIN_USERS;
}

// Giving a user a PIN checks it against every other active user's PIN first.
void BM_SetPin(benchmark::State& state) {
    UsersBook book;
    for (auto _ : state) core::set_pin("user0", UsersBook::pin(0));
    state.counters["users"] = PIN_USERS;
}

BENCHMARK(BM_SignIn)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PinUnlock)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SetPin)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
