// Times the desktop program as a person meets it, on Qt's offscreen platform:
//   desk_measure start T0 BOOK       from T0 (the caller's CLOCK_REALTIME in ns, taken before it started this
//                                    process) until the sign-in screen is drawn, on that book file (made
//                                    when missing, as at the very first start);
//   desk_measure signin LINES        from pressing "Sign in" until the dashboard is drawn, on a copy of the
//                                    generated book of that many posting lines; also the process's peak memory.
//   desk_measure transactions LINES  signed in on that book, from pressing the "Transactions" entry until
//                                    the transactions screen's history is drawn, and until the count and
//                                    total under it have come from their worker.
// scripts/measure_desk.sh runs both and takes the medians.
#include <sys/resource.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_support.h"
#include "bench/desk_support.h"
#include "core/core.h"
#include "finance/finance.h"

using bench::cpu_ms;
using bench::median;
using bench::wait_drawn;

namespace {

std::int64_t realtime_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

long peak_rss_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s start T0_NS BOOK | signin LINES | transactions LINES\n", argv[0]);
        return 2;
    }
    std::string mode = argv[1];
    qputenv("QT_QPA_PLATFORM", "offscreen");

    if (mode == "start") {
        if (argc < 4) return 2;
        std::int64_t t0 = std::atoll(argv[2]);
        setenv("TAVELO_FIN_DB", argv[3], 1);
        std::int64_t t_main = realtime_ns();
        QApplication qapp(argc, argv);
        QApplication::setFont(finance::ui_font(10));
        finance::load_pdf_output();
        std::int64_t t_qt = realtime_ns();
        finance::App app;
        app.show();
        std::int64_t t_app = realtime_ns();
        wait_drawn(app.login_screen());
        std::int64_t t_drawn = realtime_ns();
        std::printf("start_to_signin_ms %.1f\n", (t_drawn - t0) / 1e6);
        std::printf("  to main %.1f, Qt and PDF %.1f, window %.1f, drawing %.1f\n", (t_main - t0) / 1e6,
                    (t_qt - t_main) / 1e6, (t_app - t_qt) / 1e6, (t_drawn - t_app) / 1e6);
        return 0;
    }

    std::int64_t lines = std::atoll(argv[2]);
    bench::WorkingBook book(lines);  // a private copy: sign-in writes to the audit log
    setenv("TAVELO_FIN_DB", book.path().c_str(), 1);
    core::pin_clock("2026-12-31T12:00:00");  // the generated books run from 2024 to 2026
    core::init_db();
    if (core::get_setting("company_name", "").empty()) core::set_setting("company_name", "Generated Farm");
    core::update_user(core::get_user("admin")->id, {.password = std::string("measure-pw")});
    core::close_db();

    QApplication qapp(argc, argv);
    QApplication::setFont(finance::ui_font(10));
    finance::load_pdf_output();
    finance::App app;
    app.show();
    wait_drawn(app.login_screen());
    app.login_screen()->findChild<QLineEdit*>(QStringLiteral("password"))->setText(QStringLiteral("measure-pw"));

    QElapsedTimer timer;
    timer.start();
    app.login_screen()->sign_in();
    auto* dashboard = app.content ? app.content->findChild<finance::DashboardScreen*>() : nullptr;
    if (!dashboard) {
        std::fprintf(stderr, "the dashboard did not open\n");
        return 1;
    }
    wait_drawn(dashboard->recent->viewport());
    double ms = timer.nsecsElapsed() / 1e6;
    std::printf("signin_to_dashboard_ms %.1f\npeak_rss_mb %ld\n", ms, peak_rss_mb());
    if (mode != "transactions") return 0;

    timer.restart();
    app._nav.at(QStringLiteral("transactions"))->activate();
    auto* txns = app.content->findChild<finance::TransactionsScreen*>();
    if (!txns) {
        std::fprintf(stderr, "the transactions screen did not open\n");
        return 1;
    }
    wait_drawn(txns->txns_tv->viewport());
    std::printf("transactions_drawn_ms %.1f\n", timer.nsecsElapsed() / 1e6);
    while (txns->loader->pending()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("transactions_counted_ms %.1f\n", timer.nsecsElapsed() / 1e6);
    return 0;
}
