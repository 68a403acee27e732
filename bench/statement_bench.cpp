// A customer's statement of account on generated books, for a customer with 5,000 invoices (half of
// them paid in part) among everything else the book holds.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "core/core.h"

namespace {

struct StatementBook {
    std::unique_ptr<bench::WorkingBook> book;
    std::int64_t customer = 0;
};

// One working copy per book size, with the customer's documents added to it.
StatementBook& book(std::int64_t lines) {
    static std::int64_t open_lines = 0;
    static StatementBook open;  // one at a time: the engine has one connection
    if (!open.book || open_lines != lines) {
        open.book.reset();
        open.book = std::make_unique<bench::WorkingBook>(lines);
        open_lines = lines;
        core::pin_clock("2026-12-31T12:00:00");  // the books run from 2024 to 2026
        const std::int64_t income = core::_required_account("4010"), cash = core::_required_account("1010");
        core::tx([&] {
            open.customer = core::add_contact("Statement Customer Ltd");
            for (int i = 0; i < 5000; ++i) {
                const std::string date = core::iso_date(*core::parse_iso_date("2024-01-01") + i % 1090);
                const auto doc = core::create_invoice(date, open.customer, 100000 + i, income, 18000, "",
                                                      "ST-" + std::to_string(i), "Maize");
                if (i % 2 == 0) core::pay_document(doc, 50000, cash, date);
            }
        });
    }
    return open;
}

void BM_CustomerStatement5000Docs(benchmark::State& state) {
    const StatementBook& b = book(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(core::contact_statement(b.customer, "2024-01-01", "2026-12-31"));
}

}  // namespace

BENCHMARK(BM_CustomerStatement5000Docs)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
