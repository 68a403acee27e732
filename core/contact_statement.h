#pragma once
// A statement of account for one customer or supplier: what was charged and paid over a period, the
// balance brought forward and carried, and how old the unpaid part is.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// One line of a statement: a document, a payment, a note or a refund, in the contact's own terms.
// `charge` raises what is owed (an invoice, a bill, a refund of credit), `payment` lowers it (a payment,
// a credit or debit note); `balance` is the running balance after the line.
struct StatementEntry {
    std::int64_t journal_id = 0;
    std::string date, reference, description, source;
    double charge = 0, payment = 0, balance = 0;
};

// What is still owed at the end of the period by how long it is past its due date (a document without
// one is due on its date): not yet due, 1-30, 31-60, 61-90 and more than 90 days.
struct StatementAgeing {
    double current = 0, d1_30 = 0, d31_60 = 0, d61_90 = 0, d90p = 0;
};

struct ContactStatement {
    std::int64_t contact_id = 0;
    std::string contact_name, contact_kind;
    std::string side;  // "Customer" (what they owe us, Accounts Receivable) or "Supplier" (Payable)
    std::string date_from, date_to;
    double opening = 0, closing = 0, total_charges = 0, total_payments = 0;
    std::vector<StatementEntry> lines;  // oldest first
    StatementAgeing ageing;             // its five parts add up to `closing`
};

// The statement of a contact over a period (inclusive ISO dates; an empty date_from starts at the first
// entry, an empty date_to is today). It is read from the entries that moved the contact's share of the
// control account: invoices (bills), payments, credit (debit) notes and refunds; voided ones are left
// out, so the closing balance is the contact's share of Accounts Receivable (Payable) at date_to.
// `side` picks the ledger for a contact of kind "Both" ("Customer" or "Supplier"); empty follows the
// kind, a "Both" contact being read as a customer. The ageing holds what each document still owes at
// date_to (a payment or note settles its own document; credit that names none, the oldest due), so it
// always adds up to the closing balance; a balance in the contact's favour counts as current. Refused for an unknown contact and a period that is not ISO dates.
ContactStatement contact_statement(std::int64_t contact_id, std::string_view date_from, std::string_view date_to,
                                   std::string_view side = "");

}  // namespace core
