// A list of 10,000 rows on the offscreen platform: filling it, a click on a numeric heading and on a
// text heading, a search typed, and the rows shown taken for the CSV file.
#include <QApplication>
#include <benchmark/benchmark.h>

#include "finance/widgets/list_export.h"
#include "finance/widgets/list_view.h"

namespace {

constexpr int ROWS = 10000;

std::vector<finance::Column> columns() {
    return {{QStringLiteral("Name"), 200}, {QStringLiteral("Date"), 100}, {QStringLiteral("Amount"), 120, Qt::AlignRight}};
}

void fill(finance::ListView& list) {
    for (int i = 0; i < ROWS; ++i) {
        // Spread, not in any column's order: a sort moves most rows.
        const int k = (i * 7919) % ROWS;
        list.add_row({QStringLiteral("Customer %1").arg(k), QStringLiteral("2026-%1-%2")
                                                                .arg(1 + k % 12, 2, 10, QLatin1Char('0'))
                                                                .arg(1 + k % 28, 2, 10, QLatin1Char('0')),
                      QString::fromStdString(std::to_string(k * 1000) + ",500")},
                     k);
    }
}

void BM_ListFill(benchmark::State& state) {
    for (auto _ : state) {
        finance::ListView list(nullptr, columns(), 10);
        fill(list);
        benchmark::DoNotOptimize(list.topLevelItemCount());
    }
}
BENCHMARK(BM_ListFill)->Unit(benchmark::kMillisecond);

void BM_ListSort(benchmark::State& state) {
    finance::ListView list(nullptr, columns(), 10);
    fill(list);
    const int column = static_cast<int>(state.range(0));
    for (auto _ : state) list.sort_by(column);  // ascending and descending in turn
}
BENCHMARK(BM_ListSort)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ListSearch(benchmark::State& state) {
    finance::ListView list(nullptr, columns(), 10);
    fill(list);
    bool amount = false;
    for (auto _ : state) {
        list.set_filter(amount ? QStringLiteral("250000.5") : QStringLiteral("customer 12"));
        amount = !amount;
    }
}
BENCHMARK(BM_ListSearch)->Unit(benchmark::kMillisecond);

void BM_ListShownRows(benchmark::State& state) {
    finance::ListView list(nullptr, columns(), 10);
    fill(list);
    list.sort_by(2);
    for (auto _ : state) benchmark::DoNotOptimize(finance::shown_rows(&list).size());
}
BENCHMARK(BM_ListShownRows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
