// Saving an itemised invoice of 100 lines (items leaving stock and income accounts, mixed VAT rates) into
// a book that already holds 100,000 posting lines: the entry, the document, its lines, the stock moves
// and the fiscal queue row in one commit, as the itemised form saves it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/core.h"
#include "core/document_lines.h"

namespace {

std::vector<core::DocumentLine> hundred_lines(const std::vector<std::int64_t>& items,
                                              const std::vector<std::int64_t>& accounts) {
    const char* rates[] = {core::VAT_STANDARD, core::VAT_ZERO, core::VAT_EXEMPT};
    std::vector<core::DocumentLine> lines;
    for (int i = 0; i < 100; ++i) {
        core::DocumentLine l;
        // Three lines in five are goods from the store; the rest are services on an income account.
        if (i % 5 < 3)
            l.item_id = items[static_cast<std::size_t>(i) % items.size()];
        else
            l.account_id = accounts[static_cast<std::size_t>(i) % accounts.size()];
        l.qty = 1 + i % 7 + 0.25 * (i % 3);
        l.unit_price = 1500.0 + 737.0 * i;
        l.vat_code = rates[i % 3];
        lines.push_back(l);
    }
    return lines;
}

void BM_SaveHundredLineInvoice(benchmark::State& state) {
    bench::WorkingBook book(state.range(0));
    std::vector<std::int64_t> items;
    core::tx([&] {
        for (int i = 0; i < 60; ++i)
            items.push_back(core::add_item(core::strf("Bench item %02d", i), "bag", 40000.0 + 100 * i,
                                           95000.0, 1'000'000'000.0));
    });
    const std::vector<std::int64_t> accounts = {core::account_by_code("4010")->id,
                                                core::account_by_code("4020")->id};
    const std::int64_t customer = core::add_contact("Bench customer");
    const std::vector<core::DocumentLine> lines = hundred_lines(items, accounts);
    for (auto _ : state) {
        core::tx([&] {
            core::create_itemised_invoice("2026-06-30", customer, lines, "", core::next_invoice_number(), "",
                                          "bench");
        });
    }
    state.counters["book_lines"] = static_cast<double>(state.range(0));
}

BENCHMARK(BM_SaveHundredLineInvoice)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
