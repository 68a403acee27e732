#pragma once
// The statements, the trial balance, the tax summary and a generic table as PDF documents. Each builder
// reads its figures afresh, writes the file into the temporary folder and returns its full path.
#include <string>
#include <string_view>
#include <vector>

namespace pdfs {

std::string income_statement_pdf(std::string_view date_from, std::string_view date_to);
std::string balance_sheet_pdf(std::string_view as_of);
std::string cash_flow_pdf(std::string_view date_from, std::string_view date_to);
std::string trial_balance_pdf(std::string_view as_of);
std::string tax_summary_pdf(std::string_view date_from, std::string_view date_to);
// The income statement with a column per enterprise, then "Whole farm" and "Total"; when the columns do
// not fit across the page, the statement is printed again for the next columns, the totals last.
std::string income_statement_by_enterprise_pdf(std::string_view date_from, std::string_view date_to);
// Each enterprise's income, direct costs and gross margin over the period, per unit where it has a unit
// and a quantity, beside its budget.
std::string gross_margins_pdf(std::string_view date_from, std::string_view date_to);

// A table with a teal column header row on its first page. widths are fractions of the printable width,
// one per column (equal columns when empty); columns from align_right_from on are right-aligned. A row
// with more values than the header has columns, or widths of another count, fail with core::Error.
std::string table_pdf(std::string_view title, std::string_view subtitle, const std::vector<std::string>& header,
                      const std::vector<std::vector<std::string>>& rows, std::string_view filename,
                      const std::vector<double>& widths = {}, int align_right_from = 1);

}  // namespace pdfs
