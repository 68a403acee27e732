#pragma once
// Payslips: one staff member's pay in one payroll run, and all payslips of a run in one file, each on
// its own page, with the month's figures beside the financial year's to date.
#include <cstdint>
#include <string>
#include <string_view>

namespace pdfs {

// Fails with core::Error("Payslip not found.") for an id that names no payroll row.
std::string payslip_pdf(std::int64_t payroll_id);
// Every payslip of the month's run whose entry stands, by staff name. Fails with "No payroll for %s."
std::string payslips_pdf(std::string_view period);

}  // namespace pdfs
