/*
 * Builds the itemised form of an invoice, bill or quotation. LineRows holds the editable lines:
 * each row has one chooser offering an empty choice, the stock items and the accounts, plus a
 * description, quantity, unit, price, VAT rate, worked-out amount and, where tagged, an
 * enterprise. Every edit re-runs update_totals, which passes only complete lines to
 * core::work_out_lines. itemised_dialog puts the rows into a form with date, number, contact, due
 * date and memo. On save it creates the document inside core::tx and redraws the invoices screen.
 */
#include "finance/screens/itemised_dialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "core/db.h"
#include "core/documents.h"
#include "core/enterprises.h"
#include "core/numbers.h"
#include "finance/app.h"
#include "finance/screens/invoices_screen.h"
#include "finance/screens/stock_screen.h"
#include "finance/widgets/date_entry.h"
#include "finance/widgets/enterprise_choice.h"
#include "finance/widgets/flat_button.h"
#include "finance/widgets/form_dialog.h"
#include "finance/widgets/style.h"

namespace finance {
namespace {

// Field keys, shared by the field list and the save callback's lookups; LINES also names the
// LineRows widget.
const QString DATE = QStringLiteral("date"), NUMBER = QStringLiteral("number"),
              CONTACT = QStringLiteral("contact"), DUE = QStringLiteral("due"), MEMO = QStringLiteral("memo"),
              LINES = QStringLiteral("lines");
// Default text of the number field for invoices and quotations; on save, this text or an empty
// field means the next number is drawn from the books.
const QString AUTO_NUMBER = QStringLiteral("(auto)");

// The columns' widths, shared by the headings and every row so that they line up.
constexpr int WHAT_W = 210, DESCRIPTION_W = 150, QTY_W = 60, UNIT_W = 40, PRICE_W = 95, VAT_W = 105,
              AMOUNT_W = 100, ENTERPRISE_W = 120;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Money text as core::money writes it with its second argument false, used for prices, line
// amounts and the three totals.
QString amount_text(double amount) {
    return qs(core::money(amount, false));
}

// A typed number; empty text is `empty`, text that is not a number is not-a-number.
double number_of(const QLineEdit* edit, double empty) {
    const QString text = edit->text().trimmed();
    if (text.isEmpty()) return empty;
    // An unparseable text becomes NaN, so a test such as qty > 0 is false for it: "abc" neither
    // counts in the totals nor passes silently as zero.
    return core::parse_amount(text.toStdString()).value_or(std::numeric_limits<double>::quiet_NaN());
}

// A muted column heading fixed to the same width constant as its row field, so headings and fields
// line up.
QLabel* heading(const QString& text, int width, Qt::Alignment align = Qt::AlignLeft) {
    auto* l = label(text, 10, false, MUT);
    l->setFixedWidth(width);
    l->setAlignment(align | Qt::AlignVCenter);
    return l;
}

}  // namespace

// texts_ and choices_ are built in step: position 0 is the empty choice, then one per item, then
// one per account. With 2 items and 3 accounts both hold 6 entries and index 3 is the first
// account. tagged_ gives the rows an enterprise column only for invoices and bills in books that
// have enterprises.
LineRows::LineRows(DocumentKind kind, std::vector<core::Item> items, const AccChoices& accounts, int rows)
    : kind_(kind), tagged_(kind != DocumentKind::Quote && core::have_enterprises()), items_(std::move(items)) {
    setObjectName(LINES);
    texts_ << QString();
    choices_.push_back({});
    // names is indexed with the same i as items_, so it is expected to hold one name per item.
    const std::vector<QString> names = item_choices(items_);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        texts_ << names[i];
        choices_.push_back({i, std::nullopt});
    }
    for (qsizetype i = 0; i < accounts.labels.size(); ++i) {
        texts_ << accounts.labels[i];
        // accounts.rows is read by the same index as accounts.labels, so the two must stay the
        // same length and order.
        choices_.push_back({std::nullopt, accounts.rows[static_cast<std::size_t>(i)].id});
    }

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(6);
    head->addWidget(heading(QStringLiteral("Item or account"), WHAT_W));
    head->addWidget(heading(QStringLiteral("Description"), DESCRIPTION_W));
    head->addWidget(heading(QStringLiteral("Qty"), QTY_W, Qt::AlignRight));
    head->addWidget(heading(QString(), UNIT_W));
    head->addWidget(heading(QStringLiteral("Unit price"), PRICE_W, Qt::AlignRight));
    head->addWidget(heading(QStringLiteral("VAT"), VAT_W));
    head->addWidget(heading(QStringLiteral("Amount"), AMOUNT_W, Qt::AlignRight));
    // The heading matches the per-row enterprise chooser that add_row adds only when tagged_.
    if (tagged_) head->addWidget(heading(QStringLiteral("Enterprise"), ENTERPRISE_W));
    head->addStretch(1);
    box->addLayout(head);

    auto* holder = new QWidget;
    fill(holder, WHITE);
    list_ = new QVBoxLayout(holder);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(4);
    // The stretch stays last: add_row inserts each row before it, so rows stack from the top.
    list_->addStretch(1);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("lines_scroll"));
    scroll_->setWidget(holder);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Three lines show as the form opens, five at most before they scroll: the form fits a netbook's screen.
    scroll_->setMinimumHeight(3 * 34);
    scroll_->setMaximumHeight(5 * 34);
    box->addWidget(scroll_, 1);

    auto* foot = new QHBoxLayout;
    foot->setContentsMargins(0, 0, 0, 0);
    foot->setSpacing(16);
    auto* more =
        new FlatButton(this, QStringLiteral("＋ Line"), [this] { add_row(); }, {.bg = MUT, .points = 10});
    more->setObjectName(QStringLiteral("add_line"));
    foot->addWidget(more);
    foot->addStretch(1);
    net_ = label(QString(), 11, false, INK);
    net_->setObjectName(QStringLiteral("net"));
    vat_ = label(QString(), 11, false, INK);
    vat_->setObjectName(QStringLiteral("vat_total"));
    total_ = label(QString(), 12, true, INK);
    total_->setObjectName(QStringLiteral("total"));
    foot->addWidget(net_);
    foot->addWidget(vat_);
    foot->addWidget(total_);
    box->addLayout(foot);

    // update_totals runs even when rows is zero, so the net, VAT and total labels always get their
    // text.
    for (int i = 0; i < rows; ++i) add_row();
    update_totals();
}

void LineRows::add_row() {
    Row r;
    r.box = new QWidget;
    auto* line = new QHBoxLayout(r.box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);

    // The chooser lists texts_ in order; each entry's data is its index into choices_.
    r.what = new QComboBox(r.box);
    r.what->setFont(ui_font(11));
    r.what->view()->setFont(ui_font(11));
    r.what->addItems(texts_);
    // Each position carries its choice, so the divider between items and accounts shifts nothing.
    for (int i = 0; i < static_cast<int>(texts_.size()); ++i) r.what->setItemData(i, i);
    const int items = static_cast<int>(items_.size());
    // The divider goes after the last item (position items + 1, since 0 is the empty choice), only
    // when both items and accounts exist. It takes a position itself: with 2 items and 3 accounts
    // it sits at 3, so the first account moves to 4 while its data stays 3.
    if (items > 0 && static_cast<int>(texts_.size()) > items + 1) r.what->insertSeparator(items + 1);
    r.what->setFixedWidth(WHAT_W);
    r.description = new QLineEdit(r.box);
    r.description->setFont(ui_font(11));
    r.description->setFixedWidth(DESCRIPTION_W);
    r.qty = new QLineEdit(r.box);
    r.qty->setFont(ui_font(11));
    r.qty->setAlignment(Qt::AlignRight);
    r.qty->setFixedWidth(QTY_W);
    r.unit = label(QString(), 10, false, MUT);
    r.unit->setFixedWidth(UNIT_W);
    r.price = new QLineEdit(r.box);
    r.price->setFont(ui_font(11));
    r.price->setAlignment(Qt::AlignRight);
    r.price->setFixedWidth(PRICE_W);
    r.vat = new QComboBox(r.box);
    r.vat->setFont(ui_font(11));
    r.vat->view()->setFont(ui_font(11));
    // One entry per VAT rate kind, with its code as data, so choose_vat and line_of work by code
    // rather than by position.
    for (const auto& k : core::VAT_RATE_KINDS)
        r.vat->addItem(qs(core::vat_rate_label(k.code)), QString::fromLatin1(k.code));
    r.vat->setFixedWidth(VAT_W);
    r.amount = label(QString(), 11, false, INK);
    r.amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    r.amount->setFixedWidth(AMOUNT_W);
    if (tagged_) {
        r.enterprise = enterprise_box(r.box, default_enterprise_);
        r.enterprise->setFont(ui_font(11));
        r.enterprise->setFixedWidth(ENTERPRISE_W);
    }
    // The button captures the row's box rather than its index, because indices shift after
    // removals; the row is looked up in rows_ at click time.
    QWidget* row_box = r.box;
    r.remove = new FlatButton(r.box, QStringLiteral("🗑"),
                              [this, row_box] {
                                  for (int i = 0; i < count(); ++i)
                                      if (rows_[static_cast<std::size_t>(i)].box == row_box)
                                          return remove_row(i);
                              },
                              {.bg = MUT, .points = 9, .pad_x = 6, .pad_y = 3});
    r.remove->setAccessibleName(QStringLiteral("Remove the line"));
    // enterprise is null on untagged rows, and the check leaves it out of the line.
    for (QWidget* w : std::initializer_list<QWidget*>{r.what, r.description, r.qty, r.unit, r.price, r.vat,
                                                      r.amount, r.enterprise, r.remove})
        if (w) line->addWidget(w);
    line->addStretch(1);

    QComboBox* what = r.what;
    connect(r.what, &QComboBox::currentIndexChanged, this, [this, what] {
        chosen(what);
        update_totals();
    });
    for (QLineEdit* e : {r.qty, r.price})
        connect(e, &QLineEdit::textChanged, this, [this] { update_totals(); });
    connect(r.vat, &QComboBox::currentIndexChanged, this, [this] { update_totals(); });
    // Enter walks along the line, as it walks from field to field in the rest of the form.
    for (QLineEdit* e : {r.description, r.qty, r.price})
        connect(e, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });

    // Inserted just before the trailing stretch.
    list_->insertWidget(list_->count() - 1, r.box);
    rows_.push_back(r);
    // A new row starts at the current default VAT rate.
    choose_vat(count() - 1, default_vat_);
    // The rows never scroll sideways: the area is as wide as a row and its scroll bar.
    scroll_->setMinimumWidth(r.box->sizeHint().width() + scroll_->verticalScrollBar()->sizeHint().width());
    rename();
    update_totals();
}

// An index out of range does nothing. The row is copied before it is erased so its box can still
// be reached; deleteLater defers destruction because this can run from the row's own remove
// button, and hide takes it off screen at once.
void LineRows::remove_row(int row) {
    if (row < 0 || row >= count()) return;
    const Row r = rows_[static_cast<std::size_t>(row)];
    rows_.erase(rows_.begin() + row);
    r.box->hide();
    r.box->deleteLater();
    // A form keeps one row to type into.
    if (rows_.empty()) add_row();
    rename();
    update_totals();
}

// Object names carry the row's current position, so after a removal every later row's names move
// down by one.
void LineRows::rename() {
    for (int i = 0; i < count(); ++i) {
        const Row& r = at(i);
        r.what->setObjectName(QStringLiteral("line_what_%1").arg(i));
        r.description->setObjectName(QStringLiteral("line_description_%1").arg(i));
        r.qty->setObjectName(QStringLiteral("line_qty_%1").arg(i));
        r.unit->setObjectName(QStringLiteral("line_unit_%1").arg(i));
        r.price->setObjectName(QStringLiteral("line_price_%1").arg(i));
        r.vat->setObjectName(QStringLiteral("line_vat_%1").arg(i));
        r.amount->setObjectName(QStringLiteral("line_amount_%1").arg(i));
        r.remove->setObjectName(QStringLiteral("line_remove_%1").arg(i));
    }
}

// Finds the row that owns this chooser and ignores a chooser it does not know. The empty choice
// clears the unit and the placeholder but leaves typed text. Any real choice sets an empty
// quantity to 1.
void LineRows::chosen(QComboBox* what) {
    const Row* r = nullptr;
    for (const Row& each : rows_)
        if (each.what == what) r = &each;
    if (!r) return;
    const Choice c = choice_of(what);
    if (!c.item && !c.account_id) {
        r->unit->clear();
        r->description->setPlaceholderText(QString());
        return;
    }
    if (r->qty->text().trimmed().isEmpty()) r->qty->setText(QStringLiteral("1"));
    if (c.item) {
        const core::Item& item = items_[*c.item];
        r->unit->setText(qs(item.unit));
        r->description->setPlaceholderText(qs(item.name));
        // A sale at the item's selling price, a purchase at what it has cost so far.
        const double price = kind_ == DocumentKind::Bill ? item.cost_price : item.selling_price;
        // A zero or negative price writes nothing, so whatever price was typed stays.
        if (price > 0) r->price->setText(amount_text(price));
    } else {
        r->unit->clear();
        // The placeholder is the account text after its first two-space gap: "A  B  C" gives "B
        // C".
        r->description->setPlaceholderText(what->currentText().section(QStringLiteral("  "), 1));
    }
}

// The position's stored index picks the choice. A divider has no data, so it reads as 0, the empty
// choice, and an index out of range gives an empty Choice.
LineRows::Choice LineRows::choice_of(const QComboBox* what) const {
    const QVariant held = what->currentData();
    const int at = held.isValid() ? held.toInt() : 0;
    return at >= 0 && at < static_cast<int>(choices_.size()) ? choices_[static_cast<std::size_t>(at)]
                                                             : Choice{};
}

// Maps the account id to its choices_ index, then findData turns that index into the chooser's
// position, so the divider is accounted for. An id not offered changes nothing.
void LineRows::choose_account(int row, std::int64_t id) {
    for (std::size_t i = 0; i < choices_.size(); ++i)
        if (choices_[i].account_id == id) {
            what(row)->setCurrentIndex(what(row)->findData(static_cast<int>(i)));
        }
}

void LineRows::set_default_enterprise(std::int64_t id) {
    default_enterprise_ = id;
    for (const Row& r : rows_)
        if (r.enterprise) r.enterprise->setCurrentIndex(std::max(0, r.enterprise->findData(QVariant::fromValue<qlonglong>(id))));
}

void LineRows::set_default_vat(const std::string& code) {
    default_vat_ = code;
    for (int i = 0; i < count(); ++i) choose_vat(i, code);
}

void LineRows::choose_vat(int row, const std::string& code) {
    // A code not in the list leaves the row's rate as it was.
    const int at = vat(row)->findData(qs(code));
    if (at >= 0) vat(row)->setCurrentIndex(at);
}

// A row is dropped only when it has no choice and all three typed texts are empty. A row with only
// a description still becomes a line, for the engine to refuse.
std::optional<core::DocumentLine> LineRows::line_of(const Row& r) const {
    const Choice c = choice_of(r.what);
    const QString description = r.description->text().trimmed();
    if (!c.item && !c.account_id && description.isEmpty() && r.qty->text().trimmed().isEmpty() &&
        r.price->text().trimmed().isEmpty())
        return std::nullopt;
    core::DocumentLine line;
    if (c.item) line.item_id = items_[*c.item].id;
    line.account_id = c.account_id;
    line.description = description.toStdString();
    // An empty quantity is 0 but an empty price is NaN, so neither counts as complete in
    // update_totals.
    line.qty = number_of(r.qty, 0);
    line.unit_price = number_of(r.price, std::numeric_limits<double>::quiet_NaN());
    line.vat_code = r.vat->currentData().toString().toStdString();
    line.enterprise_id = enterprise_in(r.enterprise);
    return line;
}

std::vector<core::DocumentLine> LineRows::lines() const {
    std::vector<core::DocumentLine> out;
    for (const Row& r : rows_)
        if (auto line = line_of(r)) out.push_back(std::move(*line));
    return out;
}

void LineRows::update_totals() {
    // Only the complete lines are worked out: a half-typed one shows no amount and counts for nothing yet.
    std::vector<core::DocumentLine> complete;
    std::vector<const Row*> of;
    for (const Row& r : rows_) {
        r.amount->clear();
        auto line = line_of(r);
        // A line counts only with an item or account, qty > 0 and unit_price >= 0, written negated
        // so that NaN fails. Quantity "2" with an empty price is skipped.
        if (!line || (!line->item_id && !line->account_id) || !(line->qty > 0) || !(line->unit_price >= 0))
            continue;
        complete.push_back(std::move(*line));
        of.push_back(&r);
    }
    // Stays default-constructed when there is nothing to work out or the working out throws.
    core::LineTotals totals;
    try {
        if (!complete.empty()) totals = core::work_out_lines(complete);
    } catch (const std::exception&) {
        complete.clear();  // a figure too large to work out: nothing is shown for it
    }
    // complete and of stay index-aligned, so line i's net is shown on row of[i].
    for (std::size_t i = 0; i < complete.size(); ++i) of[i]->amount->setText(amount_text(complete[i].net));
    net_->setText(QStringLiteral("Net %1").arg(amount_text(totals.net)));
    vat_->setText(QStringLiteral("VAT %1").arg(amount_text(totals.vat)));
    total_->setText(QStringLiteral("Total %1").arg(amount_text(totals.total)));
}

// Builds the form with three starting rows, offering expense accounts for a bill and income
// accounts otherwise. A bill's number starts empty; invoices and quotations start at the automatic
// marker.
FormDialog* itemised_dialog(App& app, DocumentKind kind, const QuickFormStart& start) {
    const bool bill = kind == DocumentKind::Bill, quote = kind == DocumentKind::Quote;
    const QString title = bill    ? QStringLiteral("New bill with lines")
                          : quote ? QStringLiteral("New quotation with lines")
                                  : QStringLiteral("New invoice with lines");
    const QString number_default = bill ? QString() : AUTO_NUMBER;
    auto* rows = new LineRows(kind, core::items(), app._acc_choices({bill ? "Expense" : "Income"}), 3);
    // An amount typed in the quick form is the first line, so nothing typed there is lost.
    if (start.amount > 0) {
        // The account is picked only when one was given; quantity 1 and the typed amount then fill
        // the first row.
        if (start.account_id) rows->choose_account(0, *start.account_id);
        rows->qty(0)->setText(QStringLiteral("1"));
        rows->price(0)->setText(amount_text(start.amount));
    }
    // Applies the quick form's VAT rate to all three starting rows and to every row added later.
    rows->set_default_vat(start.vat_code);
    if (start.enterprise_id) rows->set_default_enterprise(*start.enterprise_id);

    // The due date (valid until) may stay empty: a date entry of its own, as the form's are, that allows it.
    auto* due =
        new DateEntry(quote ? QStringLiteral("Valid until") : QStringLiteral("Due date"), start.due, nullptr);
    due->setObjectName(DUE);
    due->setFont(ui_font(12));
    chars_wide(due, 27);
    // The due-date entry is boxed with the app's calendar button and placed in the form as a block
    // field.
    QWidget* due_box = due->boxed(app._cal_btn(nullptr, due));

    std::vector<Field> fields{
        Field::date(DATE, QStringLiteral("Date"), start.date),
        Field::text(NUMBER,
                    bill    ? QStringLiteral("Bill no.")
                    : quote ? QStringLiteral("Quote no.")
                            : QStringLiteral("Invoice no."),
                    start.number.isEmpty() ? number_default : start.number),
        Field::contact(CONTACT, bill ? QStringLiteral("Supplier") : QStringLiteral("Customer")),
        Field::block(DUE, quote ? QStringLiteral("Valid until") : QStringLiteral("Due date"), due_box),
        Field::text(MEMO, QStringLiteral("Description"), start.memo),
        Field::block(LINES, QStringLiteral("Lines"), rows)};

    auto* d = app._form(
        title, std::move(fields), [&app, kind, rows, due](const FormValues& v) -> std::optional<QString> {
            // A missing contact is refused before anything is read or written, and the form stays
            // as typed.
            if (!v.id(CONTACT))
                return kind == DocumentKind::Bill ? QStringLiteral("Pick a supplier.")
                                                  : QStringLiteral("Pick a customer.");
            const std::string due_date = due->take();
            std::vector<core::DocumentLine> lines = rows->lines();
            const QString typed = v.text(NUMBER);
            // Only invoices and quotations use automatic; a bill always passes the number as
            // typed, even an empty one.
            const bool automatic = typed.isEmpty() || typed == AUTO_NUMBER;
            // An empty name when no one is signed in; it goes to invoices and bills only.
            const std::string user = app.user.value_or(QString()).toStdString();
            // The number is taken in the document's own scope: a document that is refused gives it back.
            core::tx([&] {
                switch (kind) {
                    case DocumentKind::Invoice:
                        core::create_itemised_invoice(
                            v.str(DATE), v.id(CONTACT), std::move(lines), due_date,
                            automatic ? core::next_invoice_number() : typed.toStdString(), v.str(MEMO), user);
                        break;
                    case DocumentKind::Bill:
                        core::create_itemised_bill(v.str(DATE), v.id(CONTACT), std::move(lines), due_date,
                                                   typed.toStdString(), v.str(MEMO), user);
                        break;
                    case DocumentKind::Quote:
                        core::create_itemised_quote(
                            v.str(DATE), v.id(CONTACT), std::move(lines),
                            automatic ? core::next_quote_number() : typed.toStdString(), v.str(MEMO),
                            due_date);
                        break;
                }
            });
            // Runs only after tx returns, so a document that is refused leaves the screen as it
            // was.
            InvoicesScreen::reshow(app);
            return std::nullopt;
        });
    if (start.contact_id) {
        // The contact drop-down lists "(none)", then the contacts in the engine's order.
        const auto all = core::contacts();
        // Position i + 1 skips "(none)". A contact id with no match leaves the drop-down at its
        // default.
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].id == *start.contact_id)
                static_cast<QComboBox*>(d->input(CONTACT))->setCurrentIndex(static_cast<int>(i) + 1);
    }
    return d;
}

}  // namespace finance
