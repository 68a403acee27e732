#pragma once
// Customers and suppliers, and the documents raised with them: invoices, bills and quotations,
// with their numbering and payments.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/users.h"

namespace core {

struct Contact {
    std::int64_t id = 0;
    std::string name, kind, phone, email, tin, address;
    int active = 1;
};

// A document with its contact's name (empty when it has none or the contact is gone).
struct Document {
    std::int64_t id = 0;
    std::string doctype, number;
    std::optional<std::int64_t> contact_id;
    std::string doc_date, due_date;
    double total = 0, vat = 0, paid = 0;
    double credited = 0;  // taken off by credit (debit) notes; what is owed is total - paid - credited
    std::string status, memo;
    std::optional<std::int64_t> journal_id;
    std::string created_at;
    std::optional<std::int64_t> ref_doc_id;  // a credit or debit note's invoice or bill
    std::string contact_name;
};

// Contacts by name (byte order); only that kind and "Both" when a kind is given.
std::vector<Contact> contacts(const std::optional<std::string>& kind = std::nullopt, bool active_only = true);
std::int64_t add_contact(std::string_view name, std::string_view kind = "Customer", std::string_view phone = "",
                         std::string_view email = "", std::string_view tin = "", std::string_view address = "");

// Takes the next invoice number ("INV-0007") and counts the counter up, in one write transaction (the
// caller's scope when one is open: take it in the invoice's own scope, so a refused invoice gives it back).
std::string next_invoice_number();
// The counter behind those two, for any numbered kind of document: the prefix and counter settings, with
// the message for a counter that cannot go higher.
std::string _take_number(const char* doctype, const char* prefix_key, const char* default_prefix,
                         const char* counter_key, const char* too_high);
// The pieces every kind of document is made with, for the itemised ones: the contact named in words when it
// is missing, a number already used refused in words, and the document's row (status "Open", nothing paid).
void _require_contact(std::optional<std::int64_t> contact_id);
void _require_free_number(std::string_view doctype, std::string_view number);
std::int64_t _insert_document(std::string_view doctype, std::string_view number,
                              std::optional<std::int64_t> contact_id, std::string_view doc_date,
                              std::string_view due_date, double total, double vat, std::string_view memo,
                              std::optional<std::int64_t> journal_id);
// The same for quotations, from their own counter (`quote_prefix`, default "Q-"; `next_quote_no`): "Q-0001".
std::string next_quote_number();

// An invoice's or bill's income or expense line carries the enterprise when one is given.
// An invoice or quotation whose number is already in the books is refused ("The number INV-0007 is
// already used; choose another."); an empty number is no number.
std::int64_t create_invoice(std::string_view doc_date, std::optional<std::int64_t> contact_id, double amount,
                            std::int64_t income_account_id, double vat = 0, std::string_view due_date = "",
                            std::string_view number = "", std::string_view memo = "",
                            std::string_view created_by = "",
                            std::optional<std::int64_t> enterprise_id = std::nullopt);
std::int64_t create_quote(std::string_view doc_date, std::optional<std::int64_t> contact_id, double amount,
                          double vat = 0, std::string_view number = "", std::string_view memo = "",
                          std::string_view valid_until = "");
// The invoice is dated `invoice_date` (an ISO date; empty for today): the sale may have been made on an
// earlier day than the conversion.
std::int64_t convert_quote(std::int64_t quote_id, std::int64_t income_account_id,
                           std::string_view created_by = "", std::string_view invoice_date = "");
std::int64_t create_bill(std::string_view doc_date, std::optional<std::int64_t> contact_id, double amount,
                         std::int64_t expense_account_id, double vat = 0, std::string_view due_date = "",
                         std::string_view number = "", std::string_view memo = "", std::string_view created_by = "",
                         std::optional<std::int64_t> enterprise_id = std::nullopt);
// Records a payment on an invoice or bill; returns the new paid total.
double pay_document(std::int64_t doc_id, double amount, std::int64_t cash_account_id, std::string_view pay_date,
                    std::string_view created_by = "");
// Every document of the type but the voided ones, newest document date first.
std::vector<Document> open_documents(std::string_view doctype);
// Every document of the type, the voided ones too (status "Void"), as the lists on screen show them.
std::vector<Document> listed_documents(std::string_view doctype);

// What a list of documents is narrowed to; an empty field narrows nothing.
struct DocumentFilter {
    // "Open" (something still owed: nothing or part paid), "Overdue", "Part", "Paid" or "Void".
    std::string status = {};
    std::optional<std::int64_t> contact_id = {};
    std::string from = {}, to = {};  // document dates, both ends included
    // Found in the number or the memo as typed (no character is a wildcard, case aside), or, when it
    // reads as an amount, a total of that amount.
    std::string text = {};
};
// A document without a due date falls due this many days after its date (the ageing's current bucket).
inline constexpr int DEFAULT_TERMS_DAYS = 30;
// The listed documents of the type that pass the filter, newest document date first; `today` (the
// clock's when empty) decides what is overdue.
std::vector<Document> find_documents(std::string_view doctype, const DocumentFilter& filter,
                                     std::string_view today = "");
// Something is still owed and the due date has passed.
bool is_overdue(const Document& d, std::string_view today);

// Changes every field of the contact and whether it is active, with the old and new values in the audit
// log; an inactive contact leaves the choosers and keeps its documents. Refused for a Viewer, without a
// name and for a kind other than Customer, Supplier or Both. A change that changes nothing writes nothing.
void update_contact(const Contact& contact, const SignedInUser& user);

}  // namespace core
