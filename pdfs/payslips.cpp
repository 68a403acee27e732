/*
 * Draws payslips from payroll rows, one page per row, each showing the month's figures beside the
 * year-to-date totals from core::payroll_year_to_date. draw_payslip sets the Doc title and
 * subtitle before add_page, because the header uses what is set when a page starts. payslip_pdf
 * prints one row and payslips_pdf prints every row of a period's run, both into a single file
 * through _out. Staff details and the payment state are read per row.
 */
#include "pdfs/payslips.h"

#include "core/db.h"
#include "core/error.h"
#include "core/numbers.h"
#include "core/payroll.h"
#include "core/text.h"
#include "pdfs/frame.h"

namespace pdfs {
namespace {

// Starts a page of its own and draws one payslip on it.
void draw_payslip(Doc& pdf, const core::PayrollRow& row) {
    // The header of each page is drawn with the title in force when the page starts.
    pdf.title = "Payslip  " + row.period;
    // These must be set before add_page, or the header of this page would carry the previous row's
    // period.
    pdf.subtitle = "Payroll of " + row.period;
    pdf.add_page();
    const double w = pdf.printable_width();
    const core::PayrollRow ytd = core::payroll_year_to_date(row);

    pdf.set_font("B", 11);
    pdf.set_text_color(INK);
    pdf.cell(0, 7, _san("Staff:  " + row.employee_name), Align::Left, false, After::NextLine);
    // The staff details line is optional: only the parts that are set are joined, with three
    // spaces between them. With only the role and bank set, it reads "<role>   Paid to <bank>".
    if (auto staff = core::q1("SELECT role, tin, nssf_no, bank FROM employees WHERE id = ?", {row.employee_id})) {
        std::string who;
        const std::pair<const char*, std::string> parts[] = {{"", (*staff)["role"].str()},
                                                             {"TIN ", (*staff)["tin"].str()},
                                                             {"NSSF no. ", (*staff)["nssf_no"].str()},
                                                             {"Paid to ", (*staff)["bank"].str()}};
        for (const auto& [label, value] : parts)
            if (!value.empty()) who += (who.empty() ? "" : "   ") + std::string(label) + value;
        if (!who.empty()) {
            pdf.set_font("", 9);
            pdf.set_text_color(GREY);
            pdf.cell(0, 5, _san(who), Align::Left, false, After::NextLine);
        }
    }
    pdf.ln(3);

    pdf.set_fill_color(TEAL);
    pdf.set_text_color(WHITE);
    pdf.set_font("B", 10);
    // The first header cell is a blank, so the teal band runs across the label column too.
    pdf.cell(0.5 * w, 8, " ", Align::Left, true);
    pdf.cell(0.25 * w, 8, "This month ", Align::Right, true);
    pdf.cell(0.25 * w, 8, "Year to date ", Align::Right, true, After::NextLine);

    auto line = [&](std::string_view label, double month, double to_date, bool bold = false, Rgb color = INK) {
        pdf.set_font(bold ? "B" : "", 10);
        pdf.set_text_color(color);
        // Built by appending: GCC 12 at -O3 warns falsely about " " + std::string.
        std::string text(1, ' ');
        text += label;
        pdf.cell(0.5 * w, 7, _san(text));
        pdf.cell(0.25 * w, 7, _m(month) + " ", Align::Right);
        pdf.cell(0.25 * w, 7, _m(to_date) + " ", Align::Right, false, After::NextLine);
    };
    line("Gross salary", row.gross, ytd.gross);
    // The commission line appears only when there is commission this month or earlier in the year.
    // Otherwise it is a row of zeros.
    if (row.commission != 0 || ytd.commission != 0) line("Commission", row.commission, ytd.commission);
    // Deductions print as the amounts taken off, as on the payroll rows.
    line("Less PAYE", row.paye, ytd.paye);
    line("Less NSSF employee (5%)", row.nssf_employee, ytd.nssf_employee);
    line("Less LST", row.lst, ytd.lst);
    pdf.set_draw_color(RULE_GREY);
    // A rule under the deductions sets the net pay line apart. The ln(1.5) keeps net pay clear of
    // the rule.
    pdf.line(pdf.left_margin(), pdf.get_y() + 0.5, pdf.page_width() - pdf.right_margin(), pdf.get_y() + 0.5);
    pdf.ln(1.5);
    line("Net pay", row.net, ytd.net, true, DARK);
    pdf.ln(2);
    line("NSSF employer (10%), paid by the business", row.nssf_employer, ytd.nssf_employer, false, GREY);

    pdf.ln(4);
    pdf.set_font("B", 10);
    // A row counts as paid in full only when something was paid and the rounded shortfall, net
    // minus paid, is at most zero. A zero payment is never "paid in full", even when the net is
    // zero.
    const bool paid_in_full = row.paid > 0 && core::round2(row.net - row.paid) <= 0;
    // Colour shows the state: green when paid in full, dark when partly paid, red when nothing is
    // paid.
    pdf.set_text_color(paid_in_full ? GREEN : row.paid > 0 ? DARK : RED);
    std::string paid_on = row.paid_on.empty() ? "Paid on:  not paid yet" : "Paid on:  " + row.paid_on;
    // For a part payment, the amounts are added after the date, as "(paid of net)" in full money
    // form.
    if (row.paid > 0 && !paid_in_full)
        paid_on += "  (" + core::money(row.paid) + " of " + core::money(row.net) + ")";
    pdf.cell(0, 6, _san(paid_on), Align::Left, false, After::NextLine);
}

}  // namespace

std::string payslip_pdf(std::int64_t payroll_id) {
    auto row = core::payroll_row(payroll_id);
    if (!row) throw core::Error("Payslip not found.");
    Doc pdf;
    pdf.set_auto_page_break(true, 16);
    draw_payslip(pdf, *row);
    return _out(pdf, "Payslip_" + row->period + "_" + row->employee_name + ".pdf");
}

std::string payslips_pdf(std::string_view period) {
    const auto rows = core::payroll_run_rows(period);
    // %.*s is used because a string_view need not end in a null character.
    if (rows.empty()) throw core::Error(core::strf("No payroll for %.*s.", int(period.size()), period.data()));
    Doc pdf;
    pdf.set_auto_page_break(true, 16);
    // Each row adds its own page, so one file holds every payslip in the order payroll_run_rows
    // returns them.
    for (const auto& r : rows) draw_payslip(pdf, r);
    return _out(pdf, "Payslips_" + std::string(period) + ".pdf");
}

}  // namespace pdfs
