#pragma once
// The dialogs of the invoices screen that correct a document without changing it: a credit note for an
// invoice, a debit note for a bill, using a note's credit on a later document and paying it back.
#include "core/documents.h"

namespace finance {

class App;
class FormDialog;

// Date, net amount, VAT (offered at the document's own VAT share of the net) and reason: a correction of
// the price. For an invoice whose lines moved stock it offers "Returned goods…" as well.
FormDialog* note_dialog(App& app, const core::Document& doc);
// A credit note for goods sent back: the quantity returned of each of the invoice's item lines, the date
// and the reason; the goods come back into stock with it. Null with a message when no line moved stock.
FormDialog* return_dialog(App& app, const core::Document& invoice);
// Which of the contact's notes with credit left, and how much of it (at most what the document owes);
// null with a message when the contact has no credit.
FormDialog* use_credit_dialog(App& app, const core::Document& doc);
// Date, amount (the credit left) and the cash or bank account the money goes out of (or comes into).
FormDialog* refund_dialog(App& app, const core::Document& note);

}  // namespace finance
