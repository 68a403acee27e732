// Importing a transaction history of 10,000 rows, and matching a bank statement of 10,000 rows against
// as many open lines.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_support.h"
#include "core/core.h"

namespace {

namespace fs = std::filesystem;

// A new book in its own temporary folder.
class FreshBook {
  public:
    FreshBook() {
        std::string pattern = (fs::temp_directory_path() / "tavelo-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw core::Error("Cannot make a temporary folder for the benchmark");
        dir_ = pattern;
        core::close_db();
        setenv("TAVELO_FIN_DB", (dir_ / "finance.db").c_str(), 1);
        core::init_db();
    }
    ~FreshBook() {
        core::close_db();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    FreshBook(const FreshBook&) = delete;
    FreshBook& operator=(const FreshBook&) = delete;
    const fs::path& dir() const { return dir_; }

  private:
    fs::path dir_;
};

// Money in and out over a year, with thousands commas and quoted memos as a spreadsheet writes them.
std::string history_file(const fs::path& path, int rows) {
    std::ofstream out(path, std::ios::binary);
    out << "\xEF\xBB\xBF"
           "date,kind,amount,account_code,cash_code,memo\r\n";
    for (int i = 0; i < rows; ++i) {
        bool income = i % 3 != 0;
        out << core::strf("2025-%02d-%02d,%s,\"%s\",%s,%s,\"%s %d, bag lot\"\r\n", 1 + i % 12, 1 + i % 28,
                          income ? "income" : "expense", core::fmt_comma(10000 + 37.5 * i, 2).c_str(),
                          income ? "4010" : "5300", i % 2 ? "1010" : "1000", income ? "Maize" : "Fuel", i);
    }
    return path.string();
}

// Each run imports the same file into the same book, which so grows by 10,000 entries a run, as
// repeated imports would make it.
void BM_ImportTransactionsCsv(benchmark::State& state) {
    FreshBook book;
    int rows = static_cast<int>(state.range(0));
    std::string file = history_file(book.dir() / "history.csv", rows);
    for (auto _ : state) {
        auto [posted, skipped] = core::import_transactions_csv(file);
        if (posted != rows) {
            state.SkipWithError("not every row was posted");
            break;
        }
    }
    state.counters["rows"] = rows;
}

// The same into a working copy of a generated book, whose indexes are deep already.
void BM_ImportTransactionsCsvIntoBook(benchmark::State& state) {
    bench::WorkingBook book(state.range(1));
    int rows = static_cast<int>(state.range(0));
    fs::path dir = fs::path(book.path()).parent_path();
    std::string file = history_file(dir / "history.csv", rows);
    for (auto _ : state) {
        if (core::import_transactions_csv(file).first != rows) {
            state.SkipWithError("not every row was posted");
            break;
        }
    }
    state.counters["rows"] = rows;
}

void BM_ImportBankStatement(benchmark::State& state) {
    FreshBook book;
    int rows = static_cast<int>(state.range(0));
    std::int64_t bank = core::account_by_code("1010")->id, sales = core::account_by_code("4010")->id;
    fs::path file = book.dir() / "statement.csv";
    {
        std::ofstream out(file, std::ios::binary);
        out << "date,description,amount\r\n";
        core::tx([&] {
            for (int i = 0; i < rows; ++i) {
                // Thirty a day, each amount coming back every fifty lines: a row has several lines of its
                // amount within its date window.
                std::string date = core::iso_date(*core::parse_iso_date("2025-01-01") + i / 30);
                double amount = 1000 + (i % 50) * 10;
                core::record_income(date, amount, sales, bank, "Sale");
                out << date << ",Deposit," << core::real_text(amount) << "\r\n";
            }
        });
    }
    for (auto _ : state) {
        state.PauseTiming();
        core::ex("UPDATE journal_lines SET reconciled = 0");
        state.ResumeTiming();
        if (core::import_bank_statement(bank, file.string()).matched != rows) {
            state.SkipWithError("not every row was matched");
            break;
        }
    }
    state.counters["rows"] = rows;
}

BENCHMARK(BM_ImportTransactionsCsv)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ImportTransactionsCsvIntoBook)
    ->Args({10'000, 1'000'000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ImportBankStatement)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
