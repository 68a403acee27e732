/*
 * Builds the printable PDFs: an invoice, bill, quotation, credit note or debit note from its
 * stored row and lines; a summary of financial health for a date range; and a payment receipt,
 * either from given values or from an invoice's last standing payment. Each function creates a
 * Doc, sets its title and subtitle with _setup, writes rows of cells top to bottom, and returns
 * what _out gives for a file name derived from the document. Only the itemised lines table watches
 * the page bottom itself, repeating its head on each new page. Text passes through _san before it
 * is drawn; amounts through _m or core::money.
 */
#include "pdfs/documents.h"

#include <iterator>
#include <vector>

#include "core/corrections.h"
#include "core/dashboard.h"
#include "core/db.h"
#include "core/document_lines.h"
#include "core/enterprises.h"
#include "core/error.h"
#include "core/numbers.h"
#include "core/statements.h"
#include "core/text.h"
#include "pdfs/frame.h"

namespace pdfs {

namespace {

// The table of an itemised document's lines: shares of the printable width, the figures at the right.
struct Column {
    const char* head;
    double share;
    Align align;
};
// The shares add up to 1.00, so a row spans the printable width exactly. Headings carry a space on
// the side they align to, matching the padding of the figures below them.
constexpr Column LINE_COLUMNS[] = {{" Description", 0.40, Align::Left},
                                   {"Qty ", 0.11, Align::Right},
                                   {"Unit price ", 0.17, Align::Right},
                                   {"VAT", 0.12, Align::Center},
                                   {"Amount ", 0.20, Align::Right}};
constexpr double LINE_ROW = 6;  // one row of a line; a long description wraps onto further rows

// Draws the head as filled teal cells 8 high; each cell moves right and the last ends the line.
void lines_head(Writer& pdf) {
    const double w = pdf.printable_width();
    pdf.set_fill_color(TEAL);
    pdf.set_text_color(WHITE);
    pdf.set_font("B", 10);
    for (size_t i = 0; i < std::size(LINE_COLUMNS); ++i)
        pdf.cell(LINE_COLUMNS[i].share * w, 8, LINE_COLUMNS[i].head, LINE_COLUMNS[i].align, true,
                 i + 1 < std::size(LINE_COLUMNS) ? After::Right : After::NextLine);
}

// A line never splits across pages: one that would cross the bottom starts the next page, under the
// table's head again, so a long document reads on page after page.
void lines_table(Writer& pdf, const std::vector<core::DocumentLine>& lines) {
    const double w = pdf.printable_width();
    const double desc_w = LINE_COLUMNS[0].share * w;
    const double bottom = pdf.page_height() - PAGE_BOTTOM;
    lines_head(pdf);
    // Stays false for the first line on a page, so a line taller than a whole page is still drawn
    // there instead of starting page after page.
    bool page_has_lines = false;
    for (const auto& l : lines) {
        pdf.set_font("", 9);
        pdf.set_text_color(INK);
        // The wrap width leaves out one space's width because every description row is drawn after
        // a leading space.
        const std::vector<std::string> rows = pdf.wrap(desc_w - pdf.string_width(" "), _san(l.description));
        // With 3 wrapped rows a line needs 18; if the cursor is at 270 and the bottom at 280, it
        // moves to a new page under a repeated head.
        if (page_has_lines && pdf.get_y() + LINE_ROW * static_cast<double>(rows.size()) > bottom) {
            pdf.add_page();
            lines_head(pdf);
            // Font and colour are set again because lines_head left them bold and white.
            pdf.set_font("", 9);
            pdf.set_text_color(INK);
        }
        // The figures follow columns 1 to 4 in order; the trailing spaces keep them off the right
        // edge like the headings.
        const std::string figures[] = {core::quantity_text(l.qty) + " ", _m(l.unit_price) + " ",
                                       _san(core::vat_rate_label(l.vat_code)), _m(l.net) + " "};
        // The first description row shares its line with the figures; further rows follow below in
        // the description column alone.
        pdf.cell(desc_w, LINE_ROW, " " + rows[0]);
        for (size_t i = 0; i < std::size(figures); ++i)
            pdf.cell(LINE_COLUMNS[i + 1].share * w, LINE_ROW, figures[i], LINE_COLUMNS[i + 1].align, false,
                     i + 1 < std::size(figures) ? After::Right : After::NextLine);
        for (size_t r = 1; r < rows.size(); ++r)
            pdf.cell(desc_w, LINE_ROW, " " + rows[r], Align::Left, false, After::NextLine);
        page_has_lines = true;
    }
    // A grey rule half a unit under the last row closes the table.
    pdf.set_draw_color(RULE_GREY);
    const double y = pdf.get_y() + 0.5;
    pdf.line(pdf.left_margin(), y, pdf.page_width() - pdf.right_margin(), y);
    pdf.ln(1.5);
}

}  // namespace

std::string invoice_pdf(std::int64_t doc_id) {
    // The LEFT JOIN lets a document without a contact still print, with an empty name. An unknown
    // id throws core::Error.
    auto found = core::q1(
        "SELECT d.*, c.name AS contact_name, c.phone AS contact_phone, c.tin AS contact_tin, "
        "c.address AS contact_address FROM documents d LEFT JOIN contacts c ON c.id = d.contact_id WHERE d.id = ?",
        {doc_id});
    if (!found) throw core::Error("Document not found.");
    const core::Row& d = *found;
    const std::string doctype = d["doctype"].str(), number = d["number"].str();
    const std::string due = d["due_date"].str(), memo = d["memo"].str();
    const std::string tin = d["contact_tin"].str(), phone = d["contact_phone"].str();
    const double total = d["total"].num(), vat = d["vat"].num(), paid = d["paid"].num();
    const double credited = d["credited"].num();
    const bool credit_note = doctype == "CreditNote", debit_note = doctype == "DebitNote";
    const bool note = credit_note || debit_note;
    // A debit note counts as a bill, so it says "From:" and gets no payment terms. Any doctype not
    // matched here prints as "Tax Invoice".
    const bool bill = doctype == "Bill" || debit_note;
    const std::string kind = credit_note          ? "CREDIT NOTE"
                             : debit_note         ? "DEBIT NOTE"
                             : bill               ? "Bill"
                             : doctype == "Quote" ? "Quotation"
                                                  : "Tax Invoice";

    Doc pdf;
    std::string subtitle = "Date: " + d["doc_date"].str();
    if (!due.empty()) subtitle += "   Due: " + due;
    // A voided document may still be printed (for the file, or to show the customer): it says so on top.
    const bool voided = d["status"].str() == "Void";
    // A voided invoice is titled "VOID  Tax Invoice  " followed by its number.
    _setup(pdf, (voided ? "VOID  " : "") + kind + "  " + number, subtitle);
    const double w = pdf.printable_width();

    pdf.set_font("B", 10);
    pdf.set_text_color(INK);
    pdf.cell(0, 6, _san(std::string(bill ? "From" : "Bill to") + ":  " + d["contact_name"].str()), Align::Left, false,
             After::NextLine);
    if (!tin.empty() || !phone.empty()) {
        // TIN and phone are joined by two spaces; either prints alone when the other is empty.
        std::string who = tin.empty() ? "" : "TIN " + tin;
        if (!phone.empty()) who += (who.empty() ? "" : "  ") + phone;
        pdf.set_font("", 9);
        pdf.set_text_color(GREY);
        pdf.cell(0, 5, _san(who), Align::Left, false, After::NextLine);
    }
    if (note) {
        // A note names the document it corrects, and why.
        auto original = core::q1("SELECT number, doc_date FROM documents WHERE id = ?", {d["ref_doc_id"]});
        // When the corrected document is not found the heading ends after "invoice " or "bill "
        // with no number.
        std::string of = original ? (*original)["number"].str() + " of " + (*original)["doc_date"].str() : "";
        pdf.set_font("B", 10);
        pdf.set_text_color(DARK);
        pdf.cell(0, 6,
                 _san(std::string(credit_note ? "Credit note for invoice " : "Debit note for bill ") + of),
                 Align::Left, false, After::NextLine);
    }
    // An itemised document's lines say what it is made of; its memo (a note's reason) stands above them.
    const std::vector<core::DocumentLine> lines = core::document_lines(doc_id);
    // Without lines the memo becomes the single description row instead, so it is printed only
    // once.
    if (!lines.empty() && !memo.empty()) {
        pdf.set_font("", 10);
        pdf.set_text_color(INK);
        pdf.cell(0, 6, _san(memo), Align::Left, false, After::NextLine);
    }
    pdf.ln(3);

    // One line of the amounts table: label at the left, amount at the right.
    auto line = [&](std::string_view label, const std::string& amount, double h) {
        std::string left(1, ' '), right = _san(amount);
        left += _san(label);
        right += ' ';
        pdf.cell(0.62 * w, h, left);
        pdf.cell(0.38 * w, h, right, Align::Right, false, After::NextLine);
    };
    if (lines.empty()) {
        pdf.set_fill_color(TEAL);
        pdf.set_text_color(WHITE);
        pdf.set_font("B", 10);
        pdf.cell(0.62 * w, 8, " Description", Align::Left, true);
        pdf.cell(0.38 * w, 8, "Amount ", Align::Right, true, After::NextLine);
        pdf.set_font("", 10);
        pdf.set_text_color(INK);
        // Net is the total less VAT: a total of 116 with VAT 16 shows 100.
        line(memo.empty() ? "Goods / services" : memo, _m(total - vat), 7);
    } else {
        lines_table(pdf, lines);
        // Net, VAT and total stay together on one page.
        if (pdf.get_y() + 21 > pdf.page_height() - PAGE_BOTTOM) pdf.add_page();
        pdf.set_font("", 10);
        pdf.set_text_color(INK);
        line("Net", _m(total - vat), 7);
    }
    // A document without VAT prints no VAT row.
    if (vat != 0) line("VAT", _m(vat), 6);
    pdf.set_font("B", 11);
    pdf.set_text_color(DARK);
    line("TOTAL", core::money(total), 8);
    if (note) {
        // A note's paid amount is how much of it was used; the rest is the contact's credit.
        if (paid != 0) {
            pdf.set_font("", 10);
            pdf.set_text_color(INK);
            line("Used", _m(paid), 6);
            pdf.set_text_color(GREEN);
            // A note of 50 with 20 used leaves 30 of credit.
            line("Credit left", _m(total - paid), 6);
        }
    } else if (paid != 0 || credited != 0) {
        pdf.set_font("", 10);
        pdf.set_text_color(GREEN);
        if (paid != 0) line("Paid", _m(paid), 6);
        if (credited != 0) line("Credited", _m(credited), 6);
        // Total 100, paid 60 and credited 10 leave 30, shown in red; anything up to 0.005 counts
        // as settled and shows green.
        double balance = total - paid - credited;
        pdf.set_text_color(balance > 0.005 ? RED : GREEN);
        line("Balance due", _m(balance), 6);
    }

    // Payment terms and bank details go only on invoices and quotations, and only when at least
    // one of the three settings is set.
    if (!bill && !note) {
        std::string terms = core::get_setting("payment_terms", "");
        std::string bank = core::get_setting("bank_name", ""), account = core::get_setting("bank_account", "");
        if (!terms.empty() || !bank.empty() || !account.empty()) {
            pdf.ln(4);
            pdf.set_font("B", 9);
            pdf.set_text_color(DARK);
            if (!terms.empty()) pdf.cell(0, 5, _san("Payment terms: " + terms), Align::Left, false, After::NextLine);
            if (!bank.empty() || !account.empty()) {
                pdf.set_font("", 9);
                pdf.set_text_color(INK);
                pdf.cell(0, 5, _san("Pay to: " + bank + "  " + account), Align::Left, false, After::NextLine);
            }
        }
    }

    pdf.ln(6);
    pdf.set_font("I", 9);
    pdf.set_text_color(GREY);
    pdf.cell(0, 5, _san(core::get_setting("invoice_footer", "Thank you for your business.")), Align::Left, false,
             After::NextLine);

    const char* stem = credit_note          ? "CreditNote_"
                       : debit_note         ? "DebitNote_"
                       : bill               ? "Bill_"
                       : doctype == "Quote" ? "Quotation_"
                                            : "Invoice_";
    // Without a number the id names the file: a quotation with id 42 becomes "Quotation_42.pdf".
    std::string name = stem + (number.empty() ? std::to_string(doc_id) : number) + ".pdf";
    return _out(pdf, name);
}

std::string bankability_pdf(std::string_view date_from, std::string_view date_to) {
    // The income statement and ratios cover the range; the balance sheet stands at its last day.
    std::vector<core::RatioRow> ratios = core::financial_ratios(date_from, date_to);
    core::IncomeStatement is = core::income_statement(date_from, date_to);
    core::BalanceSheet bs = core::balance_sheet(date_to);

    Doc pdf;
    _setup(pdf, "Financial Health & Credit-Readiness Summary",
           std::string(date_from) + " to " + std::string(date_to));
    _section(pdf, "Key figures");
    _row(pdf, "Total income", is.total_income, false, INK, 1);
    _row(pdf, "Total expenses", is.total_expense, false, INK, 1);
    _row(pdf, "Net profit", is.net_profit, true, is.net_profit >= 0 ? GREEN : RED, 0, 10, true);
    _row(pdf, "Total assets", bs.total_assets, false, INK, 1);
    _row(pdf, "Total liabilities", bs.total_liabilities, false, INK, 1);
    _row(pdf, "Owner's equity", bs.total_equity, true, DARK, 0, 10, true);

    _section(pdf, "Financial ratios");
    const double w = pdf.printable_width();
    // Each ratio fills one row split 34, 20 and 46 per cent: name, value at the right, then its
    // note in small grey type.
    for (const auto& r : ratios) {
        pdf.set_font("B", 10);
        pdf.set_text_color(INK);
        pdf.cell(0.34 * w, 6, _san(r.name));
        pdf.set_text_color(TEAL);
        pdf.cell(0.2 * w, 6, _san(r.value), Align::Right);
        pdf.set_font("", 8);
        pdf.set_text_color(GREY);
        pdf.cell(0.46 * w, 6, _san("   " + r.note), Align::Left, false, After::NextLine);
    }

    // A lender reads which of the farm's enterprises carry it; books without enterprises print as before.
    if (core::have_enterprises()) {
        _section(pdf, "Gross margins by enterprise");
        // Per-unit margin and budget join a row's note only when the enterprise has them; the
        // margin shows green when zero or above, red below.
        for (const auto& g : core::gross_margins(date_from, date_to)) {
            std::string note = "   Income " + _m(g.income) + ", direct costs " + _m(g.direct_costs);
            if (g.margin_per_unit) note += "; " + _m(*g.margin_per_unit) + " per " + g.unit;
            if (g.budget) note += "; budget " + _m(*g.budget);
            pdf.set_font("B", 10);
            pdf.set_text_color(INK);
            pdf.cell(0.28 * w, 6, _san(g.name));
            pdf.set_text_color(g.margin >= 0 ? GREEN : RED);
            pdf.cell(0.18 * w, 6, _m(g.margin), Align::Right);
            pdf.set_font("", 7);
            pdf.set_text_color(GREY);
            pdf.cell(0.54 * w, 6, _san(note), Align::Left, false, After::NextLine);
        }
    }

    pdf.ln(4);
    pdf.set_font("I", 8);
    pdf.set_text_color(GREY);
    // multi_cell wraps this closing note over as many 4-high rows as it needs.
    pdf.multi_cell(0, 4,
                   "Produced from double-entry records kept in Tavelo Finance Manager. Full statements (Income "
                   "Statement, Balance Sheet, Cash Flow, Trial Balance, General Ledger) are available on request.");
    return _out(pdf, "Credit_Readiness_Summary.pdf");
}

std::string receipt_pdf(std::string_view contact_name, double amount, std::string_view method, std::string_view when,
                        std::string_view ref, std::string_view for_doc, std::string_view number,
                        std::optional<double> balance_left) {
    Doc pdf;
    _setup(pdf, number.empty() ? std::string("Payment Receipt") : "Payment Receipt  " + std::string(number),
           "Date: " + std::string(when));
    const double w = pdf.printable_width();
    // Empty values fall back: no contact reads "Walk-in", no document "Payment", no reference "-".
    const std::pair<const char*, std::string_view> lines[] = {
        {"Received from", contact_name.empty() ? "Walk-in" : contact_name},
        {"For", for_doc.empty() ? "Payment" : for_doc},
        {"Method", method},
        {"Reference", ref.empty() ? "-" : ref},
    };
    for (const auto& [label, value] : lines) {
        pdf.set_font("", 10);
        pdf.set_text_color(GREY);
        pdf.cell(0.35 * w, 7, label);
        pdf.set_font("B", 10);
        pdf.set_text_color(INK);
        pdf.cell(0.65 * w, 7, _san(value), Align::Left, false, After::NextLine);
    }
    pdf.ln(2);
    pdf.set_draw_color(TEAL);
    pdf.line(pdf.left_margin(), pdf.get_y(), pdf.page_width() - pdf.right_margin(), pdf.get_y());
    pdf.ln(3);
    pdf.set_font("B", 16);
    pdf.set_text_color(GREEN);
    pdf.cell(0, 10, _san("Amount:  " + core::money(amount)), Align::Left, false, After::NextLine);
    if (balance_left) {
        pdf.set_font("B", 11);
        // A balance above 0.005 shows red; zero or less shows green.
        pdf.set_text_color(*balance_left > 0.005 ? RED : GREEN);
        pdf.cell(0, 7, _san("Balance left:  " + core::money(*balance_left)), Align::Left, false, After::NextLine);
    }
    // Without a number the file is plainly "Receipt.pdf".
    return _out(pdf, number.empty() ? std::string("Receipt.pdf") : "Receipt_" + std::string(number) + ".pdf");
}

std::string payment_receipt_pdf(std::int64_t invoice_id) {
    // Only documents of doctype Invoice are found; any other id throws as not found.
    auto found = core::q1(
        "SELECT d.number, d.total, d.credited, c.name AS contact_name FROM documents d "
        "LEFT JOIN contacts c ON c.id = d.contact_id WHERE d.id = ? AND d.doctype = 'Invoice'",
        {invoice_id});
    if (!found) throw core::Error("Document not found.");
    const core::Row& d = *found;
    // The balance after the newest payment: the total less the credits and every payment that stands.
    std::optional<core::PaymentEntry> last;
    double paid = 0;
    // Voided payments are skipped; the running sum is rounded to cents at each step, and `last`
    // ends as the last standing payment in the order returned.
    for (const auto& p : core::document_payments(invoice_id)) {
        if (p.voided) continue;
        paid = core::round2(paid + p.amount);
        last = p;
    }
    if (!last) throw core::Error("No payment is recorded on this invoice.");
    // The account the money went into: the entry's debit line.
    auto into = core::q1(
        "SELECT a.name FROM journal_lines l JOIN accounts a ON a.id = l.account_id "
        "WHERE l.journal_id = ? AND l.debit > 0 ORDER BY l.id LIMIT 1",
        {last->journal_id});
    // The receipt number is the journal id padded to five digits: journal 42 gives "R-00042".
    const std::string number = core::strf("R-%05lld", static_cast<long long>(last->journal_id));
    // Total 100, credited 10 and payments of 60 leave 30 to pay.
    const double left = core::round2(d["total"].num() - d["credited"].num() - paid);
    // The reference is passed empty, so the receipt shows "-"; an invoice without a number is
    // called "Invoice".
    return receipt_pdf(d["contact_name"].str(), last->amount, into ? (*into)["name"].str() : "", last->date, "",
                       d["number"].str().empty() ? "Invoice" : d["number"].str(), number, left);
}

}  // namespace pdfs
