/*
 * Builds each financial report as a PDF: every builder fetches its figures from a core function,
 * opens a Doc, gives it a title and subtitle through _setup, draws sections, rows or table cells,
 * and hands the finished document to _out with a fixed file name, returning what _out returns. The
 * small helpers here (period, spaced, light_rule) only format text or draw. Drawing calls change
 * the Doc's current font, colours and cursor, so each block sets the style it needs before it
 * draws. The statement by enterprise splits its columns into blocks of FIGURES_ACROSS and reprints
 * the whole statement for each block. table_pdf checks its arguments before any Doc exists.
 */
#include "pdfs/statements.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

#include "core/enterprises.h"
#include "core/error.h"
#include "core/ledger.h"
#include "core/numbers.h"
#include "core/statements.h"
#include "core/sum.h"
#include "core/tax.h"
#include "core/text.h"
#include "pdfs/frame.h"

namespace pdfs {

namespace {

// The dates are passed through unchanged, so the subtitle shows them in whatever form the caller
// supplied.
std::string period(std::string_view date_from, std::string_view date_to) {
    return std::string(date_from) + " to " + std::string(date_to);
}

// A table cell's text: the value cleaned up, with one blank on either side.
std::string spaced(std::string_view value) {
    std::string out(1, ' ');
    out += _san(value);
    out += ' ';
    return out;
}

// A thin light rule across the page `below` under the cursor.
void light_rule(Writer& pdf, double below) {
    // The draw colour stays set on the writer after this, so later line calls use it too unless
    // they set their own.
    pdf.set_draw_color(RULE_GREY);
    // The cursor itself does not move; callers follow with pdf.ln to step past the rule.
    double y = pdf.get_y() + below;
    pdf.line(pdf.left_margin(), y, pdf.page_width() - pdf.right_margin(), y);
}

}  // namespace

std::string income_statement_pdf(std::string_view date_from, std::string_view date_to) {
    core::IncomeStatement is = core::income_statement(date_from, date_to);
    Doc pdf;
    _setup(pdf, "Income Statement", period(date_from, date_to));
    _section(pdf, "Income");
    for (const auto& line : is.income) _row(pdf, line.name, line.amount, false, INK, 1);
    _row(pdf, "Total income", is.total_income, true, GREEN, 0, 10, true);
    _section(pdf, "Expenses");
    for (const auto& line : is.expense) _row(pdf, line.name, line.amount, false, INK, 1);
    _row(pdf, "Total expenses", is.total_expense, true, RED, 0, 10, true);
    pdf.ln(1);
    // A net result of exactly zero counts as a profit and prints in green.
    bool profit = is.net_profit >= 0;
    _row(pdf, profit ? "NET PROFIT" : "NET LOSS", is.net_profit, true, profit ? GREEN : RED, 0, 12);
    return _out(pdf, "Income_Statement.pdf");
}

std::string balance_sheet_pdf(std::string_view as_of) {
    core::BalanceSheet bs = core::balance_sheet(as_of);
    Doc pdf;
    _setup(pdf, "Balance Sheet", "as at " + std::string(as_of));
    _section(pdf, "Assets");
    for (const auto& line : bs.assets) _row(pdf, line.name, line.amount, false, INK, 1);
    _row(pdf, "Total assets", bs.total_assets, true, TEAL, 0, 10, true);
    _section(pdf, "Liabilities");
    for (const auto& line : bs.liabilities) _row(pdf, line.name, line.amount, false, INK, 1);
    _row(pdf, "Total liabilities", bs.total_liabilities, true, RED, 0, 10, true);
    _section(pdf, "Equity");
    for (const auto& line : bs.equity) _row(pdf, line.name, line.amount, false, INK, 1);
    _row(pdf, "Total equity", bs.total_equity, true, DARK, 0, 10, true);
    pdf.ln(1);
    // This sum is computed here and not read from the balance sheet, so it always matches the two
    // totals printed above it.
    _row(pdf, "Liabilities + Equity", bs.total_liabilities + bs.total_equity, true, INK, 0, 11);
    pdf.set_font("B", 9);
    pdf.set_text_color(bs.balances ? GREEN : RED);
    // A width of 0 makes the cell run to the right margin, so the message is right-aligned across
    // the whole line.
    pdf.cell(0, 6, bs.balances ? "[ok] Balanced" : "Not balanced - check entries", Align::Right, false,
             After::NextLine);
    return _out(pdf, "Balance_Sheet.pdf");
}

std::string cash_flow_pdf(std::string_view date_from, std::string_view date_to) {
    core::CashFlow cf = core::cash_flow(date_from, date_to);
    Doc pdf;
    _setup(pdf, "Cash Flow Statement", period(date_from, date_to));
    _row(pdf, "Opening cash & bank", cf.opening, false, GREY);
    _section(pdf, "Cash in");
    for (const auto& line : cf.inflows) _row(pdf, line.name, line.amount, false, GREEN, 1);
    _section(pdf, "Cash out");
    // Each outflow amount is negated, so a positive outflow of 250 prints as -250 under "Cash
    // out".
    for (const auto& line : cf.outflows) _row(pdf, line.name, -line.amount, false, RED, 1);
    pdf.ln(1);
    _row(pdf, "Net cash movement", cf.net, true, INK, 0, 10, true);
    _row(pdf, "Closing cash & bank", cf.closing, true, TEAL, 0, 11);
    return _out(pdf, "Cash_Flow.pdf");
}

std::string trial_balance_pdf(std::string_view as_of) {
    core::TrialBalance tb = core::trial_balance(as_of);
    Doc pdf;
    _setup(pdf, "Trial Balance", "as at " + std::string(as_of));
    const double w = pdf.printable_width();
    pdf.set_font("B", 9);
    pdf.set_text_color(GREY);
    // The columns split the printable width 50/25/25; the header row and every data row use the
    // same fractions, so the figures line up under their headings.
    pdf.cell(0.5 * w, 6, "Account");
    pdf.cell(0.25 * w, 6, "Debit", Align::Right);
    pdf.cell(0.25 * w, 6, "Credit", Align::Right, false, After::NextLine);
    pdf.set_font("", 9);
    pdf.set_text_color(INK);
    for (const auto& row : tb.rows) {
        pdf.cell(0.5 * w, 5.5, _san(row.code + "  " + row.name));
        // A zero debit or credit leaves its cell blank, so each row shows only the side it sits
        // on.
        pdf.cell(0.25 * w, 5.5, row.debit != 0 ? _m(row.debit) : "", Align::Right);
        pdf.cell(0.25 * w, 5.5, row.credit != 0 ? _m(row.credit) : "", Align::Right, false, After::NextLine);
    }
    light_rule(pdf, 1);
    // The rule was drawn 1 below the cursor; this step of 2 moves the totals clear of it.
    pdf.ln(2);
    pdf.set_font("B", 10);
    // The totals are treated as equal when they differ by less than 0.01: 1000.004 against 1000.00
    // prints green, 1000.02 against 1000.00 prints red.
    pdf.set_text_color(std::fabs(tb.total_debit - tb.total_credit) < 0.01 ? GREEN : RED);
    pdf.cell(0.5 * w, 6, "TOTALS");
    pdf.cell(0.25 * w, 6, _m(tb.total_debit), Align::Right);
    pdf.cell(0.25 * w, 6, _m(tb.total_credit), Align::Right, false, After::NextLine);
    return _out(pdf, "Trial_Balance.pdf");
}

std::string tax_summary_pdf(std::string_view date_from, std::string_view date_to) {
    core::TaxSummary ts = core::tax_summary(date_from, date_to);
    Doc pdf;
    _setup(pdf, "Tax Summary (indicative)", period(date_from, date_to));
    _section(pdf, "VAT");
    _row(pdf, "Output VAT (charged on sales)", ts.vat.output_vat, false, INK, 1);
    _row(pdf, "Input VAT (paid on purchases)", ts.vat.input_vat, false, INK, 1);
    _row(pdf, "Net VAT payable", ts.vat.net_payable, true, TEAL, 0, 10, true);
    _section(pdf, "Income tax (corporation)");
    _row(pdf, "Net profit", ts.income_tax.net_profit, false, INK, 1);
    // The rate comes from the tax register, which a user may have filled with anything.
    double pct = core::round_to(ts.income_tax.rate * 100, 0);
    // The finite and magnitude test runs before the cast to long long, whose result is undefined
    // for NaN, infinity or values far outside its range; any such rate prints as "Rate ?%".
    std::string rate = std::isfinite(pct) && std::fabs(pct) < 1e15
                           ? core::strf("Rate %lld%%", static_cast<long long>(pct))
                           : std::string("Rate ?%");
    _row(pdf, rate, ts.income_tax.tax, false, INK, 1);
    _row(pdf, "Estimated income tax", ts.income_tax.tax, true, DARK, 0, 10, true);
    pdf.ln(1);
    _row(pdf, "Total indicative tax", ts.total_indicative, true, RED, 0, 11);
    pdf.ln(3);
    pdf.set_font("I", 8);
    pdf.set_text_color(GREY);
    pdf.multi_cell(0, 4,
                   "Indicative figures from your records to help planning and provisioning. Confirm final "
                   "liabilities with your accountant / URA.");
    return _out(pdf, "Tax_Summary.pdf");
}

namespace {

// How many figure columns one block of the statement by enterprise holds across the page.
constexpr size_t FIGURES_ACROSS = 6;

// The quantity with its unit ("12.5 acre"), or nothing when either is missing.
std::string quantity_with_unit(const core::GrossMargin& g) {
    // Either missing part yields an empty string, and the quantity cell is then left blank.
    if (!g.quantity || g.unit.empty()) return {};
    return core::quantity_text(*g.quantity) + " " + g.unit;
}

}  // namespace

std::string income_statement_by_enterprise_pdf(std::string_view date_from, std::string_view date_to) {
    core::IncomeStatementByEnterprise s = core::income_statement_by_enterprise(date_from, date_to);
    Doc pdf;
    _setup(pdf, "Income Statement by Enterprise", period(date_from, date_to));
    const double w = pdf.printable_width();
    const double bottom = pdf.page_height() - PAGE_BOTTOM;
    constexpr double HEAD = 7, ROW = 5.5, HEADING = 6;
    // With 14 columns the blocks cover columns 0-5, 6-11 and 12-13; each block prints the full
    // statement again for its own columns.
    for (size_t first = 0; first < s.columns.size(); first += FIGURES_ACROSS) {
        const size_t last = std::min(s.columns.size(), first + FIGURES_ACROSS);
        // The column width always divides by FIGURES_ACROSS, even for a short last block, so the
        // columns keep the same width in every block.
        const double name_w = 0.28 * w, col_w = (w - name_w) / static_cast<double>(FIGURES_ACROSS);
        // The band of the block's enterprise names, at its start and again atop every page it runs on to.
        auto head = [&] {
            pdf.set_fill_color(TEAL);
            pdf.set_text_color(WHITE);
            pdf.set_font("B", 8);
            pdf.cell(name_w, HEAD, spaced("Account"), Align::Left, true);
            for (size_t c = first; c < last; ++c)
                pdf.cell(col_w, HEAD, spaced(_fitted(pdf, _san(s.columns[c].name), col_w - 3)), Align::Right,
                         true);
            pdf.ln(HEAD);
        };
        // What would cross the bottom starts the next page, under the band again.
        auto room = [&](double height) {
            // When the next height fits above the bottom limit nothing happens; otherwise a new
            // page starts and the name band is drawn again at its top.
            if (pdf.get_y() + height <= bottom) return;
            pdf.add_page();
            head();
        };
        if (first > 0) {
            pdf.ln(4);
            // The band never stands alone at the foot of a page.
            if (pdf.get_y() + HEAD + HEADING + ROW > bottom) pdf.add_page();
        }
        head();
        auto line = [&](const std::string& label, const std::vector<double>& amounts, bool bold, Rgb color) {
            room(ROW);
            pdf.set_font(bold ? "B" : "", 8);
            pdf.set_text_color(color);
            pdf.cell(name_w, ROW, _fitted(pdf, _san(label), name_w - 1));
            for (size_t c = first; c < last; ++c)
                pdf.cell(col_w, ROW, c < amounts.size() ? _m(amounts[c]) : "", Align::Right);
            pdf.ln(ROW);
        };
        auto section = [&](const char* heading, const std::vector<core::EnterpriseRow>& rows) {
            room(HEADING + ROW);  // the heading stays with its first row
            pdf.set_font("B", 8);
            pdf.set_text_color(GREY);
            pdf.cell(0, HEADING, heading, Align::Left, false, After::NextLine);
            for (const auto& r : rows) line("   " + r.name, r.amounts, false, INK);
        };
        section("INCOME", s.income);
        line("Total income", s.total_income, true, GREEN);
        section("EXPENSES", s.expense);
        line("Total expenses", s.total_expense, true, RED);
        room(1 + ROW);  // the rule stays with the net profit under it
        light_rule(pdf, 0.5);
        pdf.ln(1);
        line("Net profit", s.net_profit, true, DARK);
    }
    return _out(pdf, "Income_Statement_by_Enterprise.pdf");
}

std::string gross_margins_pdf(std::string_view date_from, std::string_view date_to) {
    const std::vector<core::GrossMargin> rows = core::gross_margins(date_from, date_to);
    Doc pdf;
    _setup(pdf, "Gross Margins by Enterprise", period(date_from, date_to));
    const double w = pdf.printable_width();
    // The seven fractions sum to 1.0, so the table spans the full printable width.
    const double widths[] = {0.2, 0.13, 0.13, 0.13, 0.14, 0.14, 0.13};
    const char* header[] = {"Enterprise", "Income",   "Direct costs", "Gross margin",
                            "Quantity",   "Per unit", "Budget"};
    pdf.set_fill_color(TEAL);
    pdf.set_text_color(WHITE);
    pdf.set_font("B", 8);
    for (size_t i = 0; i < std::size(header); ++i)
        pdf.cell(widths[i] * w, 7, spaced(header[i]), i == 0 ? Align::Left : Align::Right, true);
    pdf.ln(7);
    // A missing budget prints as an empty cell, not as zero.
    auto opt = [](const std::optional<double>& v) { return v ? _m(*v) : std::string(); };
    core::Sum income, costs, margin;
    for (const auto& g : rows) {
        // A page break here starts the new page without repeating the teal header row.
        if (pdf.get_y() > pdf.page_height() - 22) pdf.add_page();
        const std::string cells[] = {_san(g.name),
                                     _m(g.income),
                                     _m(g.direct_costs),
                                     _m(g.margin),
                                     _san(quantity_with_unit(g)),
                                     g.margin_per_unit ? _san(_m(*g.margin_per_unit) + " / " + g.unit) : "",
                                     opt(g.budget)};
        for (size_t i = 0; i < std::size(cells); ++i) {
            // Only the gross margin column (index 3) is bold and coloured: green when zero or
            // above, red when negative.
            pdf.set_font(i == 3 ? "B" : "", 8);
            pdf.set_text_color(i == 3 ? (g.margin >= 0 ? GREEN : RED) : INK);
            pdf.cell(widths[i] * w, 6, cells[i], i == 0 ? Align::Left : Align::Right);
        }
        pdf.ln(6);
        income += g.income;
        costs += g.direct_costs;
        margin += g.margin;
    }
    light_rule(pdf, 0.5);
    pdf.ln(1);
    pdf.set_font("B", 8);
    pdf.set_text_color(DARK);
    // Only the first four columns get a total; the quantity, per-unit and budget columns stay
    // blank in this row.
    const std::string totals[] = {"Total", _m(income.value()), _m(costs.value()), _m(margin.value())};
    for (size_t i = 0; i < std::size(totals); ++i)
        pdf.cell(widths[i] * w, 6, totals[i], i == 0 ? Align::Left : Align::Right);
    pdf.ln(6);
    pdf.ln(3);
    pdf.set_font("I", 8);
    pdf.set_text_color(GREY);
    pdf.multi_cell(0, 4,
                   "Gross margin: an enterprise's income less its direct costs (the expenses tagged to it). "
                   "What is not tagged is the whole farm's overhead and is not in these figures.");
    return _out(pdf, "Gross_Margins.pdf");
}

std::string table_pdf(std::string_view title, std::string_view subtitle, const std::vector<std::string>& header,
                      const std::vector<std::vector<std::string>>& rows, std::string_view filename,
                      const std::vector<double>& widths, int align_right_from) {
    // Checked before anything is drawn, so a bad call leaves no half-written document behind.
    if (!widths.empty() && widths.size() != header.size())
        throw core::Error("The table has " + std::to_string(header.size()) + " columns but " +
                          std::to_string(widths.size()) + " widths.");
    // A row with fewer values than columns is allowed; its trailing cells are simply not drawn.
    for (const auto& row : rows)
        if (row.size() > header.size())
            throw core::Error("A table row has " + std::to_string(row.size()) + " values for " +
                              std::to_string(header.size()) + " columns.");

    Doc pdf;
    _setup(pdf, title, subtitle);
    const double w = pdf.printable_width();
    // Without widths, every column gets an equal share, e.g. four columns get a quarter of the
    // width each; an empty header gives no columns at all.
    std::vector<double> col(header.size(), header.empty() ? 0 : w / static_cast<double>(header.size()));
    // The size check above guarantees that widths and col have the same length, so this indexing
    // stays in range.
    for (size_t i = 0; i < widths.size(); ++i) col[i] = widths[i] * w;
    auto align = [&](size_t i) {
        // The comparison is done as long long, so a negative align_right_from right-aligns every
        // column, and the default of 1 keeps only the first column left-aligned.
        return static_cast<long long>(i) >= align_right_from ? Align::Right : Align::Left;
    };

    pdf.set_fill_color(TEAL);
    pdf.set_text_color(WHITE);
    pdf.set_font("B", 9);
    // Header cells are always left-aligned, whatever align_right_from says for the data below
    // them.
    for (size_t i = 0; i < header.size(); ++i) pdf.cell(col[i], 7, spaced(header[i]), Align::Left, true);
    pdf.ln(7);

    pdf.set_text_color(INK);
    for (const auto& row : rows) {
        pdf.set_font("", 9);
        // Rows that move onto a new page get no repeated header row.
        if (pdf.get_y() > pdf.page_height() - 22) pdf.add_page();
        for (size_t i = 0; i < row.size(); ++i) pdf.cell(col[i], 6, spaced(row[i]), align(i));
        pdf.ln(6);
    }
    return _out(pdf, filename);
}

}  // namespace pdfs
