#pragma once
// The queue of invoices for fiscalisation with EFRIS: the invoice records, the batch file for an
// integrator, submission to an integration endpoint and fiscal numbers recorded by hand.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"

namespace core {

inline constexpr int EFRIS_QUEUE_LIMIT = 300;
inline constexpr int EFRIS_TIMEOUT_S = 20;

struct EfrisConfig {
    std::string tin;        // the seller's TIN; the business TIN while none was ever saved
    std::string device_no;
    std::string api_url;    // base address of the integration endpoint; empty: no submission
    std::string api_token;  // a secret: never put it in a message
};

// One queued invoice, a copy taken when the invoice was created.
struct EfrisQueueRow {
    std::int64_t id = 0;
    std::int64_t doc_id = 0;
    std::string invoice_no, doc_date, buyer, buyer_tin;
    double net = 0, vat = 0, total = 0;
    std::string status;  // "Pending", "Exported", "Submitted" or "Fiscalised"
    std::optional<std::string> fiscal_no, verification_code;
    std::string created_at;
    std::string kind = "Invoice";    // or "CreditNote"
    std::string original_no;         // a credit note's invoice
    std::string original_fiscal_no;  // that invoice's fiscal number, once EFRIS has issued it
};

EfrisConfig efris_config();
// Stores the four settings, trimmed; the token goes to the protected credential storage. When that cannot
// take (or remove) the token, the other three are stored all the same and CredentialError says so.
void set_efris_config(std::string_view tin, std::string_view device_no, std::string_view api_url,
                      std::string_view api_token);

// Queues an invoice or a credit note; nothing when the document is missing or is neither.
std::optional<std::int64_t> efris_enqueue(std::int64_t doc_id);
// The same inside a document's own transaction: the document stands even when it cannot be queued, so only
// the queueing is undone.
void _efris_enqueue_with(std::int64_t doc_id);

// Queue rows, newest first; only those of the status when one is given; at most `limit`.
std::vector<EfrisQueueRow> efris_queue_rows(const std::optional<std::string>& status = std::nullopt,
                                            int limit = EFRIS_QUEUE_LIMIT);

// The invoice record of a queue row, built with the settings and VAT rate of now.
Json _efris_payload(const EfrisQueueRow& row);

// Writes the pending invoices (newest 300) as one JSON batch file, to `path` or to the day's file in the
// data folder, and marks them Exported. Gives (file path, message), or (nothing, message) when nothing is
// pending. Throws core::Error when the file cannot be written; the rows then stay Pending.
std::pair<std::optional<std::string>, std::string> efris_export_json(
    const std::optional<std::string>& path = std::nullopt);

// Posts each pending, then each exported invoice to the integration endpoint; accepted ones become
// Submitted. Gives (success, message); never throws.
std::pair<bool, std::string> efris_submit_api(int timeout_s = EFRIS_TIMEOUT_S);

// Records the fiscal number issued by EFRIS (trimmed) on any row; an unknown id changes nothing. A row
// withdrawn when its invoice was voided is refused: that invoice was never to reach EFRIS.
void efris_mark_fiscalised(std::int64_t qid, std::string_view fiscal_no, std::string_view code = "");

}  // namespace core
