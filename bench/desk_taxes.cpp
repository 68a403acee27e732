// Times the taxes screen of the desktop program on a generated book, on Qt's offscreen platform:
//   desk_taxes LINES [RUNS]   from the press on the "Taxes" entry (coming from a screen with no figures)
//                             until the computed taxes are drawn, RUNS times (default 5) after a first
//                             unmeasured drawing, with the medians; and applicable_taxes alone for the
//                             screen's period (the financial year to "today", 2026-12-31).
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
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
    core::update_user(core::get_user("admin")->id, {.password = std::string("measure-pw")});
    core::close_db();

    QApplication qapp(argc, argv);
    QApplication::setFont(finance::ui_font(10));
    finance::App app;
    bench::sign_in(app);

    std::vector<double> engine;
    std::size_t rows = 0;
    // From the settings screen, which reads almost nothing: the dashboard of a large book would dominate.
    auto times = bench::time_screen(
        app, QStringLiteral("taxes"), runs,
        [&]() -> QWidget* {
            auto* screen = finance::taxes_screen(app);
            return screen ? screen->_body : nullptr;
        },
        [&] {
            QElapsedTimer alone;
            alone.start();
            rows = core::applicable_taxes(core::fy_start(), core::today()).size();
            engine.push_back(alone.nsecsElapsed() / 1e6);
        },
        QStringLiteral("settings"));
    if (!times) return 1;
    std::printf(
        "taxes_screen_ms %.1f\ncpu_ms %.1f\nbuilt_ms %.1f\napplicable_taxes_ms %.1f\ntaxes %zu\nruns %d\n",
        median(times->wall), median(times->cpu), median(times->built), median(engine), rows, runs);
    return 0;
}
