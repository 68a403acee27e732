#pragma once
// Credit notes against invoices and debit notes against bills: a return or a price correction is
// entered as the reverse of (part of) the document, never by changing it. What a note does not take off
// its document stays as a credit of the contact, used on a later document or paid back.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/users.h"

namespace core {

// Raises a credit note of `net` plus `vat` against an invoice, posts the reverse of that much of the sale
// and takes what it can off what the invoice still owes; the rest is the customer's credit. Numbered from
// the "credit_note_prefix" setting ("CN-"), queued for EFRIS as a credit note. Refused for a Viewer,
// without a reason, for amounts that are not positive, against a void invoice or a quotation, and for more
// than is left of the invoice after earlier notes. Returns the note's id.
std::int64_t create_credit_note(std::int64_t invoice_id, std::string_view doc_date, double net, double vat,
                                std::string_view reason, const SignedInUser& user);
// The same for a bill: the supplier's debit note, numbered from "debit_note_prefix" ("DN-").
std::int64_t create_debit_note(std::int64_t bill_id, std::string_view doc_date, double net, double vat,
                               std::string_view reason, const SignedInUser& user);

// A net to reverse on an account, with the enterprise the reversed line carried.
struct NoteNet {
    std::int64_t account_id = 0;
    double net = 0;
    std::optional<std::int64_t> enterprise_id = {};
};
// The same as create_credit_note, with the net reversed on each account as given (a return of goods from an
// itemised invoice); with_note runs in the note's transaction once the note is stored, before it is queued
// for EFRIS.
std::int64_t _create_split_credit_note(std::int64_t invoice_id, std::string_view doc_date,
                                      const std::vector<NoteNet>& nets, double vat,
                                      std::string_view reason, const SignedInUser& user,
                                      const std::function<void(std::int64_t)>& with_note);

// What the contact's notes of that kind ("CreditNote" or "DebitNote") that are not void still hold.
double credit_left(std::int64_t contact_id, std::string_view doctype = "CreditNote");

// Uses a note's credit on a later invoice (for a debit note: bill) of the same contact. Posts nothing:
// both sides are in the same control account.
void apply_credit(std::int64_t note_id, std::int64_t doc_id, double amount, const SignedInUser& user);

// Pays a note's credit back in money: to the customer for a credit note, from the supplier for a debit
// note. Returns the refund's entry.
std::int64_t refund_credit(std::int64_t note_id, double amount, std::int64_t cash_account_id,
                           std::string_view date, const SignedInUser& user);

// The status words of a document from its amounts: "Paid" when nothing is left, "Part" when some is
// taken, else "Open".
const char* _settled_status(double total, double taken);

}  // namespace core
