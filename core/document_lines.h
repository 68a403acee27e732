#pragma once
// The lines of an invoice, bill or quotation: what was sold or bought, item by item or account by account,
// each with its VAT rate. The document keeps its total and VAT as every report, the ageing and the VAT
// return read them; the lines say what the document is made of. A document without lines is a one-amount
// document, as it always was.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/users.h"

namespace core {

// The VAT rates a line can carry, in one place. The standard rate is the book's VAT rate (18 %).
inline constexpr const char* VAT_STANDARD = "Standard";
inline constexpr const char* VAT_ZERO = "Zero";
inline constexpr const char* VAT_EXEMPT = "Exempt";
struct VatRateKind {
    const char* code;
    const char* efris_category;  // the fiscal system's tax category of a line at that rate
};
inline constexpr VatRateKind VAT_RATE_KINDS[] = {{VAT_STANDARD, "01"}, {VAT_ZERO, "02"}, {VAT_EXEMPT, "03"}};
// The rate as a fraction: the book's VAT rate for Standard, 0 for Zero and Exempt; Error("Choose a VAT
// rate.") for anything else.
double line_vat_rate(std::string_view code);
// As a chooser and a printed document show it: "18 %", "Zero rated", "Exempt".
std::string vat_rate_label(std::string_view code);

struct DocumentLine {
    std::int64_t id = 0;                      // 0 until stored
    std::optional<std::int64_t> item_id;      // a stock item, or
    std::optional<std::int64_t> account_id;   // an account: income on an invoice or quotation, expense on a bill.
                                              // An item line may name one too; without one a sale goes to Sales
                                              // Revenue (4000) and a bought item to Inventory (1200) when stock
                                              // value is kept in the books, else Produce Purchases (5020).
    std::string description;                  // the item's or account's name when left empty
    double qty = 1, unit_price = 0;           // the unit price is before VAT
    std::string vat_code = VAT_STANDARD;
    double net = 0, vat = 0;                  // worked out: qty × price and net × rate, each to the cent
    double cost = 0;                          // stored lines: what the stock the line moved was worth
    std::optional<std::int64_t> enterprise_id = {};  // the enterprise the line's income or cost belongs to
};
struct LineTotals {
    double net = 0, vat = 0, total = 0;
};

// Works out each line's net and VAT, each rounded to the cent, and their sums; the total is net + VAT.
// Refuses no lines ("Enter at least one line."), a line without an item or account ("Choose an item or an
// account on line %d."), a quantity not above 0 ("Enter a quantity on line %d."), a unit price below 0 or
// not a number ("Enter a unit price on line %d.") and an unknown rate.
LineTotals work_out_lines(std::vector<DocumentLine>& lines);

// As create_invoice, create_bill and create_quote, from lines: the document's total and VAT are the lines'
// sums; the entry credits (a bill: debits) each line's account with its net and VAT Payable with the VAT.
// An invoice's item lines leave stock at its average cost and a bill's come in at the line's unit price,
// in the same commit as the document (refused beyond stock with the stock screen's "Only %s %s in stock.",
// storing nothing). A quotation moves nothing until it is converted; converting it carries its lines.
std::int64_t create_itemised_invoice(std::string_view doc_date, std::optional<std::int64_t> contact_id,
                                     std::vector<DocumentLine> lines, std::string_view due_date = "",
                                     std::string_view number = "", std::string_view memo = "",
                                     std::string_view created_by = "");
std::int64_t create_itemised_bill(std::string_view doc_date, std::optional<std::int64_t> contact_id,
                                  std::vector<DocumentLine> lines, std::string_view due_date = "",
                                  std::string_view number = "", std::string_view memo = "",
                                  std::string_view created_by = "");
std::int64_t create_itemised_quote(std::string_view doc_date, std::optional<std::int64_t> contact_id,
                                   std::vector<DocumentLine> lines, std::string_view number = "",
                                   std::string_view memo = "", std::string_view valid_until = "");

// The document's lines in their order, with the names filled in; empty for a one-amount document.
std::vector<DocumentLine> document_lines(std::int64_t doc_id);

// Voiding an itemised invoice or bill, inside the void's transaction: an invoice's goods come back at the
// cost they left at, a bill's leave again (refused beyond stock as a sale is). Nothing for other documents.
void _undo_document_stock(std::int64_t doc_id, std::string_view created_by);

// Goods a customer sent back: how much of one of the invoice's lines.
struct ReturnedLine {
    std::int64_t line_id = 0;
    double qty = 0;
};
// A credit note for returned goods: its net and VAT are the returned share of each line (to the cent), and
// the goods come back into stock at the cost they left at, in the same commit. Refused as create_credit_note
// refuses, and for more than the line sold less what earlier returns brought back.
std::int64_t create_return_credit_note(std::int64_t invoice_id, std::string_view doc_date,
                                       const std::vector<ReturnedLine>& returned, std::string_view reason,
                                       const SignedInUser& user);

}  // namespace core
