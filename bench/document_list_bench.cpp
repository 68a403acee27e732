// Sorting the invoices list by a click on a heading, and narrowing it, on a book of 10,000 invoices
// (and as many bills): what the view does once the rows are in, on Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/desk_support.h"
#include "core/core.h"
#include "finance/finance.h"

namespace {

constexpr int INVOICES = 10000;

// Invoices over 2024 to 2026 for a hundred customers, a quarter paid, a quarter part paid; and a bill
// beside each, which the invoices list does not show.
void make_books() {
    const auto sales = core::account_by_code("4000")->id, inputs = core::account_by_code("5000")->id,
               bank = core::account_by_code("1010")->id;
    core::tx([&] {
        std::vector<std::int64_t> customers;
        for (int i = 0; i < 100; ++i) customers.push_back(core::add_contact(core::strf("Customer %03d", i)));
        const auto supplier = core::add_contact("Supplier", "Supplier");
        for (int i = 0; i < INVOICES; ++i) {
            const std::string date =
                core::strf("%04d-%02d-%02d", 2024 + i * 3 / INVOICES, 1 + i % 12, 1 + i % 28);
            const double net = 10000.0 * (1 + (i * 7919) % 500);
            const auto id =
                core::create_invoice(date, customers[static_cast<size_t>(i % 100)], net, sales, 0, "",
                                     core::strf("INV-%06d", i), core::strf("Lot %d", i % 977));
            if (i % 4 == 0) core::pay_document(id, net, bank, date);
            if (i % 4 == 1) core::pay_document(id, net / 2, bank, date);
            core::create_bill(date, supplier, net, inputs, 0, "", core::strf("B-%06d", i));
        }
    });
}

finance::App* the_app = nullptr;

finance::InvoicesScreen* screen() {
    return the_app->content->findChild<finance::InvoicesScreen*>();
}

// Each run sorts by another column or the other way: amounts, dates, names, numbers and status.
void BM_SortInvoices(benchmark::State& state) {
    finance::TableView* list = screen()->_invoices_tv;
    if (list->row_count() != INVOICES) state.SkipWithError("the list does not hold the invoices");
    const int columns[] = {3, 2, 1, 0, 4, 5};
    int run = 0;
    for (auto _ : state) {
        const int column = columns[run % 6];
        list->sortByColumn(column, (run / 6) % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
        benchmark::DoNotOptimize(list->text(0, column));
        ++run;
    }
    state.counters["rows"] = list->row_count();
}
BENCHMARK(BM_SortInvoices)->Unit(benchmark::kMillisecond);

// A status picked: the list read again from the book, in the order of the heading last clicked.
void BM_FilterInvoices(benchmark::State& state) {
    auto* status = screen()->findChild<QComboBox*>(QStringLiteral("status_invoices"));
    int run = 0;
    for (auto _ : state) {
        status->setCurrentIndex(run++ % status->count());
        benchmark::DoNotOptimize(screen()->_invoices_tv->row_count());
    }
}
BENCHMARK(BM_FilterInvoices)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    // A book of its own, its admin's password long enough for the sign-in's rules.
    std::string dir = (std::filesystem::temp_directory_path() / "tavelo-list-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    setenv("TAVELO_FIN_DB", (dir + "/finance.db").c_str(), 1);
    core::pin_clock("2026-06-30T12:00:00");
    core::init_db();
    core::update_user(core::get_user("admin")->id, {.password = std::string("measure-lists")});
    make_books();
    core::close_db();
    QApplication qapp(argc, argv);
    {  // the window lets go of the book before its folder goes
        finance::App app;
        app.resize(1366, 768);
        app.show();
        app.login_screen()
            ->findChild<QLineEdit*>(QStringLiteral("password"))
            ->setText(QStringLiteral("measure-lists"));
        app.login_screen()->sign_in();
        app.show_invoices();
        the_app = &app;
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    core::close_db();
    std::filesystem::remove_all(dir);
    return 0;
}
