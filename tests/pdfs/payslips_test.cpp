// Payslips read back from the files: the figures are the payroll rows', the year to date adds up.
#include <gtest/gtest.h>

#include "core/core.h"
#include "pdfs/pdfs.h"
#include "tests/pdfs/pdf_check.h"

namespace {

using pdfs::Op;

class PayslipsTest : public pdfcheck::PdfTest {
  protected:
    // Finds one employee's row in a period's run; throwing when none matches makes a missing row
    // fail the test rather than yield an empty row.
    static core::PayrollRow row_of(const char* period, std::int64_t employee) {
        for (const auto& r : core::payroll_run_rows(period))
            if (r.employee_id == employee) return r;
        throw std::runtime_error("no payroll row");
    }
    // The three cells of a figure's line: label, this month, year to date.
    static std::pair<std::string, std::string> figures(const std::string& label) {
        // Scans the ops of the last written document for the cell whose text is the label with one
        // leading space, and takes the next two ops as the month and year-to-date cells; an absent
        // label returns empty strings, which fails the comparison.
        const auto& ops = pdfs::_last_ops();
        for (size_t i = 0; i + 2 < ops.size(); ++i)
            if (ops[i].kind == Op::Kind::Cell && ops[i].text == " " + label)
                return {ops[i + 1].text, ops[i + 2].text};
        return {};
    }
};

TEST_F(PayslipsTest, FiguresAreThePayrollRowsAndTheYearToDate) {
    auto okello = core::add_employee("Okello Peter", "Miller", 1000000, 0, "0772 000111", "1000200030", "NS-77",
                                     "MTN 0772 000111");
    core::add_employee("Nakato Grace", "Cashier", 235000);
    core::run_payroll("2026-01", "amina", 10000);
    core::run_payroll("2026-02", "amina", 10000);
    // Only February is paid, on 2 March, so February's slip shows a paid date while January's does
    // not yet.
    core::pay_wages("2026-02", id_of("1020"), "2026-03-02", okello, 0, "Mobile Money");

    const core::PayrollRow r = row_of("2026-02", okello);
    auto path = pdfs::payslip_pdf(r.id);
    // The file name joins the period and the employee's name, spaces kept.
    EXPECT_EQ(std::filesystem::path(path), dir() / "Payslip_2026-02_Okello Peter.pdf");
    // Each figure of this month is the row's; the year to date is January and February.
    const struct {
        const char* label;
        double month, to_date;
    } expected[] = {
        {"Gross salary", r.gross, 2 * r.gross},
        {"Less PAYE", r.paye, 2 * r.paye},
        {"Less NSSF employee (5%)", r.nssf_employee, 2 * r.nssf_employee},
        {"Less LST", r.lst, 2 * r.lst},
        {"Net pay", r.net, 2 * r.net},
        {"NSSF employer (10%), paid by the business", r.nssf_employer, 2 * r.nssf_employer},
    };
    for (const auto& x : expected) {
        SCOPED_TRACE(x.label);
        // The amount cells end with a space, so the expected strings add one.
        EXPECT_EQ(figures(x.label), std::make_pair(pdfs::_m(x.month) + " ", pdfs::_m(x.to_date) + " "));
    }
    // Net pay on a 1,000,000 gross is 738,000, so two months give 1,476,000 to date.
    EXPECT_EQ(figures("Net pay").first, "738,000 ");
    std::string text = pdfcheck::text(path);
    EXPECT_TRUE(pdfcheck::in_order(text, {"Payslip 2026-02", "Staff: Okello Peter",
                                          "Miller TIN 1000200030 NSSF no. NS-77 Paid to MTN 0772 000111",
                                          "This month", "Year to date", "Gross salary", "1,000,000", "2,000,000",
                                          "Net pay", "738,000", "1,476,000", "Paid on: 2026-03-02"}));
    EXPECT_EQ(text.find("Commission"), std::string::npos);  // none paid: no line
    pdfcheck::expect_sound(path);

    // Not paid yet, and paid in part.
    pdfs::payslip_pdf(row_of("2026-01", okello).id);
    // January has no payment yet, so the slip says so instead of giving a date.
    EXPECT_EQ(cells("Paid on:  not paid yet").size(), 1u);
    core::pay_wages("2026-01", id_of("1000"), "2026-03-03", okello, 500000);
    pdfs::payslip_pdf(row_of("2026-01", okello).id);
    // A part payment shows the amount paid and the full net, each with the currency code.
    EXPECT_EQ(cells("Paid on:  2026-03-03  (UGX 500,000 of UGX 738,000)").size(), 1u);

    // An unknown row id throws with a message rather than writing a file.
    EXPECT_EQ(error_of([] { pdfs::payslip_pdf(999); }), "Payslip not found.");
}

TEST_F(PayslipsTest, AllPayslipsOfARunInOneFileOnePageEach) {
    const char* names[] = {"Wasswa", "Apio", "Mugisha"};
    for (const char* n : names) core::add_employee(n, "", 400000);
    // The employees are added as Wasswa, Apio, Mugisha, but the pages come out in order of name.
    core::run_payroll("2026-03", "amina");
    auto path = pdfs::payslips_pdf("2026-03");
    EXPECT_EQ(std::filesystem::path(path), dir() / "Payslips_2026-03.pdf");
    ASSERT_EQ(pdfcheck::pages(path), 3);
    const char* by_name[] = {"Apio", "Mugisha", "Wasswa"};
    for (int page = 1; page <= 3; ++page) {
        std::string text = pdfcheck::text(path, page);
        EXPECT_TRUE(pdfcheck::in_order(text, {"Payslip 2026-03", std::string("Staff: ") + by_name[page - 1],
                                              "Net pay", pdfs::_m(core::compute_payslip(400000).net)}));
    }
    pdfcheck::expect_sound(path);
    // A period with no payroll run fails with a message naming that period.
    EXPECT_EQ(error_of([] { pdfs::payslips_pdf("2026-02"); }), "No payroll for 2026-02.");
}

}  // namespace
