/*
 * Handles corrections by voiding instead of deleting. void_entry voids a manual journal entry,
 * void_document voids an invoice, a bill or an open quotation, reverse_payment voids a payment
 * entry and recomputes its document's paid total and status, update_quote rewrites an open
 * quotation, and document_payments lists a document's payments. Each changing call checks the
 * user's role (and, except update_quote, a trimmed reason) before its transaction, then does its
 * reads, checks, writes and audit line inside one tx, so a refusal thrown midway leaves nothing
 * written. payment_document and owner_refusal tie an entry to what owns it, including older
 * payments that name their document only by the memo "Payment for <number>". void_with_reason is
 * the shared step that marks an entry void and records who, when and why.
 */
#include "core/corrections.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/dates.h"
#include "core/db.h"
#include "core/document_lines.h"
#include "core/error.h"
#include "core/journal.h"
#include "core/numbers.h"
#include "core/text.h"

namespace core {
namespace {

// A document's name as its owner reads it: "invoice INV-0007", or "an invoice" when it has no number.
std::string document_name(const std::string& doctype, const std::string& number) {
    // Every doctype other than the three named here falls through to "bill".
    std::string kind = doctype == "Invoice"      ? "invoice"
                       : doctype == "CreditNote" ? "credit note"
                       : doctype == "DebitNote"  ? "debit note"
                                                 : "bill";
    if (!number.empty()) return kind + " " + number;
    // Only "invoice" takes "an"; every other kind starts with a consonant sound, giving "a credit
    // note" or "a bill".
    return (doctype == "Invoice" ? "an " : "a ") + kind;
}

// The same name at the start of a sentence: "Invoice INV-0007", or "This invoice" without a number.
std::string document_title(const std::string& doctype, const std::string& number) {
    bool invoice = doctype == "Invoice", bill = doctype == "Bill";
    // Any doctype other than Invoice and Bill is titled as a quotation, so ("Quote", "Q-12") gives
    // "Quotation Q-12".
    if (!number.empty()) return (invoice ? "Invoice " : bill ? "Bill " : "Quotation ") + number;
    return invoice ? "This invoice" : bill ? "This bill" : "This quotation";
}

// "INV-0007" of the memo "Payment for INV-0007" that a payment writes, or empty.
std::string payment_memo_number(const std::string& memo) {
    const std::string prefix = "Payment for ";
    // rfind from position 0 can only match at the start, so this is a starts-with test. "Payment
    // for INV-0007" gives "INV-0007", "Refund for X" gives "", and a bare "Payment for " also
    // gives "", which counts as no number.
    return memo.rfind(prefix, 0) == 0 ? memo.substr(prefix.size()) : "";
}

// The invoice or bill a payment entry is for: named by the entry, or for payments from before the entry
// named it, by its memo and contact (an invoice's payment moves Accounts Receivable, a bill's Payable).
std::optional<Row> payment_document(const Row& entry) {
    // A payment entry that carries document_id is linked by it, and its memo is not consulted.
    if (!entry["document_id"].is_null())
        return q1("SELECT * FROM documents WHERE id = ?", {entry["document_id"]});
    std::string number = payment_memo_number(entry["memo"].str());
    // There is no link and no "Payment for" memo, so the payment's document cannot be found.
    if (number.empty()) return std::nullopt;
    // Any line of the entry on account 1100 marks a receivable payment, and the document is then
    // sought among invoices. Otherwise it is sought among bills.
    bool receivable = q1("SELECT 1 FROM journal_lines l JOIN accounts a ON a.id = l.account_id "
                         "WHERE l.journal_id = ? AND a.code = '1100'",
                         {entry["id"]})
                          .has_value();
    // IS NOT DISTINCT FROM lets a NULL contact match a NULL contact. ORDER BY id LIMIT 1 takes the
    // oldest document when one number repeats for the same kind and contact.
    return q1(
        "SELECT * FROM documents WHERE number = ? AND doctype = ? AND contact_id IS NOT DISTINCT FROM ? "
        "ORDER BY id LIMIT 1",
        {number, receivable ? "Invoice" : "Bill", entry["contact_id"]});
}

// Only Admin and Accountant may correct; any other role gets the caller's refusal text.
void require_corrector(const SignedInUser& user, const char* refusal) {
    if (user.role != "Admin" && user.role != "Accountant") throw Error(refusal);
}

// A reason made only of whitespace counts as none. The trimmed text is what gets stored and
// logged.
std::string required_reason(std::string_view reason, const char* refusal) {
    std::string why = trim(reason);
    if (why.empty()) throw Error(refusal);
    return why;
}

// Keeps who voided the entry, when and why beside its void mark.
void void_with_reason(std::int64_t journal_id, const std::string& why, const SignedInUser& user) {
    // Every caller runs this inside tx, so the void mark and the who, when and why columns commit
    // together or not at all.
    void_journal(journal_id);
    ex("UPDATE journal SET void_reason = ?, voided_by = ?, voided_at = ? WHERE id = ?",
       {why, user.username, now(), journal_id});
}

// Why the entry cannot be voided on its own, or nothing when it is a manual entry. Each owner keeps
// figures of its own beside the entry (what was paid, the accumulated depreciation, the payslips), which
// a bare void would leave behind.
std::optional<std::string> owner_refusal(std::int64_t journal_id, const Row& entry) {
    // Owners are tried in a fixed order: a document holding this journal_id, then a payroll run,
    // then the entry's source. The first match decides the message.
    if (auto doc = q1("SELECT doctype, number FROM documents WHERE journal_id = ? LIMIT 1", {journal_id})) {
        std::string doctype = (*doc)["doctype"].str();
        std::string name = document_name(doctype, (*doc)["number"].str());
        if (doctype == "Invoice") return "This entry belongs to " + name + "; void or credit the invoice.";
        if (doctype == "CreditNote" || doctype == "DebitNote")
            return "This entry belongs to " + name + "; a note is not voided, raise a new document instead.";
        // Any document kind other than Invoice and the two notes is phrased as a bill here.
        return "This entry belongs to " + name + "; void the bill or enter a debit note.";
    }
    if (auto run = q1("SELECT period, employee_name FROM payroll WHERE journal_id = ? LIMIT 1", {journal_id}))
        return "This entry belongs to the payroll run of " + (*run)["period"].str() + " (" +
               (*run)["employee_name"].str() + "); correct it through payroll.";

    std::string source = entry["source"].str();
    std::string memo = entry["memo"].str();
    // If the payment's document is not found, the name falls back to the memo's number, then to "a
    // document".
    if (source == "Payment") {
        auto doc = payment_document(entry);
        std::string paid_for = payment_memo_number(memo);
        std::string name = doc ? document_name((*doc)["doctype"].str(), (*doc)["number"].str())
                               : (paid_for.empty() ? std::string("a document") : paid_for);
        return "This entry belongs to a payment on " + name + "; reverse the payment there.";
    }
    if (source == "Refund") {
        // A refund's note is found by the entry's document_id; when the id is NULL no row matches
        // and the message says "a note".
        auto note = q1("SELECT doctype, number FROM documents WHERE id = ?", {entry["document_id"]});
        std::string name = note ? document_name((*note)["doctype"].str(), (*note)["number"].str()) : "a note";
        return "This entry belongs to a refund of " + name + "; it is not voided on its own.";
    }
    if (source == "Depreciation")
        return "This entry belongs to a depreciation run (" + memo + "); correct it through the fixed assets.";
    if (source == "Commission")
        return "This entry belongs to a commission (" + memo + "); correct it through payroll.";
    if (source == "Disposal")
        return "This entry belongs to an asset disposal (" + memo + "); it stands with the disposal and is not "
               "voided on its own.";
    if (source == "Stock")
        return "This entry belongs to a stock movement; correct it through stock.";
    // No owner was found, so the entry counts as manual and may be voided.
    return std::nullopt;
}

}  // namespace

void void_entry(std::int64_t journal_id, std::string_view reason, const SignedInUser& user) {
    // These are the same checks as require_corrector and required_reason, done before the
    // transaction so a refusal touches nothing.
    if (user.role != "Admin" && user.role != "Accountant") throw Error("A Viewer cannot void entries.");
    std::string why = trim(reason);
    if (why.empty()) throw Error("Give the reason for voiding this entry.");

    // The mark, the reason and the audit line commit together: a void is never without its reason.
    tx([&] {
        auto entry = q1("SELECT * FROM journal WHERE id = ?", {journal_id});
        if (!entry) throw Error("Entry not found.");
        // voided is an integer flag, and any non-zero value counts as void.
        if ((*entry)["voided"].i64() != 0) throw Error("This entry is already void.");
        // The owner check runs before anything is written, and its message is thrown unchanged.
        if (auto refusal = owner_refusal(journal_id, *entry)) throw Error(*refusal);

        void_with_reason(journal_id, why, user);
        // The %lld format needs the cast from int64_t. The detail reads like "Entry 42 (<date>,
        // Rent): wrong account".
        log_audit(user.username, "Voided entry",
                  strf("Entry %lld (%s, %s): %s", static_cast<long long>(journal_id),
                       (*entry)["entry_date"].str().c_str(), (*entry)["memo"].str().c_str(), why.c_str()));
    });
}

void void_document(std::int64_t doc_id, std::string_view reason, const SignedInUser& user) {
    require_corrector(user, "A Viewer cannot void documents.");
    std::string why = required_reason(reason, "Give the reason for voiding this document.");

    // The document's status, its entry's void mark and reason, its EFRIS row and the audit line commit
    // together.
    tx([&] {
        auto found = q1("SELECT * FROM documents WHERE id = ?", {doc_id});
        if (!found) throw Error("Document not found.");
        const Row& doc = *found;
        std::string doctype = doc["doctype"].str();
        std::string title = document_title(doctype, doc["number"].str());
        std::string status = doc["status"].str();
        if (status == "Void") throw Error(title + " is already void.");

        // A quotation has no journal entry. Only an Open one may be voided, and any other status
        // is reported as converted.
        if (doctype == "Quote") {
            if (status != "Open")
                throw Error(title + " was converted to an invoice; void the invoice instead.");
        } else if (doctype == "Invoice" || doctype == "Bill") {
            bool invoice = doctype == "Invoice";
            // Amounts within half a cent of zero count as zero, so rounding residue does not block
            // a void.
            if (doc["paid"].num() > 0.005) throw Error(title + " has payments; reverse them first.");
            // A note blocks the void through the credited total or through any row referencing
            // this document whose status is not Void. IS DISTINCT FROM also counts a NULL status
            // as not Void.
            if (doc["credited"].num() > 0.005 ||
                q1("SELECT 1 FROM documents WHERE ref_doc_id = ? AND status IS DISTINCT FROM 'Void'", {doc_id}))
                throw Error(title +
                            (invoice ? " has a credit note against it." : " has a debit note against it."));
            // A queue row that is Submitted or Fiscalised, or that holds any fiscal number, means
            // the invoice has reached the tax authority.
            if (invoice && q1("SELECT 1 FROM efris_queue WHERE doc_id = ? AND (status IN ('Submitted', "
                              "'Fiscalised') OR COALESCE(fiscal_no, '') != '')",
                              {doc_id}))
                throw Error(title + " is fiscalised with EFRIS; correct it with a credit note.");
            // The entry is voided only when it exists and is not yet void, so a document whose
            // entry was voided earlier still reaches status Void.
            if (auto journal_id = doc["journal_id"].opt_i64()) {
                auto entry = q1("SELECT voided FROM journal WHERE id = ?", {*journal_id});
                if (entry && (*entry)["voided"].i64() == 0) void_with_reason(*journal_id, why, user);
            }
            // This runs for invoices and bills alike, after the entry void and inside the same
            // transaction.
            _undo_document_stock(doc_id, user.username);
            // Not yet with the tax authority: withdrawn, so that it is neither exported nor sent again.
            if (invoice)
                ex("UPDATE efris_queue SET status = 'Withdrawn' WHERE doc_id = ? AND status IN ('Pending', "
                   "'Exported')",
                   {doc_id});
        } else {
            // Credit notes, debit notes and any other doctype end here.
            throw Error("Only invoices, bills and quotations are voided here.");
        }
        // This is reached only by an open quotation, or by an invoice or bill that passed every
        // check above.
        ex("UPDATE documents SET status = 'Void' WHERE id = ?", {doc_id});
        log_audit(user.username, "Voided document",
                  title + " (" + doc["doc_date"].str() + ", " + money(doc["total"]) + "): " + why);
    });
}

void reverse_payment(std::int64_t journal_id, std::string_view reason, const SignedInUser& user) {
    require_corrector(user, "A Viewer cannot reverse payments.");
    std::string why = required_reason(reason, "Give the reason for reversing this payment.");

    // The void, the document's paid total and status and the audit line commit together.
    tx([&] {
        auto entry = q1("SELECT * FROM journal WHERE id = ?", {journal_id});
        if (!entry) throw Error("Entry not found.");
        if ((*entry)["source"].str() != "Payment")
            throw Error("This entry is not a payment on an invoice or bill.");
        if ((*entry)["voided"].i64() != 0) throw Error("This payment is already reversed.");
        auto found = payment_document(*entry);
        if (!found) throw Error("The invoice or bill of this payment is not in the books.");
        const Row& doc = *found;

        // The payment's amount is the sum of its debit lines. An aggregate without GROUP BY always
        // returns one row, so the dereference finds a row.
        double amount =
            (*q1("SELECT total(debit) FROM journal_lines WHERE journal_id = ?", {journal_id}))[0].num();
        void_with_reason(journal_id, why, user);

        double total = doc["total"].num(), credited = doc["credited"].num();
        // Worked example: total 1000, credited 200, paid 500, reversing 300 gives paid 200 and
        // owed 600, so the status is "Part". Reversing all 500 gives paid 0, and paid plus
        // credited is 200, so the status is still "Part". With credited 0 the same reversal gives
        // "Open". max keeps paid from going below zero.
        double paid = std::max(0.0, round2(doc["paid"].num() - amount));
        double owed = round2(total - paid - credited);
        std::string status = owed <= 0.005 ? "Paid" : paid + credited <= 0.005 ? "Open" : "Part";
        ex("UPDATE documents SET paid = ?, status = ? WHERE id = ?", {paid, status, doc["id"]});
        log_audit(user.username, "Reversed payment",
                  "Payment of " + money(amount) + " on " +
                      document_name(doc["doctype"].str(), doc["number"].str()) + " (" +
                      (*entry)["entry_date"].str() + ", entry " + std::to_string(journal_id) + "): " + why);
    });
}

void update_quote(std::int64_t quote_id, std::string_view doc_date, std::optional<std::int64_t> contact_id,
                  double amount, double vat, std::string_view memo, std::string_view valid_until,
                  const SignedInUser& user) {
    require_corrector(user, "A Viewer cannot change quotations.");
    // The date checks come first so that a malformed date is refused before any number or database
    // check.
    require_iso_date(doc_date);
    require_iso_date(valid_until, true);
    // amount and vat are checked separately, then their sum, because two large finite values can
    // add up to infinity.
    if (!std::isfinite(amount)) throw Error("The amount is not a valid number.");
    if (!std::isfinite(vat)) throw Error("The VAT is not a valid number.");
    double total = round2(amount + vat);
    if (!std::isfinite(total)) throw Error("The amount is not a valid number.");
    // The contact is checked before the transaction. With no contact_id the customer is empty and
    // contact_name stays "".
    if (contact_id && !q1("SELECT 1 FROM contacts WHERE id = ?", {*contact_id}))
        throw Error("Contact not found.");

    tx([&] {
        auto found =
            q1("SELECT d.*, COALESCE(c.name, '') AS contact_name FROM documents d "
               "LEFT JOIN contacts c ON c.id = d.contact_id WHERE d.id = ? AND d.doctype = 'Quote'",
               {quote_id});
        if (!found) throw Error("Quote not found");
        const Row& old = *found;
        std::string title = document_title("Quote", old["number"].str());
        if (old["status"].str() != "Open") throw Error(title + " is no longer open; it cannot be changed.");
        // An itemised quotation's figures are its lines' sums: the rest of it may change, its amounts not.
        if (q1("SELECT 1 FROM document_lines WHERE document_id = ?", {quote_id}) &&
            (std::fabs(total - old["total"].num()) > 0.005 || std::fabs(round2(vat) - old["vat"].num()) > 0.005))
            throw Error(title + " is made of lines; its amounts cannot be changed. Void it and make a new one.");
        std::string contact_name;
        if (contact_id)
            contact_name = (*q1("SELECT name FROM contacts WHERE id = ?", {*contact_id}))[0].str();

        // Only what changed, each as old → new.
        std::string changes;
        // note appends "what before → after" only for values that differ, joined by "; ", for
        // example "date A → B; VAT X → Y".
        auto note = [&](const char* what, const std::string& before, const std::string& after) {
            if (before == after) return;
            changes += std::string(changes.empty() ? "" : "; ") + what + " " + before + " \u2192 " + after;
        };
        note("date", old["doc_date"].str(), std::string(doc_date));
        note("customer", old["contact_name"].str(), contact_name);
        // Totals and VAT are compared as formatted money, so a change below the displayed
        // precision is not recorded.
        note("total", money(old["total"]), money(total));
        note("VAT", money(old["vat"]), money(vat));
        note("description", old["memo"].str(), std::string(memo));
        note("valid until", old["due_date"].str(), std::string(valid_until));

        // Every field is written even when unchanged, and valid_until is stored in due_date.
        ex("UPDATE documents SET doc_date = ?, contact_id = ?, total = ?, vat = ?, memo = ?, due_date = ? "
           "WHERE id = ?",
           {doc_date, contact_id, total, vat, memo, valid_until, quote_id});
        // When all six values match, the audit line still records the save as "nothing changed".
        log_audit(user.username, "Changed quotation",
                  title + ": " + (changes.empty() ? std::string("nothing changed") : changes));
    });
}

std::vector<PaymentEntry> document_payments(std::int64_t doc_id) {
    std::vector<PaymentEntry> out;
    auto doc = q1("SELECT doctype, number, contact_id FROM documents WHERE id = ?", {doc_id});
    // An unknown document gives an empty list, not an error.
    if (!doc) return out;
    std::string number = (*doc)["number"].str();
    // Older payments name their document only in the memo; an entry naming another document is not one.
    std::string memo = number.empty() ? std::string() : "Payment for " + number;
    // Invoices match payments on Accounts Receivable 1100, and every other doctype matches on
    // 2000.
    const char* control = (*doc)["doctype"].str() == "Invoice" ? "1100" : "2000";
    // Voided entries are kept, so reversed payments appear with their reasons. Rows are ordered by
    // entry date, then by id.
    for (const Row& r : q("SELECT j.id, j.entry_date, j.voided, COALESCE(j.void_reason, '') AS void_reason, "
                          "(SELECT total(debit) FROM journal_lines WHERE journal_id = j.id) AS amount "
                          "FROM journal j WHERE j.source = 'Payment' AND (j.document_id = ? OR "
                          "(j.document_id IS NULL AND j.memo = ? AND j.memo != '' AND "
                          "j.contact_id IS NOT DISTINCT FROM ? AND "
                          "EXISTS (SELECT 1 FROM journal_lines l JOIN accounts a ON a.id = l.account_id "
                          "WHERE l.journal_id = j.id AND a.code = ?))) ORDER BY j.entry_date, j.id",
                          {doc_id, memo, (*doc)["contact_id"], control})) {
        PaymentEntry p;
        p.journal_id = r["id"].i64();
        p.date = r["entry_date"].str();
        p.amount = r["amount"].num();
        p.voided = r["voided"].i64() != 0;
        p.void_reason = r["void_reason"].str();
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace core
