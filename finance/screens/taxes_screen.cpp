/*
 * Builds the taxes screen: a bar with the period's dates and the action buttons, above a scrolled
 * white area where that period's taxes are drawn. _compute_taxes checks both dates, draws the
 * caption and headings at once, and hands core::applicable_taxes to the FigureLoader. When the
 * result arrives, draw_taxes turns it into rows, a total, a note, and print and export buttons.
 * The VAT payment, WHT and PAYE forms are opened through the app; a saved VAT payment recomputes
 * the screen if it still exists. The screen joins the content area only once it is complete, and
 * taxes_screen finds it there by type.
 */
#include "finance/screens/taxes_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "core/clock.h"
#include "core/ledger.h"
#include "core/numbers.h"
#include "core/tax.h"
#include "finance/app.h"
#include "finance/screens/tax_register_window.h"
#include "finance/widgets/date_entry.h"
#include "finance/widgets/figure_loader.h"
#include "finance/widgets/flow_layout.h"
#include "finance/widgets/list_export.h"
#include "finance/widgets/style.h"

#ifdef TAVELO_WITH_PDFS
#include "pdfs/pdfs.h"
#endif

namespace finance {
namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

QString money_text(double amount, bool with_code = false) {
    return qs(core::money(amount, with_code));
}

// A row of the computed taxes: a text at the left that gives way, one at the right that does not.
QWidget* two_sided(QWidget* parent, const char* name, QLabel* left, QLabel* right) {
    auto* row = new QWidget(parent);
    row->setObjectName(QLatin1String(name));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(12, 3, 12, 3);
    // Both labels are moved into the row, whatever parent they were made with.
    left->setParent(row);
    right->setParent(row);
    left->setObjectName(QStringLiteral("left"));
    right->setObjectName(QStringLiteral("right"));
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(shrinkable(left), 1);
    h->addWidget(right);
    return row;
}

// The field key of the gross amount, shared by the WHT and PAYE forms.
const QString GROSS = QStringLiteral("gross");

}  // namespace

// findChild searches the whole content area, not only its direct children. The result is null when
// there is no content area or another screen is showing.
TaxesScreen* taxes_screen(App& app) {
    return app.content ? app.content->findChild<TaxesScreen*>() : nullptr;
}

TaxesScreen::TaxesScreen(App& app) : QWidget(nullptr), app_(app) {
    setObjectName(QStringLiteral("taxes_screen"));
    app._header(QStringLiteral("🧮  Taxes"),
                QStringLiteral("Indicative Ugandan taxes computed from your own records — for planning and "
                               "provisioning."));

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(24, 6, 24, 16);
    box->setSpacing(8);

    auto* bar_holder = new QWidget(this);
    auto* bar = new FlowLayout(bar_holder);
    // Every widget put on the bar is collected here, so that same_height can give them all one
    // height once the bar is built.
    std::vector<QWidget*> items;
    // A date field with its label and calendar button, kept together when the bar wraps.
    auto period = [&](const char* name, const QString& text, const std::string& value) {
        auto* holder = new QWidget(bar_holder);
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(label(text, 11, false, INK, holder));
        auto* entry = new DateEntry(text, qs(value), holder);
        entry->setObjectName(QLatin1String(name));
        entry->setFont(ui_font(11));
        // Room for about twelve average characters plus 16 pixels; with an average character width
        // of 7 px that is 7 × 12 + 16 = 100 px.
        entry->setFixedWidth(entry->fontMetrics().averageCharWidth() * 12 + 16);
        row->addWidget(entry);
        row->addWidget(app._cal_btn(holder, entry));
        connect(entry, &QLineEdit::returnPressed, this, [this] { guarded(this, [this] { _compute_taxes(); }); });
        bar->addWidget(holder);
        items.push_back(holder);
        return entry;
    };
    _from = period("from", QStringLiteral("From"), core::fy_start());
    _to = period("to", QStringLiteral("To"), core::today());

    auto button = [&](const char* name, const QString& text, const char* colour,
                      std::function<void()> command) {
        auto* b = app._flat(bar_holder, text, std::move(command), {.bg = colour, .points = 11});
        b->setObjectName(QLatin1String(name));
        bar->addWidget(b);
        items.push_back(b);
    };
    // A Viewer records nothing: those buttons are not there at all.
    const bool viewer = app.user_role == QLatin1String("Viewer");
    button("compute", QStringLiteral("Compute"), TEAL, [this] { _compute_taxes(); });
    if (!viewer) button("manage_taxes", QStringLiteral("⚙ Manage taxes"), GREEN, [this] { _manage_taxes(); });
    button("wht", QStringLiteral("🧮 WHT"), DARK, [this] { _wht_calc(); });
    if (!viewer) button("vat_payment", QStringLiteral("💸 Record VAT payment"), RED, [this] { _vat_pay(); });
    button("paye", QStringLiteral("🧾 PAYE"), DARK, [this] { _paye_calc(); });
    same_height(items);
    box->addWidget(bar_holder);
    // A refusal of either date shows under the bar, whose items keep one height.
    for (DateEntry* e : {_from, _to}) box->addWidget(e->note());

    auto* area = new QFrame(this);
    area->setObjectName(QStringLiteral("tax_area"));
    area->setStyleSheet(
        QStringLiteral("QFrame#tax_area { background: #ffffff; border: 1px solid #e2e8ea; }"));
    auto* inner = new QVBoxLayout(area);
    inner->setContentsMargins(1, 1, 1, 1);
    // A long register scrolls inside the area rather than making the window taller.
    scroll_ = new QScrollArea(area);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The body takes the viewport's width and there is no horizontal scroll bar, so wide content
    // is fitted to the width rather than scrolled sideways.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fill(scroll_->viewport(), WHITE);
    inner->addWidget(scroll_);
    box->addWidget(area, 1);
    _area = area;

    // Only a complete screen joins the content area; a failure of the figures then leaves it usable.
    setParent(app.content);
    app.content_layout()->addWidget(this, 1);
    // The loader must exist before the first _compute_taxes below, which hands it the work.
    loader = new FigureLoader(area);
    _compute_taxes();
}

void TaxesScreen::_compute_taxes() {
    // Both dates are tidied before either is tested, so each field shows its own refusal. The
    // error box names the first field that failed, the From date when both fail.
    const bool from_ok = _from->tidy(), to_ok = _to->tidy();
    if (!from_ok || !to_ok) {
        app_.prompts().error((from_ok ? _to : _from)->refusal());
        return;
    }
    // Both reads are dereferenced without a check because tidy succeeded for each field.
    const std::string from = *_from->read(), to = *_to->read();

    // The caption and the headings at once, the rows once the worker has worked them out.
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("tax_body"));
    fill(body, WHITE);
    auto* box = new QVBoxLayout(body);
    box->setContentsMargins(12, 12, 12, 12);
    box->setSpacing(2);
    auto* caption = shrinkable(
        label(QStringLiteral("Taxes for this business · %1 to %2").arg(qs(from), qs(to)), 13, true, TEAL));
    caption->setObjectName(QStringLiteral("tax_caption"));
    caption->setContentsMargins(12, 0, 12, 6);
    box->addWidget(caption);
    box->addWidget(two_sided(body, "tax_heading", label(QStringLiteral("Tax"), 10, true, MUT),
                             label(QStringLiteral("Authority        Amount"), 10, true, MUT)));
    // The last item of the layout, a stretch, keeps the caption and headings at the top until the
    // rows arrive. draw_taxes takes it out before adding the rows.
    box->addStretch(1);

    // The earlier drawing goes after the current event: the event may have come from inside it.
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroll_->setWidget(body);
    _body = body;

    // The worker copies the dates, so it does not depend on this call's locals. The drawing
    // callback captures this call's body and box and draws into them.
    loader->load([from, to] { return core::applicable_taxes(from, to); },
                 [this, body, box, from, to](const std::vector<core::ApplicableTax>& taxes) {
                     draw_taxes(body, box, taxes, from, to);
                 });
}

void TaxesScreen::draw_taxes(QWidget* body, QVBoxLayout* box, const std::vector<core::ApplicableTax>& taxes,
                             const std::string& from, const std::string& to) {
    // The stretch was the last item added, so takeAt(count - 1) returns it; deleting it frees the
    // spacer before the rows go in.
    delete box->takeAt(box->count() - 1);  // the stretch goes under the rows
    double total = 0;
    for (const auto& t : taxes) {
        // A manual tax has no computed amount: it shows "use calculator" in a muted colour and
        // stays out of the total. For example, taxes of 180,000 and 60,000 plus one manual tax
        // total 240,000.
        const QString value = t.manual ? QStringLiteral("use calculator") : money_text(t.amount);
        box->addWidget(two_sided(
            body, "tax_row", label(QStringLiteral("%1  (%2)").arg(qs(t.name), qs(t.basis)), 11, false, INK),
            label(QStringLiteral("%1     %2").arg(qs(t.authority), value), 11, false, t.manual ? MUT : INK)));
        if (!t.manual) total += t.amount;
    }
    box->addSpacing(6);
    auto* rule = new QFrame(body);
    rule->setObjectName(QStringLiteral("tax_rule"));
    rule->setFixedHeight(2);
    fill(rule, "#dde4e6");
    auto* rule_row = new QHBoxLayout;
    rule_row->setContentsMargins(12, 0, 12, 0);  // under the rows' texts
    rule_row->addWidget(rule);
    box->addLayout(rule_row);
    box->addSpacing(4);
    QWidget* sum = app_._line(body, QStringLiteral("Total indicative tax (auto-computed)"), money_text(total),
                              true, RED, 0, 13);
    sum->setObjectName(QStringLiteral("tax_total"));
    box->addWidget(sum);
    box->addSpacing(8);
    // Only those who have the "Manage taxes" button are pointed to it.
    QString words = QStringLiteral(
        "Indicative, from your own records — confirm final liabilities with your accountant / URA.");
    if (app_.user_role != QLatin1String("Viewer"))
        words += QStringLiteral(" Add or remove taxes with “Manage taxes”.");
    auto* note = label(words, 9, false, MUT, body);
    note->setObjectName(QStringLiteral("tax_note"));
    note->setWordWrap(true);
    note->setMaximumWidth(760);
    note->setContentsMargins(12, 0, 12, 0);
    box->addWidget(note);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 8, 12, 0);
    row->addStretch(1);
    // The print button appears only when HAS_PDF holds. Built without TAVELO_WITH_PDFS,
    // _print_taxes does nothing.
    if (HAS_PDF) {
        auto* print = app_._flat(body, QStringLiteral("🖨 Print tax summary (PDF)"),
                                 [this, from, to] { _print_taxes(from, to); }, {.bg = GREEN, .points = 10});
        print->setObjectName(QStringLiteral("print_taxes"));
        row->addWidget(print);
    }
    // The file holds the rows as drawn: tax, authority and amount, then the total.
    std::vector<std::vector<core::Value>> rows;
    for (const auto& t : taxes)
        rows.push_back({t.name + "  (" + t.basis + ")", t.authority,
                        t.manual ? core::Value(std::string("use calculator")) : plain_amount(t.amount)});
    rows.push_back({std::string("Total indicative tax (auto-computed)"), nullptr, plain_amount(total)});
    const QString title = QStringLiteral("Taxes %1 to %2").arg(qs(from), qs(to));
    // The title and rows are copied into the callback, so an export writes the figures as drawn
    // even after the date fields have been changed.
    auto* exp = app_._flat(body, QStringLiteral("⬇ Export CSV"),
                           [this, title, rows] {
                               export_rows(app_.prompts(), title, {"Tax", "Authority", "Amount"}, rows);
                           },
                           {.bg = DARK, .points = 10});
    exp->setObjectName(QStringLiteral("export_taxes"));
    row->addWidget(exp);
    box->addLayout(row);
    // A closing stretch keeps the block at the top when it is shorter than the area.
    box->addStretch(1);
}

void TaxesScreen::_print_taxes(const std::string& from, const std::string& to) {
#ifdef TAVELO_WITH_PDFS
    // Without TAVELO_WITH_PDFS the dates are only marked as used, and nothing is printed.
    app_._print_pdf([&] { return pdfs::tax_summary_pdf(from, to); });
#else
    (void)from;
    (void)to;
#endif
}

TaxRegisterWindow* TaxesScreen::_manage_taxes() {
    // Only the app's direct children are searched, which is where each TaxRegisterWindow is placed
    // by its constructor. A hidden window, such as one closed but not yet deleted, is passed over,
    // and a new window opens instead.
    for (auto* open : app_.findChildren<TaxRegisterWindow*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!open->isVisible()) continue;
        open->raise();
        open->activateWindow();
        return open;
    }
    auto* w = new TaxRegisterWindow(app_);
    w->show();
    return w;
}

FormDialog* TaxesScreen::_vat_pay() {
    // The callback captures the App by reference and the screen through a QPointer, so a screen
    // deleted while the form is open is never called.
    App& app = app_;
    const QString date = QStringLiteral("date"), amount = QStringLiteral("amount"),
                  from = QStringLiteral("from");
    QPointer<TaxesScreen> self(this);
    return app._form(
        QStringLiteral("Record VAT payment to URA"),
        {Field::date(date, QStringLiteral("Date paid")), Field::num(amount, QStringLiteral("Amount paid")),
         Field::account(from, QStringLiteral("Paid from"), app._acc_choices({}, true))},
        [&app, self, date, amount, from](const FormValues& v) -> std::optional<QString> {
            // Written as a negated test so that zero, negative amounts and NaN are all refused.
            if (!(v.num(amount) > 0)) return QStringLiteral("Enter the amount paid.");
            // No account chosen (none to choose) goes to the posting as an id no account has,
            // so the posting itself refuses it and writes nothing.
            core::record_vat_payment(v.str(date), v.num(amount), v.id(from).value_or(0),
                                     app.user.value_or(QString()).toStdString());
            app.prompts().info(
                QStringLiteral("VAT payment recorded — it will not distort future VAT returns."));
            if (self) self->_compute_taxes();
            return std::nullopt;
        });
}

FormDialog* TaxesScreen::_wht_calc() {
    App& app = app_;
    const QString rate = QStringLiteral("rate");
    return app._form(QStringLiteral("Withholding tax (WHT) calculator"),
                     {Field::num(GROSS, QStringLiteral("Gross payment")),
                      Field::num(rate, QStringLiteral("Rate % (default 6)"), QStringLiteral("6"))},
                     [&app, rate](const FormValues& v) -> std::optional<QString> {
                         const double gross = v.num(GROSS);
                         if (!(gross > 0)) return QStringLiteral("Enter an amount.");
                         // The rate is typed in percent and passed as a fraction, so 6 becomes
                         // 0.06. The net is the gross less the withholding: a withholding of
                         // 60,000 on 1,000,000 leaves 940,000.
                         const double wht = core::wht_amount(gross, v.num(rate) / 100);
                         app.prompts().info(QStringLiteral("WHT to withhold: %1\nNet to pay supplier: %2")
                                                .arg(money_text(wht, true), money_text(gross - wht, true)));
                         return std::nullopt;
                     });
}

FormDialog* TaxesScreen::_paye_calc() {
    App& app = app_;
    return app._form(QStringLiteral("PAYE calculator (monthly)"),
                     {Field::num(GROSS, QStringLiteral("Gross monthly salary"))},
                     [&app](const FormValues& v) -> std::optional<QString> {
                         const double gross = v.num(GROSS);
                         if (!(gross > 0)) return QStringLiteral("Enter an amount.");
                         // compute_paye takes the monthly gross alone, and the net pay shown is
                         // the gross less its result.
                         const double paye = core::compute_paye(gross);
                         app.prompts().info(QStringLiteral("PAYE (monthly): %1\nNet pay: %2")
                                                .arg(money_text(paye, true), money_text(gross - paye, true)));
                         return std::nullopt;
                     });
}

}  // namespace finance
