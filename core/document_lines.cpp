#include "core/document_lines.h"

#include "core/error.h"

namespace core {

double line_vat_rate(std::string_view) { throw Error("Not built yet."); }
std::string vat_rate_label(std::string_view) { throw Error("Not built yet."); }
LineTotals work_out_lines(std::vector<DocumentLine>&) { throw Error("Not built yet."); }
std::int64_t create_itemised_invoice(std::string_view, std::optional<std::int64_t>, std::vector<DocumentLine>,
                                     std::string_view, std::string_view, std::string_view, std::string_view) {
    throw Error("Not built yet.");
}
std::int64_t create_itemised_bill(std::string_view, std::optional<std::int64_t>, std::vector<DocumentLine>,
                                  std::string_view, std::string_view, std::string_view, std::string_view) {
    throw Error("Not built yet.");
}
std::int64_t create_itemised_quote(std::string_view, std::optional<std::int64_t>, std::vector<DocumentLine>,
                                   std::string_view, std::string_view, std::string_view) {
    throw Error("Not built yet.");
}
std::vector<DocumentLine> document_lines(std::int64_t) { return {}; }
std::int64_t create_return_credit_note(std::int64_t, std::string_view, const std::vector<ReturnedLine>&,
                                       std::string_view, const SignedInUser&) {
    throw Error("Not built yet.");
}

}  // namespace core
