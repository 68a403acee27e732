#pragma once
// The documents that leave the business: an invoice, quotation or bill, a payment receipt, and the
// credit-readiness summary for a lender. Each returns the full path of the written file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pdfs {

// Fails with core::Error("Document not found.") for an id that names no document.
std::string invoice_pdf(std::int64_t doc_id);
std::string bankability_pdf(std::string_view date_from, std::string_view date_to);
// From the values given alone; reads nothing but the header's settings and the currency code. A number
// goes into the title and the file name; a balance left is printed under the amount.
std::string receipt_pdf(std::string_view contact_name, double amount, std::string_view method, std::string_view when,
                        std::string_view ref = "", std::string_view for_doc = "", std::string_view number = "",
                        std::optional<double> balance_left = std::nullopt);
// The receipt of the newest payment on an invoice that stands: numbered after its entry, paid into the
// account it names, with what the invoice still owed after it. Fails with "Document not found." or "No
// payment is recorded on this invoice."
std::string payment_receipt_pdf(std::int64_t invoice_id);

}  // namespace pdfs
