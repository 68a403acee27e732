// Times the financial reports screen of the desktop program on a generated book, on Qt's offscreen
// platform:
//   desk_reports LINES [RUNS]   signs in, opens the reports screen, then draws each view RUNS times (3 when
//                               not given), from the press of its button until the report area has painted;
//                               the general ledger is the busiest account's over the financial year.
// Prints one line per view: the median wall time and CPU time in ms, the CPU time of the engine's call
// behind the view made alone, and the rows the view's export holds.
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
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
    std::int64_t lines = std::atoll(argv[1]);
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    bench::WorkingBook book(lines);
    core::pin_clock("2026-12-31T12:00:00");  // the generated books run from 2024 to 2026
    core::init_db();
    if (core::get_setting("company_name", "").empty()) core::set_setting("company_name", "Generated Farm");
    core::update_user(core::get_user("admin")->id, {.password = std::string("measure-pw")});
    const std::string from = core::fy_start(), to = core::today();
    // The account with the most posting lines in the financial year.
    const auto busiest = core::q1(
        "SELECT l.account_id, COUNT(*) AS n FROM journal_lines l JOIN journal j ON j.id = l.journal_id "
        "WHERE j.voided = 0 AND j.entry_date >= ? AND j.entry_date <= ? GROUP BY l.account_id ORDER BY n "
        "DESC "
        "LIMIT 1",
        {from, to});
    if (!busiest) return 1;
    const std::int64_t busiest_id = (*busiest)[0].i64();
    core::Account account;
    for (const auto& a : core::accounts(false))
        if (a.id == busiest_id) account = a;
    core::close_db();

    QApplication qapp(argc, argv);
    QApplication::setFont(finance::ui_font(10));
    finance::load_pdf_output();
    finance::App app;
    bench::sign_in(app);
    app._go(QStringLiteral("reports"));
    auto* screen = app.content->findChild<finance::ReportsScreen*>();
    if (!screen) return 1;
    QWidget* area = screen->findChild<QWidget*>(QStringLiteral("report_area"));
    wait_drawn(area);

    // Each view, and the engine's call behind it alone (to tell the screen's share from the engine's).
    struct View {
        const char* name;
        std::function<void()> draw, engine;
    };
    const std::string year = to.substr(0, 4);
    const std::vector<View> views = {
        {"income_statement", [&] { screen->_rep_pl(); }, [&] { core::income_statement(from, to); }},
        {"balance_sheet", [&] { screen->_rep_bs(); }, [&] { core::balance_sheet(to); }},
        {"cash_flow", [&] { screen->_rep_cf(); }, [&] { core::cash_flow(from, to); }},
        {"trial_balance", [&] { screen->_rep_tb(); }, [&] { core::trial_balance(to); }},
        {"general_ledger", [&] { screen->_rep_gl_of(account); },
         [&] { core::general_ledger(account.id, from, to); }},
        {"budget_vs_actual", [&] { screen->_rep_budget(); }, [&] { core::budget_vs_actual(year); }},
        {"aged_debtors", [&] { screen->_rep_aged(); }, [&] { core::aged_documents("Invoice"); }},
        {"ratios", [&] { screen->_rep_ratios(); }, [&] { core::financial_ratios(from, to); }},
    };
    std::printf("period %s to %s; busiest account %s %s\n", from.c_str(), to.c_str(), account.code.c_str(),
                account.name.c_str());
    for (const View& v : views) {
        std::vector<double> wall, cpu, engine;
        std::size_t rows = 0;
        for (int r = 0; r < runs; ++r) {
            const double e0 = cpu_ms();
            v.engine();
            engine.push_back(cpu_ms() - e0);
            QElapsedTimer timer;
            timer.start();
            const double cpu0 = cpu_ms();
            v.draw();
            // A view that leaves the area's own geometry as it was would not repaint the area itself.
            area->update();
            wait_drawn(screen->_gl_tv ? screen->_gl_tv->viewport() : area);
            wall.push_back(timer.nsecsElapsed() / 1e6);
            cpu.push_back(cpu_ms() - cpu0);
            rows = screen->_export ? screen->_export->rows.size() : 0;
        }
        std::printf("%-18s %8.1f ms  cpu %8.1f ms  engine alone cpu %8.1f ms  rows %zu\n", v.name,
                    median(wall), median(cpu), median(engine), rows);
    }
    return 0;
}
