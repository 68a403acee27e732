// Times the invoices and bills screen of the desktop program on Qt's offscreen platform:
//   desk_invoices DOCUMENTS [RUNS]   a fresh book with DOCUMENTS invoices and bills (half each, one in
//                                    four paid) and 200 open quotations; from the navigation press until
//                                    the screen's first list is drawn, and from a click on the invoices
//                                    tab until its list is drawn, RUNS times (default 7) after a first
//                                    unmeasured drawing, with the medians.
#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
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

// The documents spread over 2024 to mid-2026, a contact each of a hundred customers and suppliers.
void make_books(int count) {
    const auto sales = core::account_by_code("4000")->id, inputs = core::account_by_code("5000")->id,
               bank = core::account_by_code("1010")->id;
    core::tx([&] {
        std::vector<std::int64_t> customers, suppliers;
        for (int i = 0; i < 100; ++i) {
            customers.push_back(core::add_contact(core::strf("Customer %03d", i), "Customer"));
            suppliers.push_back(core::add_contact(core::strf("Supplier %03d", i), "Supplier"));
        }
        for (int i = 0; i < count; ++i) {
            const std::string date =
                core::strf("%04d-%02d-%02d", 2024 + i * 3 / count, 1 + i % 12, 1 + i % 28);
            const double net = 10000.0 * (1 + i % 500), vat = i % 3 ? 0.18 * net : 0.0;
            const auto id = i % 2 ? core::create_bill(date, suppliers[static_cast<size_t>(i % 100)], net,
                                                      inputs, vat, "", core::strf("B-%06d", i))
                                  : core::create_invoice(date, customers[static_cast<size_t>(i % 100)], net,
                                                         sales, vat, "", core::strf("INV-%06d", i));
            if (i % 4 < 2) core::pay_document(id, net + vat, bank, date);
        }
        for (int i = 0; i < 200; ++i)
            core::create_quote(core::strf("2026-06-%02d", 1 + i % 28),
                               customers[static_cast<size_t>(i % 100)], 50000.0 * (1 + i % 40), 0,
                               core::strf("Q-%04d", i));
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DOCUMENTS [RUNS]\n", argv[0]);
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    qputenv("QT_QPA_PLATFORM", "offscreen");

    bench::FreshBook book("invoices");
    make_books(count);
    core::close_db();

    QApplication qapp(argc, argv);
    QApplication::setFont(finance::ui_font(10));
    finance::load_pdf_output();
    finance::App app;
    bench::sign_in(app);
    std::vector<double> tab, engine;
    auto times = bench::time_screen(
        app, QStringLiteral("invoices"), runs,
        [&]() -> QWidget* {
            auto* screen = app.content->findChild<finance::InvoicesScreen*>();
            if (!screen || screen->_invoices_tv->row_count() + screen->_bills_tv->row_count() != count ||
                screen->_quotes_tv->row_count() != 200)
                return nullptr;
            return screen->_quotes_tv->viewport();
        },
        [&] {
            // The invoices tab of the screen just drawn, then the engine's three lists alone.
            auto* screen = app.content->findChild<finance::InvoicesScreen*>();
            QElapsedTimer switching;
            switching.start();
            screen->_tabs->setCurrentIndex(1);
            wait_drawn(screen->_invoices_tv->viewport());
            tab.push_back(switching.nsecsElapsed() / 1e6);
            QElapsedTimer alone;
            alone.start();
            for (const char* kind : {"Quote", "Invoice", "Bill"}) core::open_documents(kind);
            engine.push_back(alone.nsecsElapsed() / 1e6);
        });
    if (!times) return 1;
    std::printf(
        "invoices_screen_ms %.1f\ncpu_ms %.1f\nbuilt_ms %.1f\ninvoices_tab_ms %.1f\nopen_documents_ms %.1f\n"
        "documents %d\nruns %d\n",
        median(times->wall), median(times->cpu), median(times->built), median(tab), median(engine), count,
        runs);
    return 0;
}
