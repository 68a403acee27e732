#pragma once
// The queue of invoices for fiscalisation with EFRIS.
#include <cstdint>
#include <optional>

namespace core {

// Queues an invoice; nothing when the document is missing or is not an invoice.
std::optional<std::int64_t> efris_enqueue(std::int64_t doc_id);

}  // namespace core
