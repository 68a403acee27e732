/*
 * Builds the Invoices & Bills screen: four tabs of TableViews (quotations, invoices, bills, credit
 * and debit notes), each reading its rows lazily from a core::Document vector the screen owns. The
 * first three lists get a finder bar whose controls call refilter, which queries the books again,
 * refills the list and writes a summary line; the notes list is filled once at construction.
 * Buttons open FormDialogs whose callbacks post to core and then call reshow, which rebuilds the
 * screen with the same tab and sorts. Corrections read the selected document from the books again
 * before their dialogs open.
 */
#include "finance/screens/invoices_screen.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <functional>
#include <memory>

#include "core/clock.h"
#include "core/csv.h"
#include "core/db.h"
#include "core/numbers.h"
#include "core/sum.h"
#include "core/tax.h"
#include "finance/app.h"
#include "finance/screens/credit_note_dialogs.h"
#include "finance/screens/document_corrections.h"
#include "finance/screens/itemised_dialog.h"
#include "finance/widgets/date_entry.h"
#include "finance/widgets/enterprise_choice.h"
#include "finance/widgets/flow_layout.h"
#include "finance/widgets/style.h"
#include "finance/widgets/table_view.h"

#ifdef TAVELO_WITH_PDFS
#include "pdfs/pdfs.h"
#endif

namespace finance {
namespace {

// Field keys shared by document_fields, the dialogs' callbacks and with_lines; a value is read
// back only under the key its field was made with.
const QString DATE = QStringLiteral("date"), NUMBER = QStringLiteral("number"),
              CONTACT = QStringLiteral("contact"), AMOUNT = QStringLiteral("amount"),
              VAT = QStringLiteral("vat"), ACCOUNT = QStringLiteral("account"), MEMO = QStringLiteral("memo");
// Number placeholder: a typed number that is empty or equal to this text takes the next number
// from the counter.
const QString AUTO_NUMBER = QStringLiteral("(auto)");

// The tabs in the palette: the current one TEAL with white text, the others light until the pointer
// is over them; the pane white, as the lists are.
constexpr const char* TABS_STYLE = R"(
QTabWidget::pane { background: #ffffff; border: 1px solid #e2e8ea; top: -1px; }
QTabBar::tab { background: #e2e8ea; color: #1c2a31; padding: 7px 6px; margin-right: 2px;
               border-top-left-radius: 4px; border-top-right-radius: 4px; }
QTabBar::tab:selected { background: #10657a; color: #ffffff; }
QTabBar::tab:hover:!selected { background: #0e3d4d; color: #ffffff; }
)";

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

QString amount_text(double amount) {
    return qs(core::money(amount, false));
}

std::string user_of(const App& app) {
    return app.user.value_or(QString()).toStdString();
}

// An empty choice (no such account in the chart) goes to the posting as an id that no account has, so the
// posting itself refuses it and writes nothing.
std::int64_t chosen(const FormValues& v, const QString& key) {
    return v.id(key).value_or(0);
}

// Column order matters: fill_list picks cell text and sort values by column index, and quotations
// have Status where documents have Paid.
std::vector<Column> quote_columns() {
    return {{QStringLiteral("Number"), 100},
            {QStringLiteral("Customer"), 220},
            {QStringLiteral("Date"), 100},
            {QStringLiteral("Total"), 120, Qt::AlignRight},
            {QStringLiteral("Status"), 100}};
}

std::vector<Column> document_columns() {
    return {{QStringLiteral("Number"), 100},
            {QStringLiteral("Name"), 220},
            {QStringLiteral("Date"), 100},
            {QStringLiteral("Total"), 120, Qt::AlignRight},
            {QStringLiteral("Paid"), 120, Qt::AlignRight},
            {QStringLiteral("Status"), 90}};
}

// The list reads its rows from `docs` as the view asks for them: a list of tens of thousands of documents
// builds nothing per row. Dates sort as their ISO text, the amounts by their figures; overdue rows in red.
// `rows` replace `docs` while the view reads none of them.
void fill_list(TableView* list, std::vector<core::Document>* docs, bool quotes, std::vector<core::Document> rows,
               const std::string& today = {}) {
    // The row count comes from rows, while cells, row ids, numeric sort values and the overdue
    // mark all read *docs by row index. docs points at a vector the screen owns, so that vector
    // must outlive the view's reads. An empty today, as for quotations and notes, marks no row
    // overdue.
    list->table()->reset(
        static_cast<int>(rows.size()),
        [docs, quotes](int row, int column) -> QString {
            const core::Document& d = (*docs)[static_cast<size_t>(row)];
            switch (column) {
                case 0:
                    return qs(d.number);
                case 1:
                    return qs(d.contact_name);
                case 2:
                    return qs(d.doc_date);
                case 3:
                    return amount_text(d.total);
                case 4:
                    // Column 4 is Status for quotations and the paid amount for other documents;
                    // only document lists have a column 5.
                    return quotes ? qs(d.status) : amount_text(d.paid);
                default:
                    return qs(d.status);
            }
        },
        [docs](int row) { return QVariant::fromValue<qlonglong>((*docs)[static_cast<size_t>(row)].id); },
        [&] { *docs = std::move(rows); },
        [docs, quotes](int row, int column) -> QVariant {
            const core::Document& d = (*docs)[static_cast<size_t>(row)];
            // Total and paid sort as numbers; the other columns return no value and sort by their
            // text, which keeps ISO dates in order.
            if (column == 3) return d.total;
            if (column == 4 && !quotes) return d.paid;
            return {};
        },
        today.empty() ? TableModel::Marked()
                      : [docs, today](int row) { return core::is_overdue((*docs)[static_cast<size_t>(row)], today); });
}

// The invoice, bill and quotation dialogs share their fields but for the words and the account.
struct DocumentForm {
    QString number_label = {}, number_default = {}, contact_label = {}, account_label = {};
    const char* account_type = nullptr;  // no account field when null
};

// Fields in form order: date, number, contact, amount before VAT, and VAT defaulting to 0. Next
// come the account when account_type is set, then the description, and last, again only with an
// account, the enterprise.
std::vector<Field> document_fields(App& app, const DocumentForm& f) {
    std::vector<Field> fields{
        Field::date(DATE, QStringLiteral("Date")), Field::text(NUMBER, f.number_label, f.number_default),
        Field::contact(CONTACT, f.contact_label), Field::num(AMOUNT, QStringLiteral("Amount (before VAT)")),
        Field::num(VAT, QStringLiteral("VAT"), QStringLiteral("0"))};
    if (f.account_type)
        fields.push_back(Field::account(ACCOUNT, f.account_label, app._acc_choices({f.account_type})));
    fields.push_back(Field::text(MEMO, QStringLiteral("Description")));
    // Only what posts to an income or expense account can be tagged.
    if (f.account_type) add_enterprise_field(fields);
    return fields;
}

// The VAT field follows the amount at the register's standard rate until the user types a VAT of their
// own (0 for an exempt sale, say): from then on it is theirs. The buttons open the invoice, bill and
// quotation dialogs through this.
FormDialog* with_vat_as_typed(FormDialog* d) {
    // A null dialog, or one without line edits for both amount and VAT, is passed back untouched.
    if (!d) return d;
    auto* amount = qobject_cast<QLineEdit*>(d->input(AMOUNT));
    auto* vat = qobject_cast<QLineEdit*>(d->input(VAT));
    if (!amount || !vat) return d;
    const double rate = core::standard_vat_rate();
    // The VAT text this code last put in, shared across calls; the VAT field is followed only
    // while it still holds exactly that text.
    auto offered = std::make_shared<QString>(vat->text());
    QObject::connect(amount, &QLineEdit::textChanged, vat, [vat, rate, offered](const QString& text) {
        if (vat->text() != *offered) return;
        // If the standard rate were 0.18, typing 1000 would put 180.00 in VAT, and an empty,
        // unreadable or non-positive amount puts 0. Once the user types, say, 0 over 180.00, the
        // texts differ and following stops.
        const auto typed = core::parse_amount(text.toStdString());
        *offered = typed && *typed > 0 ? amount_text(core::round2(*typed * rate)) : QStringLiteral("0");
        vat->setText(*offered);
    });
    return d;
}

// "Add lines…" leaves the quick form for the itemised one, taking along everything typed so far.
FormDialog* with_lines(App& app, FormDialog* d, DocumentKind kind) {
    // The QPointer becomes null if the form is deleted, so a late click on the action does
    // nothing.
    QPointer<FormDialog> form(d);
    d->add_action(QStringLiteral("add_lines"), QStringLiteral("Add lines…"), [&app, form, kind] {
        if (!form) return;
        // Everything typed is read before the quick form is cancelled. An amount of 1000 with VAT
        // 0 starts the itemised form at the zero rate; VAT 180, or an amount of 0, starts it at
        // the standard rate.
        const FormValues v = form->values();
        QuickFormStart start;
        start.date = v.text(DATE);
        start.number = v.text(NUMBER);
        start.memo = v.text(MEMO);
        start.contact_id = v.id(CONTACT);
        start.amount = v.num(AMOUNT);
        // Only forms with an account field carry an account; quotations leave account_id unset.
        if (v.ids_.count(ACCOUNT)) start.account_id = v.id(ACCOUNT);
        start.enterprise_id = chosen_enterprise(v);
        // An amount without VAT on it was a sale or purchase at the zero rate.
        start.vat_code = start.amount > 0 && v.num(VAT) == 0 ? core::VAT_ZERO : core::VAT_STANDARD;
        // The quick form is cancelled, recording nothing, before the itemised dialog opens.
        form->cancel();
        itemised_dialog(app, kind, start);
    });
    return d;
}

}  // namespace

InvoicesScreen::InvoicesScreen(App& app) : QWidget(nullptr), app_(app) {
    setObjectName(QStringLiteral("invoices_screen"));
    app._header(QStringLiteral("🧾  Invoices & Bills"),
                QStringLiteral("Track what customers owe you (AR) and what you owe suppliers (AP)."));

    // Read once: overdue marking compares against this date until the screen is rebuilt.
    today_ = core::today();
    // The notes tab shows credit and debit notes together in one vector.
    std::vector<core::Document> notes = core::open_documents("CreditNote");
    for (auto& d : core::open_documents("DebitNote")) notes.push_back(std::move(d));

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(24, 6, 24, 16);
    box->setSpacing(8);

    // A Viewer records nothing: those buttons are not there at all.
    if (app.user_role != QLatin1String("Viewer")) {
        auto* bar = new ButtonBar(this);
        bar->add("new_invoice", QStringLiteral("＋ New invoice (customer owes you)"), GREEN,
                 [this] { with_vat_as_typed(_dlg_invoice()); });
        bar->add("new_bill", QStringLiteral("＋ New bill (you owe supplier)"), RED,
                 [this] { with_vat_as_typed(_dlg_bill()); });
        bar->add("new_quote", QStringLiteral("＋ New quotation"), TEAL,
                 [this] { with_vat_as_typed(_dlg_quote()); });
        box->addWidget(bar);
    }

    _tabs = new QTabWidget(this);
    _tabs->setObjectName(QStringLiteral("tabs"));
    _tabs->setStyleSheet(QLatin1String(TABS_STYLE));
    _tabs->tabBar()->setFont(ui_font(11));
    _tabs->tabBar()->setExpanding(false);
    // Too narrow for the three labels, the tabs shorten them rather than scroll: every tab stays in view
    // and the keyboard meets no scroll buttons. The whole label is the tab's tooltip.
    _tabs->setUsesScrollButtons(false);
    _tabs->setElideMode(Qt::ElideRight);

    _quotes_tv = new TableView(nullptr, quote_columns(), 14);
    _quotes_tv->setObjectName(QStringLiteral("quotes"));
    _invoices_tv = new TableView(nullptr, document_columns(), 14);
    _invoices_tv->setObjectName(QStringLiteral("invoices"));
    _bills_tv = new TableView(nullptr, document_columns(), 14);
    _bills_tv->setObjectName(QStringLiteral("bills"));
    // The same six columns as the documents, relabelled: column 1 holds either party and column 4
    // what has been used of the note.
    auto note_columns = document_columns();
    note_columns[1].heading = QStringLiteral("Customer / supplier");
    note_columns[4].heading = QStringLiteral("Used");
    _notes_tv = new TableView(nullptr, note_columns, 14);
    _notes_tv->setObjectName(QStringLiteral("notes"));
    // Filled once here; the notes list has no finder and is never refiltered.
    fill_list(_notes_tv, &notes_, false, std::move(notes));

    _tabs->addTab(tab(_quotes_tv, true), QStringLiteral("  Quotations  "));
    _tabs->addTab(tab(_invoices_tv, false), QStringLiteral("  Invoices (money owed to you)  "));
    _tabs->addTab(tab(_bills_tv, false), QStringLiteral("  Bills (money you owe)  "));
    _tabs->addTab(tab(_notes_tv, false), QStringLiteral("  Credit notes  "));
    // The tab text without its padding spaces becomes the tooltip, which shows the full label when
    // the tab elides it.
    for (int i = 0; i < _tabs->count(); ++i) _tabs->setTabToolTip(i, _tabs->tabText(i).trimmed());
    box->addWidget(_tabs, 1);

    // Only a complete screen joins the content area.
    setParent(app.content);
    app.content_layout()->addWidget(this, 1);
}

// Builds one tab page: the list and a wrapping button bar chosen by list and role. The first three
// lists also get a finder bar above and a summary line, and their list is filled once here.
QWidget* InvoicesScreen::tab(TableView* list, bool quotes) {
    auto* page = new QWidget;
    fill(page, WHITE);
    auto* box = new QVBoxLayout(page);
    box->setContentsMargins(8, 8, 8, 8);
    box->setSpacing(8);
    list->setParent(page);
    box->addWidget(list, 1);

    // The bar wraps: with the corrections a tab has up to seven buttons, more than a netbook's width.
    auto* bar_holder = new QWidget(page);
    auto* bar = new FlowLayout(bar_holder);
    const QString kind = list->objectName();
    // Only the Viewer role is denied the recording buttons.
    const bool records = app_.user_role != QLatin1String("Viewer");
    // A note is not voided: it is undone by the document it corrects (see the notes' own message).
    const bool corrects = list != _notes_tv && (app_.user_role == QLatin1String("Admin") ||
                                                app_.user_role == QLatin1String("Accountant"));
    // At most one of these branches applies: convert on quotations, refund on notes, or pay, note
    // and use credit on invoices and bills; a Viewer gets none of them.
    if (quotes && records) {
        auto* convert = app_._flat(page, QStringLiteral("✅ Convert to invoice"), [this] { _convert_quote(); },
                                   {.bg = GREEN});
        convert->setObjectName(QStringLiteral("convert_quote"));
        bar->addWidget(convert);
    } else if (list == _notes_tv && records) {
        auto* refund = app_._flat(page, QStringLiteral("Refund…"), [this] { _refund(); });
        refund->setObjectName(QStringLiteral("refund_note"));
        bar->addWidget(refund);
    } else if (!quotes && records) {
        // Pay, note and use credit capture the list, so one function serves both invoices and
        // bills.
        auto* pay = app_._flat(page, QStringLiteral("Record payment"), [this, list] { _pay_doc(list); });
        pay->setObjectName(QStringLiteral("pay_") + kind);
        bar->addWidget(pay);
        // The note button reads Debit note on bills and Credit note on invoices; both open _note.
        const bool bills = list == _bills_tv;
        auto* note = app_._flat(page, bills ? QStringLiteral("Debit note…") : QStringLiteral("Credit note…"),
                                [this, list] { _note(list); });
        note->setObjectName(QStringLiteral("note_") + kind);
        bar->addWidget(note);
        auto* use = app_._flat(page, QStringLiteral("Use credit…"), [this, list] { _use_credit(list); });
        use->setObjectName(QStringLiteral("use_credit_") + kind);
        bar->addWidget(use);
    }
    // The print button appears on every tab, the notes tab included, whenever HAS_PDF is set.
    if (HAS_PDF) {
        auto* print = app_._flat(page, QStringLiteral("🖨 Print / PDF"),
                                 [this, list] { _print_invoice(list); }, {.bg = DARK});
        print->setObjectName(QStringLiteral("print_") + kind);
        bar->addWidget(print);
        // A customer who paid takes a receipt of the payment away.
        if (list == _invoices_tv) {
            auto* receipt =
                app_._flat(page, QStringLiteral("🖨 Receipt"), [this] { _print_receipt(); }, {.bg = DARK});
            receipt->setObjectName(QStringLiteral("receipt_invoices"));
            bar->addWidget(receipt);
        }
    }
    // The corrections last, after the everyday work of the tab.
    if (quotes && corrects) {
        auto* edit = app_._flat(page, QStringLiteral("Edit…"), [this] { _edit_quote(); });
        edit->setObjectName(QStringLiteral("edit_quote"));
        bar->addWidget(edit);
    } else if (!quotes && corrects) {
        auto* reverse =
            app_._flat(page, QStringLiteral("Reverse payment…"), [this, list] { _reverse_payment(list); });
        reverse->setObjectName(QStringLiteral("reverse_") + kind);
        bar->addWidget(reverse);
    }
    if (corrects) {
        auto* void_button =
            app_._flat(page, QStringLiteral("Void…"), [this, list] { _void_doc(list); }, {.bg = RED});
        void_button->setObjectName(QStringLiteral("void_") + kind);
        bar->addWidget(void_button);
    }
    if (list != _notes_tv) {
        auto* exp = app_._flat(page, QStringLiteral("⬇ Export CSV"), [this, list] { _export_list(list); },
                               {.bg = DARK});
        exp->setObjectName(QStringLiteral("export_") + kind);
        bar->addWidget(exp);
    }
    std::vector<QWidget*> buttons;
    // Every button in the bar gets the same height, whichever of them were created above.
    for (int i = 0; i < bar->count(); ++i) buttons.push_back(bar->itemAt(i)->widget());
    same_height(buttons);
    box->addWidget(bar_holder);
    if (list != _notes_tv) {
        // Made after the buttons, so that Tab goes from the tabs into the list and its buttons first,
        // as before the lists could be narrowed; shown above the list.
        box->insertWidget(0, finder_bar(list, page));
        Finder& f = finder(list);
        f.summary = label(QString(), 10, true, MUT, page);
        f.summary->setObjectName(QStringLiteral("summary_") + list->objectName());
        // Index 2 puts the summary after the finder bar (0) and the list (1), just above the
        // buttons.
        box->insertWidget(2, f.summary);
        // The list's first fill, with the finder at its initial settings.
        refilter(list);
    }
    return page;
}

namespace {

// Quotation and bill lists are matched by identity; any other list is treated as invoices.
const char* doctype_of(const InvoicesScreen& s, const TableView* list) {
    return list == s._quotes_tv ? "Quote" : list == s._bills_tv ? "Bill" : "Invoice";
}

}  // namespace

// The same identity dispatch, here and in docs below, picks a list's finder and its backing
// vector.
InvoicesScreen::Finder& InvoicesScreen::finder(TableView* list) {
    return list == _quotes_tv ? quotes_find_ : list == _bills_tv ? bills_find_ : invoices_find_;
}

std::vector<core::Document>& InvoicesScreen::docs(TableView* list) {
    return list == _quotes_tv ? quotes_ : list == _bills_tv ? bills_ : invoices_;
}

QWidget* InvoicesScreen::finder_bar(TableView* list, QWidget* parent) {
    Finder& f = finder(list);
    const QString kind = list->objectName();
    const bool quotes = list == _quotes_tv, bills = list == _bills_tv;
    auto* holder = new QWidget(parent);
    auto* bar = new FlowLayout(holder);
    // Every control below refills the list through guarded whenever it changes.
    auto redo = [this, list] { guarded(this, [this, list] { refilter(list); }); };

    f.search = new QLineEdit(holder);
    f.search->setObjectName(QStringLiteral("search_") + kind);
    f.search->setPlaceholderText(QStringLiteral("Search number, memo or amount"));
    f.search->setClearButtonEnabled(true);
    f.search->setMinimumWidth(220);
    connect(f.search, &QLineEdit::textChanged, this, redo);
    bar->addWidget(f.search);

    if (!quotes) {
        f.status = new QComboBox(holder);
        f.status->setObjectName(QStringLiteral("status_") + kind);
        // Shown text paired with the status the filter passes on: Part-paid filters on Part, and
        // Any status passes an empty status.
        const std::pair<const char*, const char*> statuses[] = {
            {"Any status", ""}, {"Open", "Open"}, {"Overdue", "Overdue"}, {"Part-paid", "Part"},
            {"Paid", "Paid"},   {"Void", "Void"}};
        for (const auto& [text, status] : statuses)
            f.status->addItem(QString::fromUtf8(text), QString::fromUtf8(status));
        connect(f.status, &QComboBox::currentIndexChanged, this, redo);
        bar->addWidget(f.status);
    }

    f.contact = new QComboBox(holder);
    f.contact->setObjectName(QStringLiteral("contact_") + kind);
    // The first entry carries an invalid QVariant, which refilter reads as no contact filter; the
    // others carry the contact id.
    f.contact->addItem(bills ? QStringLiteral("Every supplier") : QStringLiteral("Every customer"), QVariant());
    for (const auto& c : core::contacts(std::string(bills ? "Supplier" : "Customer")))
        f.contact->addItem(qs(c.name), QVariant::fromValue<qlonglong>(c.id));
    connect(f.contact, &QComboBox::currentIndexChanged, this, redo);
    bar->addWidget(f.contact);

    auto date = [&](const char* name, const QString& caption) {
        auto* cell = new QWidget(holder);
        auto* h = new QHBoxLayout(cell);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        h->addWidget(label(caption, 10, false, INK, cell), 0, Qt::AlignTop);
        auto* e = new DateEntry(caption, QString(), cell);
        e->setObjectName(QLatin1String(name) + QLatin1Char('_') + kind);
        // Twelve average characters wide plus a 12-pixel margin.
        e->setFixedWidth(QFontMetrics(e->font()).averageCharWidth() * 12 + 12);
        // Read when left or on Enter: a date half typed narrows nothing yet.
        connect(e, &QLineEdit::editingFinished, this, redo);
        h->addWidget(e->boxed(app_._cal_btn(cell, e)), 0, Qt::AlignTop);
        bar->addWidget(cell);
        return e;
    };
    f.from = date("from", QStringLiteral("From"));
    f.to = date("to", QStringLiteral("To"));
    return holder;
}

void InvoicesScreen::refilter(TableView* list) {
    Finder& f = finder(list);
    const bool quotes = list == _quotes_tv;
    core::DocumentFilter filter;
    // Quotations already converted or void are not listed.
    filter.status = quotes ? std::string("Open") : f.status->currentData().toString().toStdString();
    if (const QVariant c = f.contact->currentData(); c.isValid()) filter.contact_id = c.toLongLong();
    // A date that does not read is refused under its field and narrows nothing.
    const auto from = f.from->read(), to = f.to->read();
    f.from->tidy();
    f.to->tidy();
    filter.from = from.value_or(std::string());
    filter.to = to.value_or(std::string());
    filter.text = f.search->text().toStdString();
    // The query result replaces the list's backing vector; only invoices and bills receive today_
    // for overdue marking.
    fill_list(list, &docs(list), quotes, core::find_documents(quotes ? "Quote" : doctype_of(*this, list), filter),
              quotes ? std::string() : today_);

    // What is shown, as the books hold it: the count, the total and what is still owed.
    core::Sum total, owed;
    // Void documents count in the shown number but not in either total. What a document still owes
    // never goes below zero: total 1000, paid 400 and credited 100 leave 500, and an overpaid
    // document adds 0.
    for (const core::Document& d : docs(list)) {
        if (d.status == "Void") continue;
        total += d.total;
        if (!quotes) owed += std::max(0.0, core::round2(d.total - d.paid - d.credited));
    }
    const int count = static_cast<int>(docs(list).size());
    // Reads, for instance, "3 shown · Total … · Still owed …"; quotations have no owed part.
    QString text = (count == 1 ? QStringLiteral("1 shown") : QStringLiteral("%1 shown").arg(count)) +
                   QStringLiteral("  ·  Total %1").arg(qs(core::money(core::round2(total.value()))));
    if (!quotes)
        text += QStringLiteral("  ·  Still owed %1").arg(qs(core::money(core::round2(owed.value()))));
    f.summary->setText(text);
}

// Exports the rows currently in view, in view order, under the list's own headings; a cancelled
// file choice does nothing, and a write failure is shown as an error.
void InvoicesScreen::_export_list(TableView* list) {
    const bool quotes = list == _quotes_tv;
    const auto columns = quotes ? quote_columns() : document_columns();
    std::vector<std::string> header;
    for (const Column& c : columns) header.push_back(c.heading.toStdString());
    // The rows as shown: narrowed and in the order of the heading last clicked.
    const std::vector<core::Document>& all = docs(list);
    std::vector<std::vector<core::Value>> rows;
    rows.reserve(all.size());
    for (int r = 0; r < list->row_count(); ++r) {
        // source_row maps a row as sorted and shown to its index in the backing vector.
        const core::Document& d = all[static_cast<size_t>(list->table()->source_row(r))];
        if (quotes)
            rows.push_back({d.number, d.contact_name, d.doc_date, d.total, d.status});
        else
            rows.push_back({d.number, d.contact_name, d.doc_date, d.total, d.paid, d.status});
    }
    const QString suggested = quotes ? QStringLiteral("Quotations.csv")
                              : list == _bills_tv ? QStringLiteral("Bills.csv")
                                                  : QStringLiteral("Invoices.csv");
    QString path = app_.prompts().save_file(QStringLiteral("Export CSV"), suggested, QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) return;
    // A name typed without an extension gets .csv added.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".csv");
    try {
        core::export_csv(path.toStdString(), header, rows);
    } catch (const std::exception& e) {
        app_.prompts().error(QString::fromUtf8(e.what()));
        return;
    }
    app_.prompts().info(QStringLiteral("Saved:\n%1").arg(path));
}

// Rebuilds the invoices screen through show_invoices, then restores the old screen's open tab and
// each list's sort column and order. Nothing is restored when there was no screen before or no new
// one is found.
void InvoicesScreen::reshow(App& app) {
    InvoicesScreen* before = app.content->findChild<InvoicesScreen*>();
    int tab = 0;
    std::vector<std::pair<int, Qt::SortOrder>> sorts;
    if (before) {
        tab = before->_tabs->currentIndex();
        // Sorts are saved in the fixed order quotations, invoices, bills, notes, and restored in
        // that same order.
        for (TableView* l : {before->_quotes_tv, before->_invoices_tv, before->_bills_tv, before->_notes_tv})
            sorts.emplace_back(l->table()->sort_column(), l->table()->sort_order());
    }
    app.show_invoices();
    // The screen before is gone (or going): only its new one is looked at.
    InvoicesScreen* now = nullptr;
    for (auto* s : app.content->findChildren<InvoicesScreen*>())
        if (s != before) now = s;
    if (!before || !now) return;
    now->_tabs->setCurrentIndex(tab);
    size_t i = 0;
    for (TableView* l : {now->_quotes_tv, now->_invoices_tv, now->_bills_tv, now->_notes_tv}) {
        const auto [column, order] = sorts[i++];
        // A column below zero means the list was unsorted, so the new list keeps its own order.
        if (column >= 0) l->sortByColumn(column, order);
    }
}

// The id of the first selected row, or none when nothing is selected.
std::optional<std::int64_t> InvoicesScreen::selected(TableView* list) const {
    const QVariantList ids = list->selected_ids();
    if (ids.isEmpty()) return std::nullopt;
    return ids.front().toLongLong();
}

// The quick invoice form, whose Add lines… action leads to the itemised dialog; the callback needs
// a customer and a positive amount, then numbers the invoice, creates it and rebuilds the screen.
FormDialog* InvoicesScreen::_dlg_invoice() {
    App& app = app_;
    return with_lines(app, app._form(QStringLiteral("New invoice"),
                     document_fields(app, {.number_label = QStringLiteral("Invoice no."),
                                           .number_default = AUTO_NUMBER,
                                           .contact_label = QStringLiteral("Customer"),
                                           .account_label = QStringLiteral("Income type"),
                                           .account_type = "Income"}),
                     [&app](const FormValues& v) -> std::optional<QString> {
                         // Each check returns its message; std::nullopt comes back only after the
                         // invoice is recorded and the screen rebuilt.
                         if (!v.id(CONTACT)) return QStringLiteral("Pick a customer.");
                         const double amount = v.num(AMOUNT);
                         if (!(amount > 0)) return QStringLiteral("Enter an amount.");
                         const QString typed = v.text(NUMBER);
                         const bool automatic = typed.isEmpty() || typed == AUTO_NUMBER;
                         // The number is taken in the invoice's own scope: an invoice that is refused gives
                         // it back.
                         core::tx([&] {
                             const std::string number =
                                 automatic ? core::next_invoice_number() : typed.toStdString();
                             core::create_invoice(v.str(DATE), v.id(CONTACT), amount, chosen(v, ACCOUNT),
                                                  v.num(VAT), "", number, v.str(MEMO), user_of(app),
                                                  chosen_enterprise(v));
                         });
                         InvoicesScreen::reshow(app);
                         return std::nullopt;
                     }),
                      DocumentKind::Invoice);
}

FormDialog* InvoicesScreen::_dlg_bill() {
    App& app = app_;
    return with_lines(app, app._form(QStringLiteral("New bill"),
                     document_fields(app, {.number_label = QStringLiteral("Bill no."),
                                           .contact_label = QStringLiteral("Supplier"),
                                           .account_label = QStringLiteral("Expense type"),
                                           .account_type = "Expense"}),
                     [&app](const FormValues& v) -> std::optional<QString> {
                         if (!v.id(CONTACT)) return QStringLiteral("Pick a supplier.");
                         const double amount = v.num(AMOUNT);
                         if (!(amount > 0)) return QStringLiteral("Enter an amount.");
                         // Bills have no number counter: the number goes in as typed, empty
                         // included, and no transaction wraps the call.
                         core::create_bill(v.str(DATE), v.id(CONTACT), amount, chosen(v, ACCOUNT), v.num(VAT),
                                           "", v.str(NUMBER), v.str(MEMO), user_of(app), chosen_enterprise(v));
                         InvoicesScreen::reshow(app);
                         return std::nullopt;
                     }),
                      DocumentKind::Bill);
}

// Quotations have no account or enterprise field, so create_quote receives neither.
FormDialog* InvoicesScreen::_dlg_quote() {
    App& app = app_;
    return with_lines(app, app._form(QStringLiteral("New quotation"),
                     document_fields(app, {.number_label = QStringLiteral("Quote no."),
                                           .number_default = AUTO_NUMBER,
                                           .contact_label = QStringLiteral("Customer")}),
                     [&app](const FormValues& v) -> std::optional<QString> {
                         if (!v.id(CONTACT)) return QStringLiteral("Pick a customer.");
                         const double amount = v.num(AMOUNT);
                         if (!(amount > 0)) return QStringLiteral("Enter an amount.");
                         const QString typed = v.text(NUMBER);
                         const bool automatic = typed.isEmpty() || typed == AUTO_NUMBER;
                         // From the quotations' own counter, in the quotation's own scope, as for invoices.
                         core::tx([&] {
                             const std::string number =
                                 automatic ? core::next_quote_number() : typed.toStdString();
                             core::create_quote(v.str(DATE), v.id(CONTACT), amount, v.num(VAT), number,
                                                v.str(MEMO));
                         });
                         InvoicesScreen::reshow(app);
                         return std::nullopt;
                     }),
                      DocumentKind::Quote);
}

FormDialog* InvoicesScreen::_convert_quote() {
    App& app = app_;
    const auto quote = selected(_quotes_tv);
    if (!quote) {
        app.prompts().info(QStringLiteral("Select a quotation first."));
        return nullptr;
    }
    // The invoice belongs in the month the sale was made: today first, the quotation's own date (read from
    // the books as the dialog opens) one key, Down, away.
    const auto all = core::open_documents("Quote");
    // Looked up among the open quotations; if the quotation is not found there, only today is
    // offered.
    const auto found = std::find_if(all.begin(), all.end(), [&](const auto& d) { return d.id == *quote; });
    const QString today = qs(core::today());
    QStringList dates{today + QStringLiteral(" (today)")};
    // The quotation's date is offered only when it differs from today, so the combo never lists
    // the same date twice.
    if (found != all.end() && qs(found->doc_date) != today)
        dates << qs(found->doc_date) + QStringLiteral(" (the quotation's date)");
    return app._form(QStringLiteral("Convert quotation to invoice"),
                     {Field::combo(DATE, QStringLiteral("Invoice date"), dates),
                      Field::account(ACCOUNT, QStringLiteral("Income type"), app._acc_choices({"Income"}))},
                     [&app, id = *quote](const FormValues& v) -> std::optional<QString> {
                         // The first ten characters are the ISO date, without the " (today)" or
                         // quotation-date suffix of the chosen entry.
                         const std::string date = v.str(DATE).substr(0, 10);
                         // An empty income-account choice reaches convert_quote as id 0.
                         core::convert_quote(id, chosen(v, ACCOUNT), user_of(app), date);
                         InvoicesScreen::reshow(app);
                         return std::nullopt;
                     });
}

FormDialog* InvoicesScreen::_pay_doc(TableView* list) {
    App& app = app_;
    const auto doc = selected(list);
    if (!doc) {
        app.prompts().info(QStringLiteral("Select a document first."));
        return nullptr;
    }
    // The dialog names what is being paid and offers what is still owed on it, as the books say now: the
    // list was drawn earlier and another window may have taken a payment since.
    const auto docs = core::open_documents(list == _bills_tv ? "Bill" : "Invoice");
    const auto found = std::find_if(docs.begin(), docs.end(), [&](const auto& d) { return d.id == *doc; });
    QString title = QStringLiteral("Record payment");
    QString owed_label = QStringLiteral("Amount"), owed_text;
    // A document that is no longer open keeps the plain title and an empty amount.
    if (found != docs.end()) {
        const bool bill = found->doctype == "Bill";
        const QString what = found->number.empty()
                                 ? (bill ? QStringLiteral("the bill") : QStringLiteral("the invoice"))
                                 : qs(found->number);
        title = (bill ? QStringLiteral("Payment of %1") : QStringLiteral("Payment for %1")).arg(what);
        if (!found->contact_name.empty())
            title +=
                (bill ? QStringLiteral(" to %1") : QStringLiteral(" from %1")).arg(qs(found->contact_name));
        // Total less paid less credited, rounded and never below zero: total 2500, paid 1000 and
        // credited 0 prefill 1500.
        const double owed = std::max(0.0, core::round2(found->total - found->paid - found->credited));
        owed_label = QStringLiteral("Amount (still owed: %1)").arg(qs(core::money(owed)));
        owed_text = amount_text(owed);
    }
    return app._form(
        title,
        {Field::date(DATE, QStringLiteral("Date")), Field::num(AMOUNT, owed_label, owed_text),
         Field::account(ACCOUNT, QStringLiteral("Cash/bank account"), app._acc_choices({}, true))},
        [&app, id = *doc](const FormValues& v) -> std::optional<QString> {
            const double amount = v.num(AMOUNT);
            if (!(amount > 0)) return QStringLiteral("Enter an amount.");
            // The amount may differ from what is owed; the only check here is that it is positive.
            core::pay_document(id, amount, chosen(v, ACCOUNT), v.str(DATE), user_of(app));
            InvoicesScreen::reshow(app);
            return std::nullopt;
        });
}


// Shared by the corrections: it takes the first selected id, then the document as the books hold
// it now, and tells the user when either is missing.
std::optional<core::Document> InvoicesScreen::selected_document(TableView* list) const {
    const auto id = selected(list);
    if (!id) {
        app_.prompts().info(list == _quotes_tv ? QStringLiteral("Select a quotation first.")
                                               : QStringLiteral("Select a document first."));
        return std::nullopt;
    }
    // As the books hold it now: another window may have changed it since the list was drawn.
    auto doc = list == _notes_tv ? document_now("CreditNote", *id) : document_now(doctype_of(*this, list), *id);
    // The notes list mixes both kinds, so an id not found as a credit note is tried again as a
    // debit note.
    if (!doc && list == _notes_tv) doc = document_now("DebitNote", *id);
    if (!doc) app_.prompts().info(QStringLiteral("This document is no longer in the books."));
    return doc;
}

// Each correction below opens its dialog only when selected_document found the document, and
// returns null otherwise.
FormDialog* InvoicesScreen::_void_doc(TableView* list) {
    const auto doc = selected_document(list);
    return doc ? void_document_dialog(app_, *doc) : nullptr;
}

FormDialog* InvoicesScreen::_reverse_payment(TableView* list) {
    const auto doc = selected_document(list);
    return doc ? reverse_payment_dialog(app_, *doc) : nullptr;
}

FormDialog* InvoicesScreen::_edit_quote() {
    const auto quote = selected_document(_quotes_tv);
    return quote ? edit_quote_dialog(app_, *quote) : nullptr;
}

FormDialog* InvoicesScreen::_note(TableView* list) {
    const auto doc = selected_document(list);
    return doc ? note_dialog(app_, *doc) : nullptr;
}

FormDialog* InvoicesScreen::_use_credit(TableView* list) {
    const auto doc = selected_document(list);
    return doc ? use_credit_dialog(app_, *doc) : nullptr;
}

FormDialog* InvoicesScreen::_refund() {
    const auto note = selected_document(_notes_tv);
    return note ? refund_dialog(app_, *note) : nullptr;
}

// Returns whatever _print_pdf returns; without PDF support built in, nothing is printed and
// nothing is returned.
std::optional<QString> InvoicesScreen::_print_invoice(TableView* list) {
    const auto doc = selected(list);
    if (!doc) {
        app_.prompts().info(QStringLiteral("Select a document first."));
        return std::nullopt;
    }
#ifdef TAVELO_WITH_PDFS
    return app_._print_pdf([&] { return pdfs::invoice_pdf(*doc); });
#else
    return std::nullopt;
#endif
}

// Only the invoices list has a receipt button, so this always reads the invoices selection.
std::optional<QString> InvoicesScreen::_print_receipt() {
    const auto doc = selected(_invoices_tv);
    if (!doc) {
        app_.prompts().info(QStringLiteral("Select a document first."));
        return std::nullopt;
    }
#ifdef TAVELO_WITH_PDFS
    // An invoice with nothing paid on it is the user's to mend: a warning, not a failure.
    try {
        // On success the PDF is shown and its path returned; a failure to produce the receipt is
        // shown as a warning and returns no path.
        const std::string path = pdfs::payment_receipt_pdf(*doc);
        app_._show_pdf(path);
        return qs(path);
    } catch (const std::exception& e) {
        app_.prompts().warning(QString::fromUtf8(e.what()));
    }
#endif
    return std::nullopt;
}

}  // namespace finance
