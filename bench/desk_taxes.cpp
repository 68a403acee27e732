// Times the taxes screen of the desktop program on a generated book, on Qt's offscreen platform:
//   desk_taxes LINES [RUNS]   from the press on the "Taxes" entry (coming from a screen with no figures)
//                             until the computed taxes are drawn, RUNS times (default 5) after a first
//                             unmeasured drawing, with the medians; and applicable_taxes alone for the
//                             screen's period (the financial year to "today", 2026-12-31).
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/desk_support.h"
#include "core/core.h"
#include "finance/finance.h"

using bench::cpu_ms;
using bench::median;
using bench::wait_drawn;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s LINES [RUNS]\n", argv[0]);
        return 2;
    }
    const std::int64_t lines = std::atoll(argv[1]);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    qputenv("QT_QPA_PLATFORM", "offscreen");

    bench::WorkingBook book(lines);
    core::pin_clock("2026-12-31T12:00:00");  // the generated books run from 2024 to 2026
    core::init_db();
    if (core::get_setting("company_name", "").empty()) core::set_setting("company_name", "Generated Farm");
    core::update_user(core::get_user("admin")->id, {.password = std::string("measure")});
    core::close_db();

    QApplication qapp(argc, argv);
    QApplication::setFont(finance::ui_font(10));
    finance::App app;
    app.resize(1366, 768);
    app.show();
    wait_drawn(app.login_screen());
    app.login_screen()->findChild<QLineEdit*>(QStringLiteral("password"))->setText(QStringLiteral("measure"));
    app.login_screen()->sign_in();
    wait_drawn(app.content);

    std::vector<double> wall, cpu, built, engine;
    std::size_t rows = 0;
    for (int r = 0; r <= runs; ++r) {
        app._go(QStringLiteral("settings"));
        wait_drawn(app.content);
        QElapsedTimer timer;
        timer.start();
        const double cpu0 = cpu_ms();
        app._go(QStringLiteral("taxes"));
        const double built_ms = timer.nsecsElapsed() / 1e6;
        auto* screen = finance::taxes_screen(app);
        if (!screen || !screen->_body) return 1;
        wait_drawn(screen->_body);
        if (r == 0) continue;  // the first drawing warms the caches
        wall.push_back(timer.nsecsElapsed() / 1e6);
        cpu.push_back(cpu_ms() - cpu0);
        built.push_back(built_ms);
        QElapsedTimer alone;
        alone.start();
        rows = core::applicable_taxes(core::fy_start(), core::today()).size();
        engine.push_back(alone.nsecsElapsed() / 1e6);
    }
    std::printf(
        "taxes_screen_ms %.1f\ncpu_ms %.1f\nbuilt_ms %.1f\napplicable_taxes_ms %.1f\ntaxes %zu\nruns %d\n",
        median(wall), median(cpu), median(built), median(engine), rows, runs);
    return 0;
}
