// Times the EFRIS screen of the desktop program on Qt's offscreen platform:
//   desk_efris INVOICES [RUNS]   a fresh book with INVOICES invoices, each queued for EFRIS (a third of them
//                                exported, a tenth fiscalised by hand); from the navigation press until the
//                                queue (at most 300 rows) is drawn, RUNS times (default 7) after a first
//                                unmeasured drawing, with the medians; and efris_queue_rows alone.
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/desk_support.h"
#include "core/core.h"
#include "finance/finance.h"

using bench::cpu_ms;
using bench::median;
using bench::wait_drawn;

namespace {

// The invoices spread over 2024 to mid-2026, to a hundred customers; the older third exported, every
// tenth fiscalised by hand.
void make_books(int count) {
    const auto sales = core::account_by_code("4000")->id;
    core::tx([&] {
        std::vector<std::int64_t> customers;
        for (int i = 0; i < 100; ++i)
            customers.push_back(core::add_contact(core::strf("Customer %03d", i), "Customer"));
        for (int i = 0; i < count; ++i) {
            const std::string date =
                core::strf("%04d-%02d-%02d", 2024 + i * 3 / count, 1 + i % 12, 1 + i % 28);
            const double net = 10000.0 * (1 + i % 500), vat = i % 3 ? 0.18 * net : 0.0;
            core::create_invoice(date, customers[static_cast<size_t>(i % 100)], net, sales, vat, "",
                                 core::strf("INV-%06d", i));
        }
    });
    const auto rows = core::efris_queue_rows(std::nullopt, count);
    core::tx([&] {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i % 10 == 0)
                core::efris_mark_fiscalised(rows[i].id, core::strf("32100%05zu", i), "AB12");
            else if (i * 3 >= rows.size() * 2)
                core::ex("UPDATE efris_queue SET status = 'Exported' WHERE id = ?", {rows[i].id});
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s INVOICES [RUNS]\n", argv[0]);
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    qputenv("QT_QPA_PLATFORM", "offscreen");

    bench::FreshBook book("efris");
    make_books(count);
    core::close_db();

    QApplication qapp(argc, argv);
    QApplication::setFont(finance::ui_font(10));
    finance::App app;
    bench::sign_in(app);
    const int shown = std::min(count, core::EFRIS_QUEUE_LIMIT);
    std::vector<double> engine;
    auto times = bench::time_screen(
        app, QStringLiteral("efris"), runs,
        [&]() -> QWidget* {
            auto* screen = app.content->findChild<finance::EfrisScreen*>();
            if (!screen || screen->_queue->topLevelItemCount() != shown) return nullptr;
            return screen->_queue->viewport();
        },
        [&] {
            QElapsedTimer alone;
            alone.start();
            core::efris_queue_rows();
            engine.push_back(alone.nsecsElapsed() / 1e6);
        });
    if (!times) return 1;
    std::printf(
        "efris_screen_ms %.1f\ncpu_ms %.1f\nbuilt_ms %.1f\nefris_queue_rows_ms %.1f\ninvoices %d\nrows "
        "%d\nruns %d\n",
        median(times->wall), median(times->cpu), median(times->built), median(engine), count, shown, runs);
    return 0;
}
