#pragma once
// Corrections the way accountants make them: nothing recorded is deleted; an entry is voided, with the
// reason kept beside it (who, when, why) and in the audit log.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/users.h"

namespace core {

// Voids a manual entry with its reason, in one commit. Refused for a Viewer ("A Viewer cannot void
// entries."), without a reason ("Give the reason for voiding this entry."), for an entry already void
// ("This entry is already void.") and for an entry that something else owns (an invoice or bill, a
// payment, a payroll run, a depreciation run, a commission, a stock movement), whose message names the
// owner to correct instead.
void void_entry(std::int64_t journal_id, std::string_view reason, const SignedInUser& user);

// Voids an invoice or bill that nothing was paid or credited on: its entry is voided with the reason, its
// status becomes "Void" and an EFRIS queue row not yet submitted is withdrawn ("Withdrawn", kept). A
// quotation still open is voided the same way (it has no entry). Refused for a Viewer, without a reason,
// for a document already void, with payments ("Invoice INV-0007 has payments; reverse them first."), with
// a credit (debit) note against it, for an invoice fiscalised with EFRIS (corrected by a credit note) and
// for an entry in a closed period.
void void_document(std::int64_t doc_id, std::string_view reason, const SignedInUser& user);

// Reverses a payment on an invoice or bill: its entry is voided with the reason, the document's paid total
// is lowered by it and its status follows ("Open", "Part", "Paid"). Refused for a Viewer, without a reason,
// for an entry that is not a payment, for a payment already reversed and in a closed period.
void reverse_payment(std::int64_t journal_id, std::string_view reason, const SignedInUser& user);

// Changes a quotation while it is open; the audit line keeps the old and the new values.
void update_quote(std::int64_t quote_id, std::string_view doc_date, std::optional<std::int64_t> contact_id,
                  double amount, double vat, std::string_view memo, std::string_view valid_until,
                  const SignedInUser& user);

// One payment on a document, reversed ones included.
struct PaymentEntry {
    std::int64_t journal_id = 0;
    std::string date;
    double amount = 0;
    bool voided = false;
    std::string void_reason;  // empty unless reversed
};
// The payments on an invoice or bill, oldest first.
std::vector<PaymentEntry> document_payments(std::int64_t doc_id);

}  // namespace core
