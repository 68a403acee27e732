/*
 * Shows every payroll row from core::payroll_history in a list and prints payslips for the
 * selected one. Each list row carries the payroll row's id as its data and the period as its first
 * column. Both print actions go through print_selected, which checks the selection and passes
 * App::_print_pdf a callback that builds the file from the row. Without TAVELO_WITH_PDFS the print
 * code is not compiled and both actions return nothing.
 */
#include "finance/screens/payroll_history_window.h"

#include <QVBoxLayout>
#include <functional>
#include <string>

#include "core/numbers.h"
#include "core/payroll.h"
#include "finance/app.h"
#include "finance/prompts.h"
#include "finance/widgets/flow_layout.h"
#include "finance/widgets/list_view.h"
#include "finance/widgets/style.h"

#ifdef TAVELO_WITH_PDFS
#include "pdfs/pdfs.h"
#endif

namespace finance {
namespace {

QString money_text(double amount) {
    return QString::fromStdString(core::money(amount, false));
}

}  // namespace

PayrollHistoryWindow::PayrollHistoryWindow(App& app) : QDialog(&app), app_(app) {
    // Closing the window destroys it. PayrollScreen::_payroll_history reuses only a visible
    // history window, so each window it finds is a live one.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("payroll_history_window"));
    setWindowTitle(QStringLiteral("Payroll history"));
    dialog_frame(this);
    fill(this, WHITE);
    resize(640, 420);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(14, 12, 14, 12);
    _history_tv = new ListView(this,
                               {{QStringLiteral("Period"), 90},
                                {QStringLiteral("Staff"), 160},
                                {QStringLiteral("Gross"), 100, Qt::AlignRight},
                                {QStringLiteral("PAYE"), 100, Qt::AlignRight},
                                {QStringLiteral("NSSF"), 100, Qt::AlignRight},
                                {QStringLiteral("Net"), 100, Qt::AlignRight}},
                               15);
    _history_tv->setObjectName(QStringLiteral("history"));
    box->addWidget(_history_tv, 1);
    // The print buttons exist only when PDFs can be made. The two print methods stay public and
    // return nothing in a build without PDFs.
    if (HAS_PDF) {
        auto* bar = new ButtonBar(this);
        bar->add("payslip", QStringLiteral("🖨 Payslip"), DARK, [this] { _print_payslip(); });
        bar->add("payslips_month", QStringLiteral("🖨 All payslips of the month"), TEAL, [this] { _print_month(); });
        box->addWidget(bar);
    }
    refresh();
}

#ifdef TAVELO_WITH_PDFS
namespace {

// Prints what `make` writes for the selected row and opens it; nothing when no row is selected (the hint
// is shown).
std::optional<QString> print_selected(App& app, ListView* list, const QString& hint,
                                      const std::function<std::string(QTreeWidgetItem* row)>& make) {
    auto* row = list->currentItem();
    // A current item can exist with nothing selected, for example after the selection is cleared,
    // so both are checked before anything is printed.
    if (!row || !row->isSelected()) {
        app.prompts().info(hint);
        return std::nullopt;
    }
    // The caller gets back what _print_pdf returns for the file that `make` builds from this row.
    return app._print_pdf([&] { return make(row); });
}

}  // namespace
#endif

std::optional<QString> PayrollHistoryWindow::_print_payslip() {
#ifdef TAVELO_WITH_PDFS
    // The row's data is the payroll row id that refresh stored, so this prints that one person's
    // payslip.
    return print_selected(app_, _history_tv, QStringLiteral("Select a staff member's row first."),
                          [](QTreeWidgetItem* row) { return pdfs::payslip_pdf(ListView::id_of(row).toLongLong()); });
#else
    return std::nullopt;
#endif
}

std::optional<QString> PayrollHistoryWindow::_print_month() {
#ifdef TAVELO_WITH_PDFS
    return print_selected(app_, _history_tv, QStringLiteral("Select a row of the month first."),
                          [](QTreeWidgetItem* row) { return pdfs::payslips_pdf(row->text(0).toStdString()); });
#else
    return std::nullopt;
#endif
}

void PayrollHistoryWindow::refresh() {
    _history_tv->clear();
    // The NSSF column adds the employee and employer shares: 50,000 withheld and 100,000
    // contributed shows as 150,000. Each row keeps the payroll row id as its data for the payslip
    // print.
    for (const auto& r : core::payroll_history())
        _history_tv->add_row(
            {QString::fromStdString(r.period), QString::fromStdString(r.employee_name), money_text(r.gross),
             money_text(r.paye), money_text(r.nssf_employee + r.nssf_employer), money_text(r.net)},
            QVariant::fromValue<qlonglong>(r.id));
}

}  // namespace finance
