// The monthly payroll run for 200 staff, with its single commit.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/core.h"

namespace {

namespace fs = std::filesystem;

// A new book in its own temporary folder, with the given number of paid staff.
class StaffedBook {
  public:
    explicit StaffedBook(int staff) {
        std::string pattern = (fs::temp_directory_path() / "tavelo-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw core::Error("Cannot make a temporary folder for the benchmark");
        dir_ = pattern;
        core::close_db();
        setenv("TAVELO_FIN_DB", (fs::path(dir_) / "finance.db").c_str(), 1);
        core::init_db();
        core::tx([&] {
            for (int i = 0; i < staff; ++i)
                core::add_employee(core::strf("Staff member %03d", i), "Farm hand", 250000.0 + 7919.0 * i);
        });
    }
    ~StaffedBook() {
        core::close_db();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    StaffedBook(const StaffedBook&) = delete;
    StaffedBook& operator=(const StaffedBook&) = delete;

  private:
    std::string dir_;
};

// A month can be run only once, so each run takes the next month; the book's payroll history grows as
// a real one does.
void BM_RunPayroll(benchmark::State& state) {
    int staff = static_cast<int>(state.range(0));
    StaffedBook book(staff);
    int month = 0;
    for (auto _ : state) {
        std::string period = core::strf("%04d-%02d", 2000 + month / 12, month % 12 + 1);
        ++month;
        if (core::run_payroll(period, "bench") != staff) {
            state.SkipWithError("not everyone was paid");
            break;
        }
    }
    state.counters["staff"] = staff;
}

BENCHMARK(BM_RunPayroll)->Arg(200)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
