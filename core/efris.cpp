#include "core/efris.h"

#include "core/clock.h"
#include "core/db.h"
#include "core/numbers.h"

namespace core {

std::optional<std::int64_t> efris_enqueue(std::int64_t doc_id) {
    auto found =
        q1("SELECT d.doctype, d.number, d.doc_date, d.total, d.vat, c.name AS buyer, c.tin AS buyer_tin "
           "FROM documents d LEFT JOIN contacts c ON c.id = d.contact_id WHERE d.id = ?",
           {doc_id});
    if (!found || (*found)["doctype"].str() != "Invoice") return std::nullopt;
    const Row& doc = *found;
    // A copy taken now: later changes to the invoice or its contact do not reach the queue.
    std::string buyer = doc["buyer"].str();
    if (buyer.empty()) buyer = "Walk-in";
    double total = doc["total"].num();
    double vat = doc["vat"].num();
    return ex(
        "INSERT INTO efris_queue(doc_id, invoice_no, doc_date, buyer, buyer_tin, net, vat, total, status, "
        "created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, 'Pending', ?)",
        {doc_id, doc["number"].str(), doc["doc_date"], buyer, doc["buyer_tin"].str(), round2(total - vat),
         vat, total, now()});
}

}  // namespace core
