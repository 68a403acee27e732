// Renders every screen of the desktop program to PNG files, with its dialogs and windows, so that anyone
// can look at them: the sign-in screen, the first-run setup, the PIN prompt, the dashboards (the demo
// company, and a long name with large figures), the navigation bar's symbols enlarged, then each screen of
// the navigation in turn, each at the size of a 1366 x 768 laptop and of a 1024 x 600 netbook. Runs on
// Qt's offscreen platform with a fresh book and "today" pinned.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <thread>
#include <cstdio>
#include <thread>

#include "core/core.h"
#include "finance/finance.h"
#include "finance/screens/itemised_dialog.h"
#include "finance/screens/statement_mapping_dialog.h"
#include "finance/screens/statement_rows_dialog.h"
#include "tests/finance/support.h"
#include "tests/support/https_peer.h"

namespace {

QString g_out;

bool save_image(const QImage& image, const QString& name) {
    QString path = QDir(g_out).filePath(name + QStringLiteral(".png"));
    bool ok = !image.isNull() && image.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toLocal8Bit().constData());
    return ok;
}

bool save(QWidget* w, const QString& name) {
    if (!w) {
        std::fprintf(stderr, "nothing to render for %s\n", name.toLocal8Bit().constData());
        return false;
    }
    // The figures that workers are reading are drawn first, as a person waits for them.
    const bool drawn = QTest::qWaitFor([] {
        for (QWidget* top : QApplication::topLevelWidgets())
            for (auto* loader : top->findChildren<finance::FigureLoader*>())
                if (loader->pending()) return false;
        return true;
    });
    if (!drawn) {
        std::fprintf(stderr, "the figures of %s were not drawn\n", name.toLocal8Bit().constData());
        return false;
    }
    QApplication::processEvents();
    return save_image(w->grab().toImage(), name);
}

// The window after a mobile-money statement import: the counts, the balance against the books, a row that
// could not be read, and the rows left over with two of them chosen as fuel.
bool save_statement_rows(finance::App& app, QWidget* owner, const QString& at) {
    std::int64_t momo = core::account_by_code("1020")->id;
    core::ImportedStatement result;
    result.rows = 6;
    result.matched = 2;
    result.duplicates = 1;
    result.unmatched = {{4, "2026-03-10", "POS SHELL KOLOLO 0012", "MP260310.1432.A81", -100000, 1000, 500, {}},
                        {5, "2026-03-11", "POS SHELL NTINDA 0044", "MP260311.0915.B22", -60000, 500, 300, {}},
                        {6, "2026-03-12", "NWSC BILL 12345", "MP260312.1101.C07", -42000, 0, 0, {}}};
    result.balance = core::check_statement_balance(momo, "2026-03-12", 1250000);
    auto* d = new finance::StatementRowsDialog(
        app, owner, momo, std::move(result),
        {{8, "Closing balance,,,,,,1,250,000", "The date \"Closing balance\" cannot be read."}});
    d->show();
    auto* model = d->_rows_tv->table();
    for (int row : {0, 1})
        d->_rows_tv->selectionModel()->select(model->index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (d->_category) d->_category->setCurrentIndex(d->_category->findText(QStringLiteral("5300  Transport & Fuel")));
    bool ok = save(d, QStringLiteral("statement_rows") + at);
    d->close();
    return ok;
}

// The navigation entries, and under them the user line and the sign-out entry, three times their size.
bool save_nav_symbols(finance::App& app, const QString& name) {
    if (!app.side) return false;
    QRect entries, bottom;
    for (auto* e : app.side->findChildren<finance::NavEntry*>()) {
        QRect r(e->mapTo(app.side, QPoint(0, 0)), e->size());
        (e->objectName().startsWith(QStringLiteral("nav_")) ? entries : bottom) |= r;
    }
    if (auto* who = app.side->findChild<QWidget*>(QStringLiteral("user_line")))
        bottom |= QRect(who->mapTo(app.side, QPoint(0, 0)), who->size());
    QImage top = app.side->grab(entries).toImage(), foot = app.side->grab(bottom).toImage();
    QImage both(top.width(), top.height() + 12 + foot.height(), QImage::Format_ARGB32);
    both.fill(QColor(QLatin1String(finance::DARK)));
    QPainter p(&both);
    p.drawImage(0, 0, top);
    p.drawImage(0, top.height() + 12, foot);
    p.end();
    return save_image(both.scaled(both.size() * 3, Qt::KeepAspectRatio, Qt::SmoothTransformation), name);
}

// The transactions screen on the demo books, each of its entry dialogs, the journal viewer of the newest
// entry and the recurring transactions window with its add dialog.
bool save_transactions(qtsupport::TestApp& t, const QString& at) {
    finance::App& app = t.app;
    app._go(QStringLiteral("transactions"));
    bool ok = save(&app, QStringLiteral("transactions_demo") + at);
    auto* screen = app.content->findChild<finance::TransactionsScreen*>();
    if (!screen) return false;
    using Opener = finance::FormDialog* (finance::TransactionsScreen::*)();
    const std::pair<const char*, Opener> dialogs[] = {
        {"income", &finance::TransactionsScreen::_dlg_income},
        {"expense", &finance::TransactionsScreen::_dlg_expense},
        {"transfer", &finance::TransactionsScreen::_dlg_transfer},
        {"capital", &finance::TransactionsScreen::_dlg_capital},
        {"drawings", &finance::TransactionsScreen::_dlg_drawings},
        {"loan", &finance::TransactionsScreen::_dlg_loan},
        {"journal", &finance::TransactionsScreen::_dlg_journal},
    };
    for (const auto& [name, open] : dialogs) {
        finance::FormDialog* d = (screen->*open)();
        if (QLatin1String(name) == QLatin1String("transfer")) d->save();  // the same account twice: refused
        ok &= save(d, QStringLiteral("dialog_%1").arg(QLatin1String(name)) + at);
        d->close();
    }
    auto* tv = screen->txns_tv;
    if (tv->model()->rowCount() > 0) tv->setCurrentIndex(tv->model()->index(0, 0));
    finance::JournalViewer* viewer = screen->_view_journal();
    ok &= save(viewer, QStringLiteral("journal_viewer") + at);
    if (viewer) viewer->close();
    // The demo has no standing items: two, as an owner would set them up.
    core::add_recurring("Expense", "Store rent", 400000, core::account_by_code("5200")->id,
                        core::account_by_code("1010")->id, 1);
    core::add_recurring("Income", "Tractor hire to neighbours", 150000, core::account_by_code("4020")->id,
                        core::account_by_code("1020")->id, 28);
    finance::RecurringWindow* recurring = screen->_manage_recurring();
    ok &= save(recurring, QStringLiteral("recurring") + at);
    finance::FormDialog* add = recurring->_dlg_add(QStringLiteral("Expense"));
    ok &= save(add, QStringLiteral("dialog_add_recurring") + at);
    add->close();
    recurring->close();
    return ok;
}

// The stock screen on the demo books, each of its dialogs (the sale refused for want of stock), and the
// screen again with an item sold down to its alert level.
bool save_stock(qtsupport::TestApp& t, const QString& at) {
    finance::App& app = t.app;
    app._go(QStringLiteral("stock"));
    bool ok = save(&app, QStringLiteral("stock_demo") + at);
    auto* screen = app.content->findChild<finance::StockScreen*>();
    if (!screen) return false;
    finance::FormDialog* add = screen->_dlg_add_item();
    ok &= save(add, QStringLiteral("dialog_add_item") + at);
    add->close();
    for (const char* kind : {"Purchase", "Production", "Sale"}) {
        finance::FormDialog* d = screen->_dlg_move(QLatin1String(kind));
        if (!d) return false;
        if (QLatin1String(kind) == QLatin1String("Sale")) {
            static_cast<QLineEdit*>(d->input(QStringLiteral("qty")))->setText(QStringLiteral("5000"));
            d->save();  // more than there is: refused
        }
        ok &= save(d, QStringLiteral("dialog_stock_%1").arg(QLatin1String(kind).toString().toLower()) + at);
        d->close();
    }
    for (const auto& item : core::items())
        if (item.name == "Beans") core::record_stock_move(item.id, core::STOCK_SALE, item.qty - item.reorder_level);
    core::add_item("Sunflower seed", "bag", 185000, 240000, 12.5, 0);
    app.show_stock();
    ok &= save(&app, QStringLiteral("stock_low") + at);
    return ok;
}

// The contacts screen on the demo books, and its dialog refused for want of a name.
bool save_contacts(qtsupport::TestApp& t, const QString& at) {
    finance::App& app = t.app;
    app._go(QStringLiteral("contacts"));
    bool ok = save(&app, QStringLiteral("contacts_demo") + at);
    auto* screen = app.content->findChild<finance::ContactsScreen*>();
    if (!screen) return false;
    finance::FormDialog* add = screen->_dlg_contact();
    static_cast<QLineEdit*>(add->input(QStringLiteral("phone")))->setText(QStringLiteral("0772 100200"));
    add->save();  // refused: no name yet
    ok &= save(add, QStringLiteral("dialog_add_contact") + at);
    add->close();
    return ok;
}

// The taxes screen on the demo books, the tax register window with its edit dialog, the VAT payment
// dialog and both calculators.
bool save_taxes(qtsupport::TestApp& t, const QString& at) {
    finance::App& app = t.app;
    app._go(QStringLiteral("taxes"));
    bool ok = save(&app, QStringLiteral("taxes_demo") + at);
    auto* screen = finance::taxes_screen(app);
    if (!screen) return false;
    finance::TaxRegisterWindow* taxes = screen->_manage_taxes();
    auto* list = taxes->_taxes_tv;
    if (list->topLevelItemCount() > 0) list->setCurrentItem(list->topLevelItem(0));
    ok &= save(taxes, QStringLiteral("tax_register") + at);
    finance::FormDialog* edit = taxes->_dlg_edit_tax();
    ok &= save(edit, QStringLiteral("dialog_edit_tax") + at);
    if (edit) edit->close();
    taxes->close();
    finance::FormDialog* vat = screen->_vat_pay();
    ok &= save(vat, QStringLiteral("dialog_vat_payment") + at);
    vat->close();
    finance::FormDialog* wht = screen->_wht_calc();
    static_cast<QLineEdit*>(wht->input(QStringLiteral("gross")))->setText(QStringLiteral("1,000,000"));
    ok &= save(wht, QStringLiteral("dialog_wht") + at);
    wht->close();
    finance::FormDialog* paye = screen->_paye_calc();
    paye->save();  // refused: no salary yet
    ok &= save(paye, QStringLiteral("dialog_paye") + at);
    paye->close();
    return ok;
}

// The invoices screen on the demo books with two quotations added, each of its tabs, and each of its
// dialogs (the payment refused for being more than is owed).
bool save_invoices(qtsupport::TestApp& t, const QString& at) {
    finance::App& app = t.app;
    if (core::open_documents("Quote").empty()) {
        for (const auto& c : core::contacts("Customer")) {
            core::create_quote("2026-03-20", c.id, 1200000, 216000, "Q-0007", "Maize flour, 2 t");
            core::create_quote("2026-03-27", c.id, 450000, 0, "Q-0008", "Tractor hire, 3 days");
            break;
        }
    }
    app._go(QStringLiteral("invoices"));
    auto* screen = app.content->findChild<finance::InvoicesScreen*>();
    if (!screen) return false;
    auto select_first = [](finance::TableView* list) {
        if (list->row_count() > 0)
            list->selectionModel()->select(list->table()->index(0, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    bool ok = save(&app, QStringLiteral("invoices_demo") + at);
    screen->_tabs->setCurrentIndex(1);
    select_first(screen->_invoices_tv);
    ok &= save(&app, QStringLiteral("invoices_invoices") + at);
    screen->_tabs->setCurrentIndex(2);
    ok &= save(&app, QStringLiteral("invoices_bills") + at);

    using Opener = finance::FormDialog* (finance::InvoicesScreen::*)();
    const std::pair<const char*, Opener> dialogs[] = {
        {"new_invoice", &finance::InvoicesScreen::_dlg_invoice},
        {"new_bill", &finance::InvoicesScreen::_dlg_bill},
        {"new_quote", &finance::InvoicesScreen::_dlg_quote},
    };
    for (const auto& [name, open] : dialogs) {
        finance::FormDialog* d = (screen->*open)();
        ok &= save(d, QStringLiteral("dialog_%1").arg(QLatin1String(name)) + at);
        d->close();
    }
    // The itemised invoice with an item line, an account line and a zero-rated one, the totals worked out.
    {
        finance::FormDialog* d = finance::itemised_dialog(app, finance::DocumentKind::Invoice);
        auto* lines = d->findChild<finance::LineRows*>();
        const std::pair<const char*, const char*> typed[] = {{"Maize flour", "120"}, {"4000  Sales Revenue", "1"},
                                                             {"4010  Produce Sales", "2"}};
        for (int i = 0; i < 3; ++i) {
            lines->what(i)->setCurrentIndex(lines->what(i)->findText(QString::fromUtf8(typed[i].first)));
            lines->qty(i)->setText(QString::fromUtf8(typed[i].second));
        }
        lines->description(1)->setText(QStringLiteral("Transport to Kampala"));
        lines->price(1)->setText(QStringLiteral("100,000"));
        lines->price(2)->setText(QStringLiteral("45,000"));
        lines->choose_vat(2, core::VAT_ZERO);
        ok &= save(d, QStringLiteral("dialog_itemised_invoice") + at);
        d->close();
    }
    select_first(screen->_quotes_tv);
    finance::FormDialog* convert = screen->_convert_quote();
    ok &= save(convert, QStringLiteral("dialog_convert_quote") + at);
    if (convert) convert->close();
    finance::FormDialog* pay = screen->_pay_doc(screen->_invoices_tv);
    if (pay) {
        static_cast<QLineEdit*>(pay->input(QStringLiteral("amount")))->setText(QStringLiteral("2,000,000"));
        pay->save();  // more than is owed: refused
    }
    ok &= save(pay, QStringLiteral("dialog_pay_doc") + at);
    if (pay) pay->close();
    return ok;
}

// The payroll screen on the demo books, the add and edit staff dialogs, the commission dialog and the
// payroll history window after two months of payroll.
bool save_payroll(qtsupport::TestApp& t, const QString& at) {
    finance::App& app = t.app;
    app._go(QStringLiteral("payroll"));
    bool ok = save(&app, QStringLiteral("payroll_demo") + at);
    auto* screen = finance::payroll_screen(app);
    if (!screen) return false;
    finance::FormDialog* add = screen->_dlg_add_emp();
    ok &= save(add, QStringLiteral("dialog_add_staff") + at);
    add->close();
    auto* list = screen->_emp_tv;
    if (list->topLevelItemCount() > 0) list->setCurrentItem(list->topLevelItem(0));
    finance::FormDialog* edit = screen->_dlg_edit_emp();
    ok &= save(edit, QStringLiteral("dialog_edit_staff") + at);
    if (edit) edit->close();
    finance::FormDialog* commission = screen->_dlg_commission();
    ok &= save(commission, QStringLiteral("dialog_commission") + at);
    if (commission) commission->close();
    core::run_payroll("2026-02", "admin");
    core::run_payroll("2026-03", "admin");
    auto* history = screen->_payroll_history();
    ok &= save(history, QStringLiteral("payroll_history") + at);
    history->close();
    return ok;
}

// Every view of the reports screen on the demo books, its enterprises' two among them (a budget set for
// two accounts first, so that the budget view has rows), the budget dialog refused for want of an amount, and a period date refused.
bool save_reports(qtsupport::TestApp& t, const QString& at) {
    finance::App& app = t.app;
    core::set_budget(core::account_by_code("4000")->id, "2026", 24000000);
    core::set_budget(core::account_by_code("5200")->id, "2026", 4800000);
    app._go(QStringLiteral("reports"));
    auto* screen = app.content->findChild<finance::ReportsScreen*>();
    if (!screen) return false;
    QTest::qWait(50);
    bool ok = save(&app, QStringLiteral("reports_income_statement") + at);
    using View = void (finance::ReportsScreen::*)();
    const std::pair<const char*, View> views[] = {
        {"balance_sheet", &finance::ReportsScreen::_rep_bs},
        {"cash_flow", &finance::ReportsScreen::_rep_cf},
        {"trial_balance", &finance::ReportsScreen::_rep_tb},
        {"budget", &finance::ReportsScreen::_rep_budget},
        {"aged_debtors", &finance::ReportsScreen::_rep_aged},
        {"ratios", &finance::ReportsScreen::_rep_ratios},
        {"by_enterprise", &finance::ReportsScreen::_rep_by_enterprise},
        {"gross_margins", &finance::ReportsScreen::_rep_gross_margins},
    };
    for (const auto& [name, draw] : views) {
        (screen->*draw)();
        QTest::qWait(50);  // the report area's scroll bar settles after a few layout passes
        ok &= save(&app, QStringLiteral("reports_%1").arg(QLatin1String(name)) + at);
    }
    finance::LedgerChooser* chooser = screen->_rep_gl();
    ok &= save(chooser, QStringLiteral("reports_ledger_chooser") + at);
    chooser->show_ledger();  // the first account, cash on hand
    QTest::qWait(50);
    ok &= save(&app, QStringLiteral("reports_general_ledger") + at);
    screen->_rep_budget();
    finance::FormDialog* budget = screen->_dlg_set_budget();
    budget->save();  // refused: no amount yet
    ok &= save(budget, QStringLiteral("dialog_set_budget") + at);
    budget->close();
    screen->_rep_gross_margins();
    finance::FormDialog* year = screen->_dlg_enterprise_year();
    ok &= save(year, QStringLiteral("dialog_enterprise_year") + at);
    year->close();
    // A period field that cannot be read, refused under it.
    screen->_from->setText(QStringLiteral("31/02/2026"));
    screen->_from->tidy();
    QTest::qWait(50);
    ok &= save(&app, QStringLiteral("reports_date_refused") + at);
    screen->_from->setText(QStringLiteral("2026-01-01"));
    return ok;
    return ok;
}

// The EFRIS screen on the demo books with a few more invoices at each stage (one exported, one fiscalised,
// two pending), its mark dialog, and the window while a submission waits for the endpoint (a local one that
// answers slowly, then refuses).
bool save_efris(qtsupport::TestApp& t, const QString& at) {
    finance::App& app = t.app;
    if (core::efris_queue_rows().size() < 4) {
        const auto contacts = core::contacts();
        std::size_t next = 1;
        auto invoice = [&](const char* date, double net) {
            std::optional<std::int64_t> buyer;
            if (!contacts.empty()) buyer = contacts[next++ % contacts.size()].id;
            core::create_invoice(date, buyer, net, core::account_by_code("4010")->id, net * 0.18, "",
                                 core::next_invoice_number());
        };
        invoice("2026-03-18", 1250000);
        core::efris_export_json();
        const auto rows = core::efris_queue_rows();
        core::efris_mark_fiscalised(rows.back().id, "3210045876", "AB12-77Q");
        invoice("2026-03-24", 860000);
        invoice("2026-03-29", 412500);
    }
    app._go(QStringLiteral("efris"));
    bool ok = save(&app, QStringLiteral("efris_demo") + at);
    auto* screen = app.content->findChild<finance::EfrisScreen*>();
    if (!screen) return false;
    screen->_queue->setCurrentItem(screen->_queue->topLevelItem(0));
    finance::FormDialog* mark = screen->_efris_mark();
    if (mark) static_cast<QLineEdit*>(mark->input(QStringLiteral("fiscal")))->setText(QStringLiteral("3210045876"));
    ok &= save(mark, QStringLiteral("dialog_efris_mark") + at);
    if (mark) mark->close();

    testsupport::isolate_credentials();
    testsupport::HttpsPeer peer;
    peer.on("POST", "/invoice", [](const testsupport::Request&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        return testsupport::Reply::status_only(503);
    });
    core::set_setting("efris_api_url", peer.url());
    core::set_setting("efris_api_token", "screenshot-token");
    app.show_efris();
    screen = app.content->findChild<finance::EfrisScreen*>();
    if (!screen) return false;
    bool busy_ok = false;
    QTimer::singleShot(400, [&] { busy_ok = save(&app, QStringLiteral("efris_submitting") + at); });
    screen->_efris_submit();
    core::set_setting("efris_api_url", "");
    core::set_setting("efris_api_token", "");
    t.shown.clear();
    return ok && busy_ok;
}

// The settings screen on the demo books at its top and scrolled to its end, the erase window with a wrong
// word, and the band over the window while a cloud backup waits for a slow service.
bool save_settings(qtsupport::TestApp& t, const QString& at) {
    finance::App& app = t.app;
    testsupport::HttpsPeer peer;
    peer.on("POST", "/api/backup", [](const testsupport::Request&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        return testsupport::Reply::json("{\"ok\": true}");
    });
    core::set_setting("online_server", peer.url());
    core::set_setting("online_shop", "SME-0042");
    app._go(QStringLiteral("settings"));
    bool ok = save(&app, QStringLiteral("settings_demo") + at);
    auto* screen = finance::settings_screen(app);
    if (!screen) return false;
    auto* bar = screen->_scroll->verticalScrollBar();
    bar->setValue(bar->maximum());
    ok &= save(&app, QStringLiteral("settings_end") + at);

    finance::EraseWindow* erase = app._erase_data();
    if (erase) {
        erase->_confirm->setText(QStringLiteral("erse"));
        erase->go();  // the wrong word: refused
    }
    ok &= save(erase, QStringLiteral("erase_window") + at);
    if (erase) erase->close();

    // The token is kept as older books keep it: the screenshots need no secret service.
    core::set_setting("online_token", "demo-token");
    app._go(QStringLiteral("settings"));
    QImage busy;
    QTimer::singleShot(500, &app, [&] { busy = app.grab().toImage(); });
    if (auto* backup = app.content->findChild<QWidget*>(QStringLiteral("cloud_backup")))
        static_cast<finance::FlatButton*>(backup)->press();
    ok &= save_image(busy, QStringLiteral("settings_busy") + at);
    t.shown.clear();
    return ok;
}

// The settings screen's backups on the real books: a few days of automatic backups, a safety copy from
// an erase, and a second folder that is missing at the last backup.
bool save_backups(qtsupport::TestApp& t, const QString& at) {
    finance::App& app = t.app;
    core::set_setting("company_name", "Kato Family Farm");
    const auto cash = (*core::q1("SELECT id FROM accounts WHERE type = 'Asset' ORDER BY code LIMIT 1"))[0].i64();
    const char* days[] = {"2026-03-27T18:10:00", "2026-03-28T17:45:00", "2026-03-30T19:02:00"};
    for (const char* day : days) {
        core::pin_clock(day);
        core::record_capital(std::string(day).substr(0, 10), 250000, cash);
        core::backup_now();
    }
    core::pin_clock("2026-03-31T09:15:00");
    core::erase_data(true, "admin");
    core::set_setting(core::BACKUP_SECOND_FOLDER_KEY, "/media/usb/farm-backups");
    core::pin_clock("2026-03-31T12:00:00");
    core::record_capital("2026-03-31", 100000, cash);
    app._go(QStringLiteral("settings"));
    if (auto* screen = finance::settings_screen(app)) screen->_back_up_now();
    auto* screen = finance::settings_screen(app);
    if (!screen || !screen->_backup_list) return false;
    screen->_backup_list->setCurrentItem(screen->_backup_list->topLevelItem(1));
    screen->_scroll->ensureWidgetVisible(screen->findChild<QWidget*>(QStringLiteral("backups_group")), 0, 0);
    bool ok = save(&app, QStringLiteral("settings_backups") + at);
    core::set_setting(core::BACKUP_SECOND_FOLDER_KEY, "");
    t.shown.clear();
    return ok;
}

void fit(finance::App& app, QSize size) {
    app.showNormal();
    app.resize(size);
    QApplication::processEvents();
}

// The column mapping of a bank's statement as it opens for a file with the account's details above its
// header and money in and money out apart.
bool save_statement_mapping(finance::App& app, finance::ReconcileWindow* reconcile, const QString& dir,
                            const QString& at) {
    const QString path = dir + QStringLiteral("/statement.csv");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write("Account name,Kato Family Farm,,,\n"
            "Period,01/03/2026 - 31/03/2026,,,\n"
            "Date,Details,Money In,Money Out,Balance\n"
            "02/03/2026,MOBILE DEPOSIT KATO,\"1,250,000.00\",,\"3,450,000.00\"\n"
            "05/03/2026,POS SHELL KOLOLO,,\"180,000.00\",\"3,270,000.00\"\n"
            "09/03/2026,NWSC BILL 12345,,\"64,500.00\",\"3,205,500.00\"\n"
            "14/03/2026,LEDGER FEES,,\"5,000.00\",\"3,200,500.00\"\n"
            "Closing balance,,,,\"3,200,500.00\"\n");
    f.close();
    const core::Account* account = reconcile->account();
    if (!account) return false;
    try {
        auto* mapping = new finance::StatementMappingDialog(app, reconcile, account->id, path,
                                                            core::preview_statement(path.toStdString()), {});
        mapping->show();
        const bool ok = save(mapping, QStringLiteral("dialog_statement_mapping") + at);
        mapping->close();
        return ok;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the statement mapping: %s\n", e.what());
        return false;
    }
}

bool render_at(QSize size) {
    const QString at = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
    const QString pw = QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT);
    bool ok = true;
    {
        qtsupport::TempBook book("2026-03-31T12:00:00");  // after the last of the demo's sample business
        qtsupport::TestApp t;
        finance::App& app = t.app;
        fit(app, size);
        ok &= save(&app, QStringLiteral("signin") + at);

        t.sign_in(QStringLiteral("admin"), pw);
        QTest::qWait(300);
        auto* setup = t.window<finance::FirstRunSetup>();
        if (setup) setup->entry(QStringLiteral("company_name"))->setText(QStringLiteral("Kato Family Farm"));
        ok &= save(setup, QStringLiteral("first_run") + at);
        if (setup) setup->close();
        ok &= save_backups(t, at);

        app._sign_out();
        app._open_demo();
        ok &= save(&app, QStringLiteral("signin_demo") + at);
        t.sign_in(QStringLiteral("admin"), pw);
        QTest::qWait(700);  // the recurring-postings message, if any, has passed
        ok &= save(&app, QStringLiteral("dashboard_demo") + at);
        ok &= save_transactions(t, at);
        ok &= save_stock(t, at);
        ok &= save_contacts(t, at);
        ok &= save_invoices(t, at);
        ok &= save_taxes(t, at);
        ok &= save_reports(t, at);
        ok &= save_efris(t, at);
        ok &= save_settings(t, at);
        app._go(QStringLiteral("settings"));
        ok &= save_nav_symbols(app, QStringLiteral("nav_symbols") + at);

        app.show_users();
        ok &= save(&app, QStringLiteral("users") + at);

        // A month of depreciation posted, so that the register shows some.
        core::run_depreciation("2026-03", "admin");
        app._go(QStringLiteral("accounts"));
        ok &= save(&app, QStringLiteral("accounts") + at);
        if (auto* accounts = app.content->findChild<finance::AccountsScreen*>()) {
            finance::FormDialog* add_account = accounts->_dlg_add_account();
            ok &= save(add_account, QStringLiteral("dialog_add_account") + at);
            add_account->close();
            auto* assets = accounts->_manage_assets();
            ok &= save(assets, QStringLiteral("fixed_assets") + at);
            finance::FormDialog* add_asset = assets->_dlg_add_asset();
            ok &= save(add_asset, QStringLiteral("dialog_add_asset") + at);
            add_asset->close();
            assets->close();
            auto* reconcile = accounts->_reconcile();
            // Two lines ticked, as a person picks the cleared ones, once they are listed.
            if (!QTest::qWaitFor([reconcile] { return !reconcile->loader->pending(); }))
                std::fprintf(stderr, "the open lines of the reconciliation were not listed\n");
            auto* lines = reconcile->_lines_tv;
            auto* model = lines->table();
            for (int row : {0, 2})
                if (row < model->rowCount())
                    lines->selectionModel()->select(model->index(row, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
            ok &= save(reconcile, QStringLiteral("reconcile") + at);
            ok &= save_statement_mapping(app, reconcile, book.dir(), at);
            ok &= save_statement_rows(app, reconcile, at);
            reconcile->close();
        }

        auto* users = app.content->findChild<finance::UsersScreen*>();
        finance::FormDialog* add = users ? users->_dlg_add_user() : nullptr;
        if (add) {
            static_cast<QLineEdit*>(add->input(QStringLiteral("username")))->setText(QStringLiteral("irene"));
            static_cast<QLineEdit*>(add->input(QStringLiteral("full_name")))->setText(QStringLiteral("Irene Kato"));
            add->save();  // refused: no password yet
            ok &= save(add, QStringLiteral("dialog_add_user") + at);
            add->close();
        }
        auto* dialog = app._form(
            QStringLiteral("Money in (income received)"),
            {finance::Field::date(QStringLiteral("date"), QStringLiteral("Date")),
             finance::Field::num(QStringLiteral("amount"), QStringLiteral("Amount received")),
             finance::Field::account(QStringLiteral("income"), QStringLiteral("Income type"), app._acc_choices({"Income"})),
             finance::Field::account(QStringLiteral("into"), QStringLiteral("Received into"), app._acc_choices({}, true)),
             finance::Field::contact(QStringLiteral("contact"), QStringLiteral("Customer (optional)")),
             finance::Field::text(QStringLiteral("memo"), QStringLiteral("Description"))},
            [](const finance::FormValues& v) -> std::optional<QString> {
                if (v.num(QStringLiteral("amount")) <= 0) return QStringLiteral("Enter an amount.");
                return std::nullopt;
            });
        dialog->save();
        ok &= save(dialog, QStringLiteral("dialog") + at);

        auto* date = static_cast<QLineEdit*>(dialog->input(QStringLiteral("date")));
        app._date_picker(date);
        ok &= save(t.window<finance::DatePicker>(), QStringLiteral("date_picker") + at);
        if (auto* picker = t.window<finance::DatePicker>()) picker->close();
        dialog->close();

        finance::MessageDialog pin(&app, finance::MessageDialog::Kind::Text, QStringLiteral("Enter your PIN"), true);
        pin.show();
        ok &= save(&pin, QStringLiteral("pin_prompt") + at);
        finance::MessageDialog question(&app, finance::MessageDialog::Kind::Question,
                                        QStringLiteral("Post the payroll for March 2026?"));
        question.show();
        ok &= save(&question, QStringLiteral("question") + at);
        question.close();
        ok &= save_payroll(t, at);
    }
    {
        // The longest business name the setup takes in a line, and figures in the hundreds of billions.
        qtsupport::TempBook book;
        core::set_setting("company_name", std::string(
            "Kato Family Farm and Produce Traders of the Greater Masaka and Kalungu Districts"));
        auto cash = core::account_by_code("1000")->id;
        core::record_capital("2026-01-02", 999999999999.0, cash);
        core::record_expense("2026-02-01", 999999999999.0, core::account_by_code("5200")->id, cash,
                             "A very long description of a payment that goes on and on about what was bought");
        qtsupport::TestApp t;
        fit(t.app, size);
        t.sign_in(QStringLiteral("admin"), pw);
        ok &= save(&t.app, QStringLiteral("dashboard_long") + at);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QApplication::setFont(finance::ui_font(10));
    finance::load_pdf_output();  // as the program does at its start: the print buttons show
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(TAVELO_SCREENSHOTS_DIR);
    QDir().mkpath(g_out);

    bool ok = true;
    for (QSize size : {QSize(1366, 768), QSize(1024, 600)}) ok &= render_at(size);
    return ok ? 0 : 1;
}
