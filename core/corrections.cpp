#include "core/corrections.h"

#include <optional>
#include <string>

#include "core/clock.h"
#include "core/db.h"
#include "core/error.h"
#include "core/journal.h"
#include "core/text.h"

namespace core {
namespace {

// A document's name as its owner reads it: "invoice INV-0007", or "an invoice" when it has no number.
std::string document_name(const std::string& doctype, const std::string& number) {
    std::string kind = doctype == "Invoice"      ? "invoice"
                       : doctype == "CreditNote" ? "credit note"
                       : doctype == "DebitNote"  ? "debit note"
                                                 : "bill";
    if (!number.empty()) return kind + " " + number;
    return (doctype == "Invoice" ? "an " : "a ") + kind;
}

// Why the entry cannot be voided on its own, or nothing when it is a manual entry. Each owner keeps
// figures of its own beside the entry (what was paid, the accumulated depreciation, the payslips), which
// a bare void would leave behind.
std::optional<std::string> owner_refusal(std::int64_t journal_id, const Row& entry) {
    if (auto doc = q1("SELECT doctype, number FROM documents WHERE journal_id = ? LIMIT 1", {journal_id})) {
        std::string doctype = (*doc)["doctype"].str();
        std::string name = document_name(doctype, (*doc)["number"].str());
        if (doctype == "Invoice") return "This entry belongs to " + name + "; void or credit the invoice.";
        if (doctype == "CreditNote" || doctype == "DebitNote")
            return "This entry belongs to " + name + "; a note is not voided, raise a new document instead.";
        return "This entry belongs to " + name + "; void the bill or enter a debit note.";
    }
    if (auto run = q1("SELECT period, employee_name FROM payroll WHERE journal_id = ? LIMIT 1", {journal_id}))
        return "This entry belongs to the payroll run of " + (*run)["period"].str() + " (" +
               (*run)["employee_name"].str() + "); correct it through payroll.";

    std::string source = entry["source"].str();
    std::string memo = entry["memo"].str();
    if (source == "Payment") {
        // A payment keeps no link but its memo, "Payment for INV-0007", written by the payment itself.
        const std::string prefix = "Payment for ";
        std::string paid_for = memo.rfind(prefix, 0) == 0 ? memo.substr(prefix.size()) : "";
        auto doc = q1("SELECT doctype, number FROM documents WHERE number = ? AND doctype IN ('Invoice', 'Bill') "
                      "AND contact_id IS ? LIMIT 1",
                      {paid_for, entry["contact_id"]});
        std::string name = doc ? document_name((*doc)["doctype"].str(), (*doc)["number"].str())
                               : (paid_for.empty() ? std::string("a document") : paid_for);
        return "This entry belongs to a payment on " + name + "; reverse the payment there.";
    }
    if (source == "Refund") {
        auto note = q1("SELECT doctype, number FROM documents WHERE id = ?", {entry["document_id"]});
        std::string name = note ? document_name((*note)["doctype"].str(), (*note)["number"].str()) : "a note";
        return "This entry belongs to a refund of " + name + "; it is not voided on its own.";
    }
    if (source == "Depreciation")
        return "This entry belongs to a depreciation run (" + memo + "); correct it through the fixed assets.";
    if (source == "Commission")
        return "This entry belongs to a commission (" + memo + "); correct it through payroll.";
    if (source == "Stock")
        return "This entry belongs to a stock movement; correct it through stock.";
    return std::nullopt;
}

}  // namespace

void void_entry(std::int64_t journal_id, std::string_view reason, const SignedInUser& user) {
    if (user.role != "Admin" && user.role != "Accountant") throw Error("A Viewer cannot void entries.");
    std::string why = trim(reason);
    if (why.empty()) throw Error("Give the reason for voiding this entry.");

    // The mark, the reason and the audit line commit together: a void is never without its reason.
    tx([&] {
        auto entry = q1("SELECT * FROM journal WHERE id = ?", {journal_id});
        if (!entry) throw Error("Entry not found.");
        if ((*entry)["voided"].i64() != 0) throw Error("This entry is already void.");
        if (auto refusal = owner_refusal(journal_id, *entry)) throw Error(*refusal);

        void_journal(journal_id);
        ex("UPDATE journal SET void_reason = ?, voided_by = ?, voided_at = ? WHERE id = ?",
           {why, user.username, now(), journal_id});
        log_audit(user.username, "Voided entry",
                  strf("Entry %lld (%s, %s): %s", static_cast<long long>(journal_id),
                       (*entry)["entry_date"].str().c_str(), (*entry)["memo"].str().c_str(), why.c_str()));
    });
}

}  // namespace core
