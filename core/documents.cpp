/*
 * Keeps contacts and the documents raised with them: invoices, bills and quotations. Invoices and
 * bills become a documents row plus a balanced journal entry, and both are written in one
 * transaction. Numbers come from a prefix and a counter per kind, both held in settings, and are
 * taken inside a write transaction, so a refused document gives its number back. Payments reread a
 * document's paid total, post a cash entry linked to it and write the new total within one scope.
 * The overdue rule exists twice, once as SQL for searches and once in C++ for a single document,
 * and both use the same default terms.
 */
#include "core/documents.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "core/changes.h"
#include "core/chart.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/db.h"
#include "core/document_lines.h"
#include "core/efris.h"
#include "core/error.h"
#include "core/journal.h"
#include "core/numbers.h"
#include "core/text.h"

namespace core {
namespace {

// Totals are stored rounded; a NaN or an infinity would pass every comparison below and reach the file.
double document_total(double amount, double vat) {
    if (!std::isfinite(amount)) throw Error("The amount is not a valid number.");
    if (!std::isfinite(vat)) throw Error("The VAT is not a valid number.");
    double total = round2(amount + vat);
    // Two finite values near the limit of a double can still add up to an infinity, which is why
    // the rounded sum is checked again.
    if (!std::isfinite(total)) throw Error("The amount is not a valid number.");
    return total;
}

// Checked before anything is written, so that a missing contact is named in words rather than as the
// database's foreign-key failure.
void require_contact(std::optional<std::int64_t> contact_id) {
    // A document without a contact is allowed and needs no query; only an id that is given must
    // exist.
    if (contact_id && !q1("SELECT 1 FROM contacts WHERE id = ?", {*contact_id}))
        throw Error("Contact not found.");
}

// The invoice counter as a whole number; anything else counts as 1 so that numbering carries on.
std::int64_t read_counter(const std::string& stored) {
    std::string text = trim(stored);
    // std::from_chars takes no leading plus sign, so one is dropped: " +12 " reads as 12.
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // An empty string, trailing text or a value out of range all give 1: "12a" and
    // "99999999999999999999" both read as 1.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 1;
    return value;
}

std::int64_t insert_document(std::string_view doctype, std::string_view number,
                             std::optional<std::int64_t> contact_id, std::string_view doc_date,
                             std::string_view due_date, double total, double vat, std::string_view memo,
                             std::optional<std::int64_t> journal_id) {
    // Each new document starts Open with nothing paid; credited and ref_doc_id are not set here.
    // The value of ex is what callers use as the document's id.
    return ex(
        "INSERT INTO documents(doctype, number, contact_id, doc_date, due_date, total, vat, paid, status, "
        "memo, journal_id, created_at) VALUES(?, ?, ?, ?, ?, ?, ?, 0, 'Open', ?, ?, ?)",
        {doctype, number, contact_id, doc_date, due_date, total, vat, memo, journal_id, now()});
}

Contact to_contact(const Row& r) {
    Contact c;
    c.id = r["id"].i64();
    c.name = r["name"].str();
    c.kind = r["kind"].str();
    c.phone = r["phone"].str();
    c.email = r["email"].str();
    c.tin = r["tin"].str();
    c.address = r["address"].str();
    c.active = static_cast<int>(r["active"].i64());
    return c;
}

// Reads a contact_name column, so it is used on the joined queries below, which give that name as
// an alias.
Document to_document(const Row& r) {
    Document d;
    d.id = r["id"].i64();
    d.doctype = r["doctype"].str();
    d.number = r["number"].str();
    d.contact_id = r["contact_id"].opt_i64();
    d.doc_date = r["doc_date"].str();
    d.due_date = r["due_date"].str();
    d.total = r["total"].num();
    d.vat = r["vat"].num();
    d.paid = r["paid"].num();
    d.credited = r["credited"].num();
    d.status = r["status"].str();
    d.memo = r["memo"].str();
    d.journal_id = r["journal_id"].opt_i64();
    d.created_at = r["created_at"].str();
    d.ref_doc_id = r["ref_doc_id"].opt_i64();
    d.contact_name = r["contact_name"].str();
    return d;
}

}  // namespace

// Outward names for the helpers above, so that itemised documents go through the same contact
// check, number check and row.
void _require_contact(std::optional<std::int64_t> contact_id) { require_contact(contact_id); }

std::int64_t _insert_document(std::string_view doctype, std::string_view number,
                              std::optional<std::int64_t> contact_id, std::string_view doc_date,
                              std::string_view due_date, double total, double vat, std::string_view memo,
                              std::optional<std::int64_t> journal_id) {
    return insert_document(doctype, number, contact_id, doc_date, due_date, total, vat, memo, journal_id);
}

std::vector<Contact> contacts(const std::optional<std::string>& kind, bool active_only) {
    // "1 = 1" lets every optional condition be appended with AND.
    std::string sql = "SELECT * FROM contacts WHERE 1 = 1";
    Params params;
    if (kind) {
        // A contact of kind Both shows under either kind; with no kind given, every kind is
        // listed.
        sql += " AND (kind = ? OR kind = 'Both')";
        params.emplace_back(*kind);
    }
    if (active_only) sql += " AND active = 1";
    // The id breaks ties between equal names, so the order is the same on every call.
    sql += " ORDER BY name, id";
    std::vector<Contact> out;
    for (const Row& r : q(sql, params)) out.push_back(to_contact(r));
    return out;
}

std::int64_t add_contact(std::string_view name, std::string_view kind, std::string_view phone,
                         std::string_view email, std::string_view tin, std::string_view address) {
    // Only the name is trimmed; the other fields are stored as passed, and a new contact starts
    // active.
    return ex(
        "INSERT INTO contacts(name, kind, phone, email, tin, address, active) VALUES(?, ?, ?, ?, ?, ?, 1)",
        {trim(name), kind, phone, email, tin, address});
}

// Reads the counter and counts it up in one write transaction, so that two programs on the same books
// never take the same number; inside a caller's scope the number goes back when that scope fails.
// A number typed by hand may already hold the counter's next one: that one is passed over.
std::string _take_number(const char* doctype, const char* prefix_key, const char* default_prefix,
                         const char* counter_key, const char* too_high) {
    return tx([&] {
        std::string prefix = get_setting(prefix_key, default_prefix);
        std::int64_t counter = read_counter(get_setting(counter_key, "1"));
        for (;;) {
            // Checked before counter++ so the increment cannot overflow.
            if (counter == std::numeric_limits<std::int64_t>::max()) throw Error(too_high);
            // With prefix "INV-" and counter 7 the first try is "INV-0007"; if that is taken,
            // "INV-0008" is tried. %04lld only pads, so 12345 gives "INV-12345".
            std::string number = strf("%s%04lld", prefix.c_str(), static_cast<long long>(counter++));
            if (!q1("SELECT 1 FROM documents WHERE doctype = ? AND number = ?", {doctype, number})) {
                // The stored counter is already one past the number returned: taking "INV-0008"
                // stores 9.
                set_setting(counter_key, counter);
                return number;
            }
        }
    });
}

namespace {

// The book refuses a second invoice (or quotation) under one number; said in words before it comes to that.
void require_free_number(std::string_view doctype, std::string_view number) {
    // Any number of documents may go without a number.
    if (number.empty()) return;
    if (q1("SELECT 1 FROM documents WHERE doctype = ? AND number = ?", {doctype, number}))
        throw Error(strf("The number %.*s is already used; choose another.", static_cast<int>(number.size()),
                         number.data()));
}

}  // namespace

void _require_free_number(std::string_view doctype, std::string_view number) {
    require_free_number(doctype, number);
}

std::string next_invoice_number() {
    return _take_number("Invoice", "invoice_prefix", "INV-", "next_invoice_no",
                        "The invoice counter cannot go any higher.");
}

std::string next_quote_number() {
    return _take_number("Quote", "quote_prefix", "Q-", "next_quote_no",
                        "The quotation counter cannot go any higher.");
}

std::int64_t create_invoice(std::string_view doc_date, std::optional<std::int64_t> contact_id, double amount,
                            std::int64_t income_account_id, double vat, std::string_view due_date,
                            std::string_view number, std::string_view memo, std::string_view created_by,
                            std::optional<std::int64_t> enterprise_id) {
    require_iso_date(doc_date);
    require_iso_date(due_date, true);
    double total = document_total(amount, vat);
    require_contact(contact_id);
    // The fallback text only describes the journal lines; the document itself keeps the memo as
    // given, empty or not.
    std::string text = memo.empty() ? "Invoice" : std::string(memo);
    // The entry is debit total and credit net plus VAT: amount 100 and VAT 18 post 118 to account
    // 1100, 100 to income and 18 to account 2100.
    std::vector<PostingLine> lines = {{_required_account("1100"), total, 0.0, text},
                                      {income_account_id, 0.0, amount, text,
                                       _line_enterprise(income_account_id, enterprise_id)}};
    // With no VAT the entry has two lines and still balances, since the total then equals the
    // amount.
    if (vat != 0) lines.push_back({_required_account("2100"), 0.0, vat, "VAT"});

    // The entry, the document and its place in the fiscalisation queue commit together.
    return tx([&] {
        // The check runs in the same transaction as the insert, so no other write can take the
        // number in between.
        require_free_number("Invoice", number);
        std::int64_t journal_id = post_journal(doc_date, text, lines, number, "Sale", contact_id, created_by);
        std::int64_t id =
            insert_document("Invoice", number, contact_id, doc_date, due_date, total, vat, memo, journal_id);
        // A failure while queueing is swallowed inside its own savepoint, except TransactionLost,
        // so an invoice is not refused for it.
        _efris_enqueue_with(id);
        return id;
    });
}

std::int64_t create_quote(std::string_view doc_date, std::optional<std::int64_t> contact_id, double amount,
                          double vat, std::string_view number, std::string_view memo,
                          std::string_view valid_until) {
    require_iso_date(doc_date);
    require_iso_date(valid_until, true);
    double total = document_total(amount, vat);
    require_contact(contact_id);
    return tx([&] {
        require_free_number("Quote", number);
        // A quotation posts no journal entry and is not queued for fiscalisation; its valid-until
        // date is kept in the due_date column.
        return insert_document("Quote", number, contact_id, doc_date, valid_until, total, vat, memo, std::nullopt);
    });
}

std::int64_t convert_quote(std::int64_t quote_id, std::int64_t income_account_id, std::string_view created_by,
                           std::string_view invoice_date) {
    const std::string date = invoice_date.empty() ? today() : std::string(invoice_date);
    require_iso_date(date);
    // The number, the invoice and the quotation's new status commit together: a failed conversion
    // leaves the quotation open and the number free.
    return tx([&] {
        auto quote = q1("SELECT * FROM documents WHERE id = ? AND doctype = 'Quote'", {quote_id});
        if (!quote) throw Error("Quote not found");
        // Void is tested first so that a voided quotation gets its own message rather than
        // "already converted".
        if ((*quote)["status"].str() == "Void") throw Error("This quotation is void.");
        if ((*quote)["status"].str() != "Open") throw Error("This quotation was already converted.");
        const Row& qt = *quote;
        double vat = qt["vat"].num();
        // The net is read back from the stored figures: total 118 and VAT 18 give 100.
        double net = round2(qt["total"].num() - vat);
        // The number is taken inside this scope; the new invoice's own scope then runs within it.
        std::string number = next_invoice_number();
        std::vector<DocumentLine> lines = document_lines(quote_id);
        // An itemised quotation becomes an invoice of the same lines, and its goods leave stock now; a line
        // that named no account goes to the income account chosen for the conversion.
        for (DocumentLine& l : lines) {
            l.id = 0;
            l.cost = 0;
            if (!l.account_id) l.account_id = income_account_id;
        }
        // No due date is passed, so the invoice falls due after the default terms, and no
        // enterprise goes with the income line.
        std::int64_t invoice_id =
            lines.empty() ? create_invoice(date, qt["contact_id"].opt_i64(), net, income_account_id, vat, "",
                                           number, qt["memo"].str(), created_by)
                          : create_itemised_invoice(date, qt["contact_id"].opt_i64(), std::move(lines), "", number,
                                                    qt["memo"].str(), created_by);
        // Marked only after the invoice exists; a second call then stops at the status check
        // above.
        ex("UPDATE documents SET status = 'Converted' WHERE id = ?", {quote_id});
        return invoice_id;
    });
}

std::int64_t create_bill(std::string_view doc_date, std::optional<std::int64_t> contact_id, double amount,
                         std::int64_t expense_account_id, double vat, std::string_view due_date,
                         std::string_view number, std::string_view memo, std::string_view created_by,
                         std::optional<std::int64_t> enterprise_id) {
    require_iso_date(doc_date);
    require_iso_date(due_date, true);
    double total = document_total(amount, vat);
    require_contact(contact_id);
    std::string text = memo.empty() ? "Bill" : std::string(memo);
    // Debit expense and VAT, credit account 2000 with the total: amount 100 and VAT 18 post 100
    // and 18 against 118.
    std::vector<PostingLine> lines = {
        {expense_account_id, amount, 0.0, text, _line_enterprise(expense_account_id, enterprise_id)}};
    // Input VAT goes to the same account as output VAT, which then holds the net position.
    if (vat != 0) lines.push_back({_required_account("2100"), vat, 0.0, "VAT"});
    lines.push_back({_required_account("2000"), 0.0, total, text});

    // Bills get no free-number check and are not queued for fiscalisation.
    return tx([&] {
        std::int64_t journal_id = post_journal(doc_date, text, lines, number, "Bill", contact_id, created_by);
        return insert_document("Bill", number, contact_id, doc_date, due_date, total, vat, memo, journal_id);
    });
}

double pay_document(std::int64_t doc_id, double amount, std::int64_t cash_account_id,
                    std::string_view pay_date, std::string_view created_by) {
    // Checked before the scope opens; a NaN would fail every comparison below and reach the paid
    // total.
    if (!std::isfinite(amount)) throw Error("The payment amount is not a valid number.");
    // Read inside the scope that writes, so that the paid total cannot change in between; the cash entry
    // and the document's paid total stand or fall together.
    return tx([&] {
        auto found = q1("SELECT * FROM documents WHERE id = ?", {doc_id});
        if (!found) throw Error("Document not found.");
        const Row& doc = *found;
        std::string doctype = doc["doctype"].str();
        bool invoice = doctype == "Invoice";
        if (!invoice && doctype != "Bill") throw Error("Payments apply to invoices and bills only.");
        if (doc["status"].str() == "Void") throw Error("This document is void; it takes no payments.");

        double total = doc["total"].num();
        double paid = doc["paid"].num();
        double credited = doc["credited"].num();
        // What is owed subtracts credits too: total 118, paid 50 and credited 18 leave 50.
        double owed = round2(total - paid - credited);
        // Half a cent of slack: with 18 owed, 18.004 is accepted and 18.01 refused.
        if (amount > owed + 0.005)
            throw Error(
                strf("Payment (%s) exceeds the balance owed (%s).", money(amount).c_str(), money(owed).c_str()));

        // The same control account the document was posted to, so the payment clears what the
        // document raised.
        std::int64_t control = _required_account(invoice ? "1100" : "2000");
        std::string number = doc["number"].str();
        // "Payment for INV-0007", or "Payment for Invoice" when the document has no number.
        std::string memo = "Payment for " + (number.empty() ? doctype : number);
        std::vector<PostingLine> lines =
            invoice ? std::vector<PostingLine>{{cash_account_id, amount, 0.0, "Payment received"},
                                               {control, 0.0, amount, "Payment received"}}
                    : std::vector<PostingLine>{{control, amount, 0.0, "Bill payment"},
                                               {cash_account_id, 0.0, amount, "Bill payment"}};

        std::int64_t journal_id =
            post_journal(pay_date, memo, lines, "", "Payment", doc["contact_id"].opt_i64(), created_by);
        // The link by which the payment is found again to reverse it.
        ex("UPDATE journal SET document_id = ? WHERE id = ?", {doc_id, journal_id});
        double new_paid = round2(paid + amount);
        // Total 118, credited 18, paying 100 on nothing paid gives 118 and "Paid"; paying 50 gives
        // "Part". A paid document never goes back to "Open" here.
        std::string status = new_paid + credited >= total - 0.005 ? "Paid" : "Part";
        ex("UPDATE documents SET paid = ?, status = ? WHERE id = ?", {new_paid, status, doc_id});
        return new_paid;
    });
}

namespace {

// IS DISTINCT FROM keeps rows whose status is NULL, which a plain <> would drop. The LEFT JOIN
// keeps documents without a contact, with an empty name.
std::vector<Document> documents_of(std::string_view doctype, bool with_void) {
    std::vector<Document> out;
    for (const Row& r :
         q(std::string("SELECT d.*, COALESCE(c.name, '') AS contact_name FROM documents d "
                       "LEFT JOIN contacts c ON c.id = d.contact_id WHERE d.doctype = ?") +
               (with_void ? "" : " AND d.status IS DISTINCT FROM 'Void'") + " ORDER BY d.doc_date DESC, d.id DESC",
           {doctype}))
        out.push_back(to_document(r));
    return out;
}

}  // namespace

std::vector<Document> open_documents(std::string_view doctype) {
    return documents_of(doctype, false);
}

std::vector<Document> listed_documents(std::string_view doctype) {
    return documents_of(doctype, true);
}

namespace {

// The due date of a document, in SQL: its own, or its date plus the default terms. A server has no date()
// of SQLite's; it reads the ISO text as a date and writes the sum back as ISO text.
const char* due_sql() {
    return on_server() ? "COALESCE(NULLIF(d.due_date, ''), "
                         "to_char(to_date(d.doc_date, 'YYYY-MM-DD') + 30, 'YYYY-MM-DD'))"
                       : "COALESCE(NULLIF(d.due_date, ''), date(d.doc_date, '+30 days'))";
}
// COALESCE reads a missing figure as 0; this is the same formula as the one is_overdue uses.
constexpr const char* OWED_SQL = "round(COALESCE(d.total, 0) - COALESCE(d.paid, 0) - COALESCE(d.credited, 0), 2)";
static_assert(DEFAULT_TERMS_DAYS == 30, "due_sql spells the terms out");

std::string due_of(const Document& d) {
    if (!d.due_date.empty()) return d.due_date;
    // A document date that does not parse makes the document date itself the due date.
    const auto day = parse_iso_date(d.doc_date);
    return day ? iso_date(*day + DEFAULT_TERMS_DAYS) : d.doc_date;
}

}  // namespace

bool is_overdue(const Document& d, std::string_view today) {
    // Only documents still taking payments can be overdue; Paid, Void and Converted never are.
    if (d.status != "Open" && d.status != "Part") return false;
    // Half a cent of slack, as in payments: a remainder of 0.004 counts as settled.
    if (round2(d.total - d.paid - d.credited) <= 0.005) return false;
    // ISO dates compare as text in date order; a document due today is not yet overdue.
    return due_of(d) < today;
}

std::vector<Document> find_documents(std::string_view doctype, const DocumentFilter& filter,
                                     std::string_view today) {
    require_period(filter.from, filter.to);
    std::string sql =
        "SELECT d.*, COALESCE(c.name, '') AS contact_name FROM documents d "
        "LEFT JOIN contacts c ON c.id = d.contact_id WHERE d.doctype = ?";
    Params params{std::string(doctype)};
    const std::string& status = filter.status;
    if (status == "Open") {
        // "Open" here includes part-paid documents.
        sql += " AND d.status IN ('Open', 'Part')";
    } else if (status == "Overdue") {
        // The same three conditions as is_overdue, so a search and a single document agree.
        sql += std::string(" AND d.status IN ('Open', 'Part') AND ") + OWED_SQL + " > 0.005 AND " + due_sql() +
               " < ?";
        params.emplace_back(today.empty() ? core::today() : std::string(today));
    } else if (status == "Part" || status == "Paid" || status == "Void") {
        sql += " AND d.status = ?";
        params.emplace_back(status);
    } else if (!status.empty()) {
        throw Error("Unknown status: " + status);
    }
    if (filter.contact_id) {
        sql += " AND d.contact_id = ?";
        params.emplace_back(*filter.contact_id);
    }
    if (!filter.from.empty()) {
        sql += " AND d.doc_date >= ?";
        params.emplace_back(filter.from);
    }
    if (!filter.to.empty()) {
        sql += " AND d.doc_date <= ?";
        params.emplace_back(filter.to);
    }
    const std::string text = trim(filter.text);
    if (!text.empty()) {
        // instr() takes the text as it is: "%", "_" and quotes mean themselves.
        sql += " AND (instr(lower(COALESCE(d.number, '')), lower(?)) > 0 OR "
               "instr(lower(COALESCE(d.memo, '')), lower(?)) > 0";
        params.emplace_back(text);
        params.emplace_back(text);
        // A text such as "118" also matches totals within half a cent of 118, besides numbers and
        // memos containing it.
        if (const auto amount = parse_amount(text)) {
            sql += " OR abs(d.total - ?) < 0.005";
            params.emplace_back(*amount);
        }
        sql += ")";
    }
    sql += " ORDER BY d.doc_date DESC, d.id DESC";
    std::vector<Document> out;
    for (const Row& r : q(sql, params)) out.push_back(to_document(r));
    return out;
}

void update_contact(const Contact& contact, const SignedInUser& user) {
    require_corrector(user, "A Viewer cannot change contacts.");
    std::string name = trim(contact.name);
    if (name.empty()) throw Error("Enter a name.");
    if (contact.kind != "Customer" && contact.kind != "Supplier" && contact.kind != "Both")
        throw Error("Choose Customer, Supplier or Both.");
    // Any non-zero value counts as active; the stored and compared value is always 0 or 1.
    const int active = contact.active ? 1 : 0;

    tx([&] {
        auto old = q1("SELECT * FROM contacts WHERE id = ?", {contact.id});
        if (!old) throw Error("Contact not found.");
        ChangeList changes;
        changes.add("name", (*old)["name"].str(), name);
        changes.add("kind", (*old)["kind"].str(), contact.kind);
        changes.add("phone", (*old)["phone"].str(), contact.phone);
        changes.add("email", (*old)["email"].str(), contact.email);
        changes.add("TIN", (*old)["tin"].str(), contact.tin);
        changes.add("address", (*old)["address"].str(), contact.address);
        // Compared as text, as every other field is, so 1 against 1 is no change.
        changes.add("active", std::to_string((*old)["active"].i64()), std::to_string(active));
        // With nothing changed, neither the row nor the audit log is written.
        if (changes.empty()) return;
        ex("UPDATE contacts SET name = ?, kind = ?, phone = ?, email = ?, tin = ?, address = ?, active = ? "
           "WHERE id = ?",
           {name, contact.kind, contact.phone, contact.email, contact.tin, contact.address, active,
            contact.id});
        // Logged inside the same transaction, so the change and its audit entry commit together.
        log_audit(user.username, "Changed contact",
                  changes.text(strf("Contact %lld", static_cast<long long>(contact.id))));
    });
}

}  // namespace core
