/*
 * Builds the invoices screen's correction dialogs: voiding a document, reversing one payment and
 * editing a quotation. It also provides document_now, which finds a document again by scanning its
 * type's listing. Each dialog's save callback calls one core engine function with the signed-in
 * user and then reshows the invoices screen. reverse_payment_dialog refuses with an info prompt
 * when no payment still stands on the document.
 */
#include "finance/screens/document_corrections.h"

#include <QComboBox>
#include <QStringList>
#include <algorithm>
#include <vector>

#include "core/corrections.h"
#include "core/numbers.h"
#include "finance/app.h"
#include "finance/screens/invoices_screen.h"
#include "finance/prompts.h"
#include "finance/widgets/form_dialog.h"

namespace finance {
namespace {

const QString REASON = QStringLiteral("reason"), PAYMENT = QStringLiteral("payment"),
              DATE = QStringLiteral("date"), CONTACT = QStringLiteral("contact"),
              AMOUNT = QStringLiteral("amount"), VAT = QStringLiteral("vat"), MEMO = QStringLiteral("memo");

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// "invoice INV-0007", or "this invoice" when it has no number.
QString named(const core::Document& doc) {
    // Any type other than Invoice or Bill is named a quotation.
    const QString kind = doc.doctype == "Invoice" ? QStringLiteral("invoice")
                         : doc.doctype == "Bill"  ? QStringLiteral("bill")
                                                  : QStringLiteral("quotation");
    return doc.number.empty() ? QStringLiteral("this ") + kind : kind + QLatin1Char(' ') + qs(doc.number);
}

}  // namespace

std::optional<core::Document> document_now(const std::string& doctype, std::int64_t id) {
    // A linear scan of every listed document of that type; an id that is not there gives nothing.
    for (auto& d : core::listed_documents(doctype))
        if (d.id == id) return std::move(d);
    return std::nullopt;
}

FormDialog* void_document_dialog(App& app, const core::Document& doc) {
    return app._form(QStringLiteral("Void ") + named(doc), {Field::text(REASON, QStringLiteral("Reason"))},
                     [&app, id = doc.id](const FormValues& v) -> std::optional<QString> {
                         core::void_document(id, v.str(REASON), app.signed_in());
                         InvoicesScreen::reshow(app);
                         return std::nullopt;
                     });
}

FormDialog* reverse_payment_dialog(App& app, const core::Document& doc) {
    QStringList labels;
    std::vector<std::int64_t> ids;
    for (const auto& p : core::document_payments(doc.id)) {
        // Voided payments cannot be reversed again, so they are not offered.
        if (p.voided) continue;
        // The entry's number keeps two payments of one day and amount apart.
        labels << QStringLiteral("%1  %2  (entry %3)")
                      .arg(qs(p.date), qs(core::money(p.amount)))
                      .arg(p.journal_id);
        // ids stays parallel to labels, so the chosen label's position picks its journal entry.
        ids.push_back(p.journal_id);
    }
    if (ids.empty()) {
        app.prompts().info(QStringLiteral("There is no payment on %1 to reverse.").arg(named(doc)));
        return nullptr;
    }
    return app._form(QStringLiteral("Reverse a payment on ") + named(doc),
                     {Field::combo(PAYMENT, QStringLiteral("Payment"), labels),
                      Field::text(REASON, QStringLiteral("Reason"))},
                     [&app, labels, ids](const FormValues& v) -> std::optional<QString> {
                         const qsizetype at = labels.indexOf(v.text(PAYMENT));
                         // No match leaves the dialog open with this message instead of reversing
                         // anything.
                         if (at < 0) return QStringLiteral("Choose the payment to reverse.");
                         core::reverse_payment(ids[static_cast<size_t>(at)], v.str(REASON), app.signed_in());
                         InvoicesScreen::reshow(app);
                         return std::nullopt;
                     });
}

FormDialog* edit_quote_dialog(App& app, const core::Document& quote) {
    // The dialog is filled with the net, recovered as total minus VAT, and the VAT stored on the
    // quote.
    const double net = core::round2(quote.total - quote.vat);
    FormDialog* d = app._form(
        QStringLiteral("Edit ") + named(quote),
        {Field::date(DATE, QStringLiteral("Date"), qs(quote.doc_date)),
         Field::contact(CONTACT, QStringLiteral("Customer")),
         Field::num(AMOUNT, QStringLiteral("Amount (before VAT)"), qs(core::money(net, false))),
         Field::num(VAT, QStringLiteral("VAT"), qs(core::money(quote.vat, false))),
         Field::text(MEMO, QStringLiteral("Description"), qs(quote.memo))},
        [&app, id = quote.id, valid_until = quote.due_date](const FormValues& v) -> std::optional<QString> {
            if (!v.id(CONTACT)) return QStringLiteral("Pick a customer.");
            const double amount = v.num(AMOUNT);
            // Written as !(amount > 0) so that zero, negative and not-a-number amounts are all
            // refused.
            if (!(amount > 0)) return QStringLiteral("Enter an amount.");
            core::update_quote(id, v.str(DATE), v.id(CONTACT), amount, v.num(VAT), v.str(MEMO), valid_until,
                               app.signed_in());
            InvoicesScreen::reshow(app);
            return std::nullopt;
        });
    // The customer's place in the drop-down: after "(none)", in the order the dialog lists the contacts.
    if (auto* box = d ? qobject_cast<QComboBox*>(d->input(CONTACT)) : nullptr; box && quote.contact_id) {
        const auto all = core::contacts();
        const auto it =
            std::find_if(all.begin(), all.end(), [&](const auto& c) { return c.id == *quote.contact_id; });
        // The + 1 skips the leading "(none)" entry, e.g. the third contact in the list becomes
        // index 3.
        if (it != all.end()) box->setCurrentIndex(static_cast<int>(it - all.begin()) + 1);
    }
    return d;
}

}  // namespace finance
