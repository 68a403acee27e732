// Times the items and stock screen of the desktop program on Qt's offscreen platform:
//   desk_stock ITEMS [RUNS]   a fresh book with ITEMS items, each with an opening purchase, a production
//                             batch and a sale; from the navigation press until the stock list is drawn,
//                             RUNS times (default 7) after a first unmeasured drawing, with the median.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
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

    std::string dir = (std::filesystem::temp_directory_path() / "tavelo-desk-stock-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    const std::string path = dir + "/finance.db";
    setenv("TAVELO_FIN_DB", path.c_str(), 1);
    core::pin_clock("2026-06-30T12:00:00");
    core::init_db();
    core::set_setting("company_name", "Generated Farm");
    core::update_user(core::get_user("admin")->id, {.password = std::string("measure")});
    core::tx([&] {
        for (int i = 0; i < count; ++i) {
            auto id = core::add_item(core::strf("Item %04d", i), i % 3 ? "kg" : "bag", 1000 + i, 1500 + i,
                                     100 + i % 50, 60);
            core::record_stock_move(id, core::STOCK_PRODUCTION, 12.5, 0.0, "", "2026-05-01");
            core::record_stock_move(id, core::STOCK_SALE, 20 + i % 70, 0.0, "", "2026-06-01");
        }
    });
    core::close_db();

    int rc = 0;
    {
        QApplication qapp(argc, argv);
        QApplication::setFont(finance::ui_font(10));
        finance::App app;
        app.resize(1366, 768);
        app.show();
        wait_drawn(app.login_screen());
        app.login_screen()
            ->findChild<QLineEdit*>(QStringLiteral("password"))
            ->setText(QStringLiteral("measure"));
        app.login_screen()->sign_in();
        wait_drawn(app.content);

        std::vector<double> wall, cpu, built, engine;
        for (int r = 0; r <= runs; ++r) {
            app._go(QStringLiteral("dashboard"));
            wait_drawn(app.content);
            QElapsedTimer timer;
            timer.start();
            double cpu0 = cpu_ms();
            app._go(QStringLiteral("stock"));
            const double built_ms = timer.nsecsElapsed() / 1e6;
            auto* screen = app.content->findChild<finance::StockScreen*>();
            if (!screen || screen->_stock_tv->topLevelItemCount() != count) {
                rc = 1;
                break;
            }
            wait_drawn(screen->_stock_tv->viewport());
            if (r == 0) continue;  // the first drawing warms the caches
            wall.push_back(timer.nsecsElapsed() / 1e6);
            cpu.push_back(cpu_ms() - cpu0);
            built.push_back(built_ms);
            QElapsedTimer alone;
            alone.start();
            core::stock_valuation();
            engine.push_back(alone.nsecsElapsed() / 1e6);
        }
        if (rc == 0)
            std::printf(
                "stock_screen_ms %.1f\ncpu_ms %.1f\nbuilt_ms %.1f\nstock_valuation_ms %.1f\nitems %d\nruns "
                "%d\n",
                median(wall), median(cpu), median(built), median(engine), count, runs);
        core::close_db();
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return rc;
}
