// Times the staff and payroll screen of the desktop program on Qt's offscreen platform:
//   desk_payroll STAFF [RUNS]   a fresh book with STAFF active staff members (and a tenth as many left),
//                               paid for three months; from the navigation press until the staff list is
//                               drawn, RUNS times (default 7) after a first unmeasured drawing, with the
//                               median.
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
        std::fprintf(stderr, "usage: %s STAFF [RUNS]\n", argv[0]);
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    qputenv("QT_QPA_PLATFORM", "offscreen");

    bench::FreshBook book("payroll");
    core::tx([&] {
        for (int i = 0; i < count + count / 10; ++i) {
            auto id =
                core::add_employee(core::strf("Staff member %04d", i), i % 4 ? "Field worker" : "Supervisor",
                                   250000 + 5000 * (i % 150), i % 7 ? 0.0 : 2.5, core::strf("0772 %06d", i));
            if (i >= count)
                core::update_employee(id, core::strf("Left %04d", i), "", 100000, 0, "", "", "", "", false);
        }
    });
    if (count > 0)
        for (const char* period : {"2026-04", "2026-05", "2026-06"}) core::run_payroll(period, "admin");
    core::close_db();

    QApplication qapp(argc, argv);
    QApplication::setFont(finance::ui_font(10));
    finance::App app;
    bench::sign_in(app);
    std::vector<double> engine;
    auto times = bench::time_screen(
        app, QStringLiteral("payroll"), runs,
        [&]() -> QWidget* {
            auto* screen = finance::payroll_screen(app);
            if (!screen || screen->_emp_tv->topLevelItemCount() != count) return nullptr;
            return screen->_emp_tv->viewport();
        },
        [&] {
            QElapsedTimer alone;
            alone.start();
            for (const auto& e : core::employees()) core::compute_payslip(e.gross_salary);
            engine.push_back(alone.nsecsElapsed() / 1e6);
        });
    if (!times) return 1;
    std::printf(
        "payroll_screen_ms %.1f\ncpu_ms %.1f\nbuilt_ms %.1f\nstaff_and_payslips_ms %.1f\nstaff %d\nruns %d\n",
        median(times->wall), median(times->cpu), median(times->built), median(engine), count, runs);
    return 0;
}
