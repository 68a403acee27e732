#pragma once
// The documents that leave the business: an invoice, quotation or bill, a payment receipt, and the
// credit-readiness summary for a lender. Each returns the full path of the written file.
#include <cstdint>
#include <string>
#include <string_view>

namespace pdfs {

// Fails with core::Error("Document not found.") for an id that names no document.
std::string invoice_pdf(std::int64_t doc_id);
std::string bankability_pdf(std::string_view date_from, std::string_view date_to);
// From the values given alone; reads nothing but the header's settings and the currency code.
std::string receipt_pdf(std::string_view contact_name, double amount, std::string_view method, std::string_view when,
                        std::string_view ref = "", std::string_view for_doc = "");

}  // namespace pdfs
