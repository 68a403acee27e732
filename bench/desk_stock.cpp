// Times the items and stock screen of the desktop program on Qt's offscreen platform:
//   desk_stock ITEMS [RUNS]   a fresh book with ITEMS items, each with an opening purchase, a production
//                             batch and a sale; from the navigation press until the stock list is drawn,
//                             RUNS times (default 7) after a first unmeasured drawing, with the median.
#include <QApplication>
#include <QElapsedTimer>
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

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ITEMS [RUNS]\n", argv[0]);
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    qputenv("QT_QPA_PLATFORM", "offscreen");

    bench::FreshBook book("stock");
    core::tx([&] {
        for (int i = 0; i < count; ++i) {
            auto id = core::add_item(core::strf("Item %04d", i), i % 3 ? "kg" : "bag", 1000 + i, 1500 + i,
                                     100 + i % 50, 60);
            core::record_stock_move(id, core::STOCK_PRODUCTION, 12.5, 0.0, "", "2026-05-01");
            core::record_stock_move(id, core::STOCK_SALE, 20 + i % 70, 0.0, "", "2026-06-01");
        }
    });
    core::close_db();

    QApplication qapp(argc, argv);
    QApplication::setFont(finance::ui_font(10));
    finance::App app;
    bench::sign_in(app);
    std::vector<double> engine;
    auto times = bench::time_screen(
        app, QStringLiteral("stock"), runs,
        [&]() -> QWidget* {
            auto* screen = app.content->findChild<finance::StockScreen*>();
            if (!screen || screen->_stock_tv->topLevelItemCount() != count) return nullptr;
            return screen->_stock_tv->viewport();
        },
        [&] {
            QElapsedTimer alone;
            alone.start();
            core::stock_valuation();
            engine.push_back(alone.nsecsElapsed() / 1e6);
        });
    if (!times) return 1;
    std::printf(
        "stock_screen_ms %.1f\ncpu_ms %.1f\nbuilt_ms %.1f\nstock_valuation_ms %.1f\nitems %d\nruns %d\n",
        median(times->wall), median(times->cpu), median(times->built), median(engine), count, runs);
    return 0;
}
