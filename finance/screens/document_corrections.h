#pragma once
// The corrections of a document on the invoices screen: voiding an invoice, bill or quotation, reversing
// a payment on an invoice or bill, and changing a quotation while it is open. Each asks what the engine
// needs and leaves the engine's refusal in the dialog.
#include <cstdint>
#include <optional>
#include <string>

#include "core/documents.h"

namespace finance {

class App;
class FormDialog;

// The document as the books hold it now (void ones too), or nothing.
std::optional<core::Document> document_now(const std::string& doctype, std::int64_t id);

// Asks for the reason and voids the document.
FormDialog* void_document_dialog(App& app, const core::Document& doc);
// Offers the payments still standing on the document and reverses the chosen one with a reason; null (a
// message says so) when there is none.
FormDialog* reverse_payment_dialog(App& app, const core::Document& doc);
// The quotation's dialog filled with its values; saving changes it.
FormDialog* edit_quote_dialog(App& app, const core::Document& quote);

}  // namespace finance
