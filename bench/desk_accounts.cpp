// Times the chart of accounts screen and the reconciliation window of the desktop program on generated
// books, on Qt's offscreen platform:
//   desk_accounts accounts LINES        from the navigation press until the chart of accounts is drawn;
//   desk_accounts reconcile LINES [OPEN] from the press of "Reconcile bank" until the window is drawn, and
//                                       until its list of open lines (from a worker) is drawn; with OPEN, all
//                                       but the last OPEN lines of the first cash account are ticked off
//                                       first, in the private copy.
// scripts/measure_desk.sh runs both and takes the medians.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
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

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s accounts LINES | reconcile LINES [OPEN]\n", argv[0]);
        return 2;
    }
    std::string mode = argv[1];
    std::int64_t lines = std::atoll(argv[2]);
    std::int64_t open = argc > 3 ? std::atoll(argv[3]) : -1;
    qputenv("QT_QPA_PLATFORM", "offscreen");

    bench::WorkingBook book(lines);
    core::pin_clock("2026-12-31T12:00:00");  // the generated books run from 2024 to 2026
    core::init_db();
    if (core::get_setting("company_name", "").empty()) core::set_setting("company_name", "Generated Farm");
    core::update_user(core::get_user("admin")->id, {.password = std::string("measure-pw")});
    std::int64_t cash = core::accounts(true, {}).front().id;
    for (const auto& a : core::accounts(true, {}))
        if (a.is_cash) {
            cash = a.id;
            break;
        }
    if (open >= 0) {
        core::ex(
            "UPDATE journal_lines SET reconciled = 1 WHERE account_id = ? AND id NOT IN "
            "(SELECT l.id FROM journal_lines l JOIN journal j ON j.id = l.journal_id "
            " WHERE l.account_id = ? AND j.voided = 0 ORDER BY l.id DESC LIMIT ?)",
            {cash, cash, open});
    }
    std::size_t open_lines = core::unreconciled_lines(cash).size();
    core::close_db();

    QApplication qapp(argc, argv);
    QApplication::setFont(finance::ui_font(10));
    finance::App app;
    bench::sign_in(app);

    QElapsedTimer timer;
    double cpu0 = 0;
    if (mode == "accounts") {
        timer.start();
        cpu0 = cpu_ms();
        app._go(QStringLiteral("accounts"));
        double built = timer.nsecsElapsed() / 1e6;
        auto* screen = app.content->findChild<finance::AccountsScreen*>();
        if (!screen) return 1;
        wait_drawn(screen->_accounts_tv->viewport());
        std::printf("chart_of_accounts_ms %.1f\ncpu_ms %.1f\nbuilt_ms %.1f\n", timer.nsecsElapsed() / 1e6,
                    cpu_ms() - cpu0, built);
        return 0;
    }
    app._go(QStringLiteral("accounts"));
    auto* screen = app.content->findChild<finance::AccountsScreen*>();
    if (!screen) return 1;
    wait_drawn(screen->_accounts_tv->viewport());
    timer.start();
    cpu0 = cpu_ms();
    finance::ReconcileWindow* window = screen->_reconcile();
    wait_drawn(window->_lines_tv->viewport());
    std::printf("reconcile_window_ms %.1f\n", timer.nsecsElapsed() / 1e6);
    // The open lines follow from a worker.
    while (window->loader->pending()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    wait_drawn(window->_lines_tv->viewport());
    std::printf("reconcile_lines_ms %.1f\ncpu_ms %.1f\nopen_lines %zu\n", timer.nsecsElapsed() / 1e6,
                cpu_ms() - cpu0, open_lines);
    return window->_lines_tv->row_count() == static_cast<int>(open_lines) ? 0 : 1;
}
