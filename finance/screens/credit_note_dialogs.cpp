/*
 * Builds the invoices screen's note dialogs: a price-correction note for an invoice or bill, a
 * credit note for returned goods, using a note's remaining credit on a document, and refunding
 * that credit. Each function reads what it needs from the document and the books, then passes
 * App::_form the fields and a save callback. Each callback calls one core engine function with the
 * signed-in user and then calls InvoicesScreen::reshow so the list shows the change. When there is
 * nothing to act on, a function shows an info prompt and returns null instead of a dialog.
 * note_dialog can hand over to return_dialog, closing itself first.
 */
#include "finance/screens/credit_note_dialogs.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <algorithm>
#include <limits>
#include <memory>

#include "core/document_lines.h"
#include "finance/screens/stock_screen.h"
#include "finance/widgets/style.h"

#include "core/credit_notes.h"
#include "core/numbers.h"
#include "finance/app.h"
#include "finance/screens/invoices_screen.h"

namespace finance {
namespace {

const QString DATE = QStringLiteral("date"), AMOUNT = QStringLiteral("amount"), VAT = QStringLiteral("vat"),
              REASON = QStringLiteral("reason"), NOTE = QStringLiteral("note"),
              ACCOUNT = QStringLiteral("account");

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

QString amount_text(double amount) {
    return qs(core::money(amount, false));
}

// The document's number when it has one, otherwise "the " and the given word, e.g. "the bill".
QString named(const core::Document& d, const QString& word) {
    return d.number.empty() ? QStringLiteral("the ") + word : qs(d.number);
}

// The invoice's lines that moved stock: those whose goods can come back.
std::vector<core::DocumentLine> stock_lines(const core::Document& doc) {
    std::vector<core::DocumentLine> out;
    // Only invoices qualify: a bill or any other type gives no lines, so return_dialog refuses and
    // note_dialog offers no "Returned goods…" action.
    if (doc.doctype != "Invoice") return out;
    // Lines without an item_id are dropped.
    for (auto& line : core::document_lines(doc.id))
        if (line.item_id) out.push_back(std::move(line));
    return out;
}

}  // namespace

FormDialog* note_dialog(App& app, const core::Document& doc) {
    const bool bill = doc.doctype == "Bill";
    // The net is the total less its VAT, rounded to cents, e.g. total 120 and VAT 20 give net 100.
    const double net = core::round2(doc.total - doc.vat);
    // The VAT follows the net at the document's own share, until the user types one of their own.
    const double share = net > 0 ? doc.vat / net : 0;
    const QString title = (bill ? QStringLiteral("Debit note for %1") : QStringLiteral("Credit note for %1"))
                              .arg(named(doc, bill ? QStringLiteral("bill") : QStringLiteral("invoice")));
    auto* d = app._form(
        title,
        {Field::date(DATE, QStringLiteral("Date")),
         Field::num(AMOUNT, QStringLiteral("Net amount (before VAT)")),
         Field::num(VAT, QStringLiteral("VAT"), QStringLiteral("0")),
         Field::text(REASON, QStringLiteral("Reason"))},
        [&app, id = doc.id, bill](const FormValues& v) -> std::optional<QString> {
            const core::SignedInUser user = app.signed_in();
            // A bill gets a debit note; every other document gets a credit note.
            if (bill)
                core::create_debit_note(id, v.str(DATE), v.num(AMOUNT), v.num(VAT), v.str(REASON), user);
            else
                core::create_credit_note(id, v.str(DATE), v.num(AMOUNT), v.num(VAT), v.str(REASON), user);
            // Refreshes the invoices screen so the new note and the document's changed figures
            // appear.
            InvoicesScreen::reshow(app);
            return std::nullopt;
        });
    // qobject_cast gives null when an input is not a QLineEdit; then the VAT is simply not linked
    // to the amount.
    auto* amount = qobject_cast<QLineEdit*>(d->input(AMOUNT));
    auto* vat = qobject_cast<QLineEdit*>(d->input(VAT));
    if (amount && vat) {
        // Holds the VAT text this code last put in the field, starting from the field's default;
        // it is shared so each keystroke compares against the latest offer.
        auto offered = std::make_shared<QString>(vat->text());
        // The VAT box is the connection's context, so Qt drops the link when that box is
        // destroyed.
        QObject::connect(amount, &QLineEdit::textChanged, vat, [vat, share, offered](const QString& text) {
            // The field differs from the last offer only when the user has typed a VAT of their
            // own, which is then left alone.
            if (vat->text() != *offered) return;
            const auto typed = core::parse_amount(text.toStdString());
            *offered = typed && *typed > 0 ? amount_text(core::round2(*typed * share)) : QStringLiteral("0");
            vat->setText(*offered);
        });
    }
    // Building this action reads the invoice's lines once, when the dialog is made.
    if (!bill && !stock_lines(doc).empty()) {
        // QPointer turns null if the dialog is deleted, so the action checks it before touching
        // the form.
        QPointer<FormDialog> form(d);
        // doc is captured by value because the caller's reference need not outlive the dialog.
        d->add_action(QStringLiteral("returned_goods"), QStringLiteral("Returned goods…"), [&app, form, doc] {
            if (!form) return;
            // Cancels the correction dialog before opening the returns dialog, so only one of the
            // two stays open.
            form->cancel();
            return_dialog(app, doc);
        });
    }
    return d;
}

FormDialog* return_dialog(App& app, const core::Document& invoice) {
    // The lines are read again here, since this dialog can also be opened directly.
    const std::vector<core::DocumentLine> lines = stock_lines(invoice);
    if (lines.empty()) {
        app.prompts().info(QStringLiteral("No line of this invoice moved stock."));
        return nullptr;
    }
    // One row a line: what was sold and how much of it, and the quantity that came back.
    auto* table = new QWidget;
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    // Row 0 holds the column captions; the sale line at index i goes on row i + 1.
    grid->addWidget(label(QStringLiteral("Sold"), 10, false, MUT), 0, 0);
    grid->addWidget(label(QStringLiteral("Returned"), 10, false, MUT), 0, 1);
    std::vector<QLineEdit*> returned;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const core::DocumentLine& l = lines[i];
        const int row = static_cast<int>(i) + 1;
        // Left column: the quantity sold, the description and the unit price of that line.
        grid->addWidget(label(QStringLiteral("%1 × %2 at %3")
                                  .arg(qty_text(l.qty), qs(l.description), amount_text(l.unit_price)),
                              11, false, INK),
                        row, 0);
        auto* qty = new QLineEdit(table);
        qty->setObjectName(QStringLiteral("returned_%1").arg(i));
        qty->setFont(ui_font(12));
        qty->setAlignment(Qt::AlignRight);
        chars_wide(qty, 10);
        grid->addWidget(qty, row, 1);
        returned.push_back(qty);
    }
    // ids and returned are parallel to lines: index i in each refers to the same invoice line.
    std::vector<std::int64_t> ids;
    for (const auto& l : lines) ids.push_back(l.id);
    return app._form(
        QStringLiteral("Returned goods on %1").arg(named(invoice, QStringLiteral("invoice"))),
        {Field::date(DATE, QStringLiteral("Date")), Field::block(QStringLiteral("returned"), QStringLiteral("Goods"), table),
         Field::text(REASON, QStringLiteral("Reason"))},
        [&app, id = invoice.id, ids, returned](const FormValues& v) -> std::optional<QString> {
            // A quantity that is not a number goes as not-a-number, so the engine's message names it.
            std::vector<core::ReturnedLine> back;
            for (std::size_t i = 0; i < ids.size(); ++i) {
                const QString text = returned[i]->text().trimmed();
                // A blank box means none of that line came back, and the line is left out of the
                // request.
                if (text.isEmpty()) continue;
                back.push_back({ids[i], core::parse_amount(text.toStdString())
                                            .value_or(std::numeric_limits<double>::quiet_NaN())});
            }
            // Every filled-in line goes to the engine in one call, under one date and reason.
            core::create_return_credit_note(id, v.str(DATE), back, v.str(REASON), app.signed_in());
            InvoicesScreen::reshow(app);
            return std::nullopt;
        });
}

FormDialog* use_credit_dialog(App& app, const core::Document& doc) {
    const bool bill = doc.doctype == "Bill";
    // A bill draws on the contact's debit notes; an invoice draws on credit notes.
    const char* kind = bill ? "DebitNote" : "CreditNote";
    QStringList choices;
    std::vector<std::int64_t> ids;
    double left_total = 0;
    // Without a contact no note can match, so the dialog falls through to the "no credit left"
    // message.
    if (doc.contact_id)
        for (const auto& n : core::open_documents(kind)) {
            const double left = core::round2(n.total - n.paid);
            // Skips other contacts' notes and notes with half a cent or less left, treated as used
            // up.
            if (n.contact_id != doc.contact_id || left <= 0.005) continue;
            choices << QStringLiteral("%1  (%2 left)").arg(qs(n.number), qs(core::money(left)));
            ids.push_back(n.id);
            // left_total sums the credit of all listed notes and caps the offered amount.
            left_total += left;
        }
    if (ids.empty()) {
        app.prompts().info(bill ? QStringLiteral("This supplier has no credit left.")
                                : QStringLiteral("This customer has no credit left."));
        return nullptr;
    }
    // owed is what the document still needs after payments and credits, never below 0. Example:
    // total 100, paid 30, credited 20 gives 50; with 40 credit in total, 40 is offered.
    const double owed = std::max(0.0, core::round2(doc.total - doc.paid - doc.credited));
    return app._form(
        QStringLiteral("Use credit on %1")
            .arg(named(doc, bill ? QStringLiteral("bill") : QStringLiteral("invoice"))),
        {Field::combo(NOTE, bill ? QStringLiteral("Debit note") : QStringLiteral("Credit note"), choices),
         Field::num(AMOUNT, QStringLiteral("Amount (still owed: %1)").arg(qs(core::money(owed))),
                    amount_text(std::min(owed, left_total)))},
        [&app, id = doc.id, ids, choices](const FormValues& v) -> std::optional<QString> {
            // The chosen label's position in choices is also its note's position in ids.
            const auto at = choices.indexOf(v.text(NOTE));
            // No match gives -1; the message is returned instead of saving.
            if (at < 0) return QStringLiteral("Pick a note.");
            core::apply_credit(ids[static_cast<size_t>(at)], id, v.num(AMOUNT), app.signed_in());
            InvoicesScreen::reshow(app);
            return std::nullopt;
        });
}

FormDialog* refund_dialog(App& app, const core::Document& note) {
    // A debit note's refund comes in from the supplier ("Paid into"); a credit note's goes out to
    // the customer ("Paid from").
    const bool debit = note.doctype == "DebitNote";
    const double left = core::round2(note.total - note.paid);
    // Same half-cent threshold as use_credit_dialog: below it the note counts as having no credit.
    if (left <= 0.005) {
        app.prompts().info(QStringLiteral("This note has no credit left."));
        return nullptr;
    }
    return app._form(
        QStringLiteral("Refund of %1").arg(named(note, QStringLiteral("note"))),
        {Field::date(DATE, QStringLiteral("Date")),
         Field::num(AMOUNT, QStringLiteral("Amount (credit left: %1)").arg(qs(core::money(left))),
                    amount_text(left)),
         Field::account(ACCOUNT, debit ? QStringLiteral("Paid into") : QStringLiteral("Paid from"),
                        app._acc_choices({}, true))},
        [&app, id = note.id](const FormValues& v) -> std::optional<QString> {
            // With no account chosen, id 0 is passed and the engine decides.
            core::refund_credit(id, v.num(AMOUNT), v.id(ACCOUNT).value_or(0), v.str(DATE), app.signed_in());
            InvoicesScreen::reshow(app);
            return std::nullopt;
        });
}

}  // namespace finance
