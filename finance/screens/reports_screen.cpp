/*
 * Draws the financial reports in one content-area screen. A period of two DateEntry fields sits in
 * the page header above a wrap-around bar with one button per view. Each view reads the period
 * with _rng, stores itself through shown() as redraw_, empties the area with _rep_clear, sets
 * _print_kind, then hands a core query to the FigureLoader and draws the result into the returned
 * body. As it draws it fills _export, and the aged and ratios views also keep their figures for
 * printing. Enter in a date field and _print_report replay redraw_; _export_current writes
 * _export. The general ledger first goes through a LedgerChooser dialog.
 */
#include "finance/screens/reports_screen.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <map>

#include "core/chart.h"
#include "core/clock.h"
#include "core/csv.h"
#include "core/dashboard.h"
#include "core/db.h"
#include "core/enterprises.h"
#include "core/numbers.h"
#include "core/statements.h"
#include "finance/app.h"
#include "finance/widgets/date_entry.h"
#include "finance/widgets/figure_loader.h"
#include "finance/widgets/flow_layout.h"
#include "finance/widgets/style.h"
#include "finance/widgets/table_view.h"

#ifdef TAVELO_WITH_PDFS
#include "pdfs/pdfs.h"
#endif

namespace finance {
namespace {

constexpr const char* AREA_BORDER = "#e2e8ea";
constexpr const char* RULE = "#dde4e6";
// The aged view lists at most this many documents; the CSV export keeps them all.
constexpr int AGED_SHOWN = 12;
// Width of each date field in average characters; 12 is added in pixels on top.
constexpr int PERIOD_CHARS = 12;
// Shown by _print_report when the view on show has set no _print_kind.
const QString NO_PDF = QStringLiteral("Open a statement first (this one has no PDF).");

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Money text without the currency code.
QString m(double amount) {
    return qs(core::money(amount, false));
}

// Money text, or nothing for a zero side.
QString m_or_empty(double amount) {
    // Only an exact zero is blanked, so a trial-balance row shows just the side it has.
    return amount == 0 ? QString() : m(amount);
}

std::string u8(const QString& s) {
    return s.toStdString();
}

// Figures right-aligned in columns of 12, two blanks apart, for the fixed-width font.
QString columns12(std::initializer_list<QString> cells) {
    QStringList out;
    // A positive field width right-aligns the text: a 7-character figure gets five leading blanks,
    // so figures line up under one another in the fixed-width font.
    for (const QString& c : cells) out << QStringLiteral("%1").arg(c, 12);
    return out.join(QStringLiteral("  "));
}

// The first four characters of the To text: the budget's year.
QString year_of(const std::string& to) {
    // Assumes the To text begins with a four-digit year, as the date fields give it.
    return qs(to).left(4);
}

}  // namespace

// ---- the account chooser of the general ledger ----

LedgerChooser::LedgerChooser(App& app, ReportsScreen* screen) : QDialog(&app), screen_(screen) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("ledger_chooser"));
    setWindowTitle(QStringLiteral("General Ledger"));
    dialog_frame(this);
    fill(this, WHITE);
    resize(300, 120);
    // It belongs to the screen that opened it: leaving the screen closes it.
    connect(screen, &QObject::destroyed, this, &QWidget::close);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(14, 12, 14, 12);
    box->setSpacing(8);
    box->addWidget(label(QStringLiteral("Choose an account"), 12, true, INK));
    accounts_ = new QComboBox(this);
    accounts_->setObjectName(QStringLiteral("account"));
    accounts_->setEditable(false);
    accounts_->setFont(ui_font(11));
    // rows_ keeps the accounts in the same order as the combo items, so the combo index picks the
    // account handed to the screen.
    rows_ = core::accounts(false);
    for (const auto& a : rows_) accounts_->addItem(qs(a.code + "  " + a.name));
    // With no accounts the index is -1, and show_ledger then only closes.
    accounts_->setCurrentIndex(rows_.empty() ? -1 : 0);
    box->addWidget(accounts_);
    auto* show =
        app._flat(this, QStringLiteral("Show"), [this] { show_ledger(); }, {.bg = TEAL, .points = 11});
    show->setObjectName(QStringLiteral("show"));
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    bar->addWidget(show);
    box->addLayout(bar);
}

void LedgerChooser::keyPressEvent(QKeyEvent* event) {
    // Enter shows the ledger, as dialogs save on Enter; Escape closes, as QDialog does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        guarded(this, [this] { show_ledger(); });
        return;
    }
    QDialog::keyPressEvent(event);
}

void LedgerChooser::show_ledger() {
    const int at = accounts_->currentIndex();
    // The index is read first; WA_DeleteOnClose deletes the dialog later, through deleteLater, so
    // rows_ can still be read after close().
    close();
    // A null screen_, no selection or an index past rows_ ends here with only the dialog closed.
    if (!screen_ || at < 0 || at >= static_cast<int>(rows_.size())) return;
    // The account is passed by value, since the ledger view keeps it for its redraws after this
    // dialog is gone.
    screen_->_rep_gl_of(rows_[static_cast<size_t>(at)]);
}

// ---- the screen ----

ReportsScreen::ReportsScreen(App& app) : QWidget(nullptr), app_(app) {
    setObjectName(QStringLiteral("reports_screen"));
    QWidget* band = app._header(QStringLiteral("📈  Financial Reports"),
                                QStringLiteral("Bankable statements for funders, lenders and management."));

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(24, 6, 24, 16);
    box->setSpacing(8);

    auto* bar_holder = new QWidget(this);
    // FlowLayout wraps the view buttons onto further rows when the screen is narrow.
    auto* bar = new FlowLayout(bar_holder);
    // The period sits at the right of the page header, so that the eight views keep a row (two on a
    // netbook) to themselves.
    auto* period = new QWidget(band);
    auto* p = new QHBoxLayout(period);
    p->setContentsMargins(0, 0, 0, 0);
    p->setSpacing(6);
    // Made in reading order, which is the order Tab walks them.
    auto field = [&](const char* name, const QString& caption, const QString& text) {
        auto* name_label = label(caption, 11, false, INK, period);
        p->addWidget(name_label, 0, Qt::AlignTop);
        // The entry gets its caption, which can then name the field in its own refusal.
        auto* e = new DateEntry(caption, text, period);
        e->setObjectName(QLatin1String(name));
        e->setFont(ui_font(11));
        // Level with the entry, above the refusal that may show under it.
        name_label->setFixedHeight(e->sizeHint().height());
        // Sized from the font, so the field fits a date in whatever font the desktop uses.
        e->setFixedWidth(QFontMetrics(e->font()).averageCharWidth() * PERIOD_CHARS + 12);
        auto* cal = app._cal_btn(period, e);
        cal->setObjectName(QStringLiteral("%1_calendar").arg(QLatin1String(name)));
        p->addWidget(e->boxed(cal), 0, Qt::AlignTop);
        // Enter draws the view shown again for the new period.
        connect(e, &QLineEdit::returnPressed, this, [this] {
            if (!redraw_) return;
            const auto again = redraw_;  // the drawing replaces redraw_ while it runs
            guarded(this, again);
        });
        return e;
    };
    // The period starts at the start of the financial year and ends today.
    _from = field("from", QStringLiteral("From"), qs(core::fy_start()));
    p->addSpacing(6);
    _to = field("to", QStringLiteral("To"), qs(core::today()));
    // Assumes the header band's layout is a QHBoxLayout; the period goes at its end, aligned to
    // the bottom.
    static_cast<QHBoxLayout*>(band->layout())->addWidget(period, 0, Qt::AlignBottom);

    struct View {
        const char* name;
        const char* text;
        std::function<void()> run;
    };
    // Each button runs its view's method; the two enterprise views below are added only when
    // enterprises exist.
    const View views[] = {
        {"income_statement", "Income Statement", [this] { _rep_pl(); }},
        {"balance_sheet", "Balance Sheet", [this] { _rep_bs(); }},
        {"cash_flow", "Cash Flow", [this] { _rep_cf(); }},
        {"trial_balance", "Trial Balance", [this] { _rep_tb(); }},
        {"general_ledger", "General Ledger", [this] { _rep_gl(); }},
        {"budget", "Budget vs Actual", [this] { _rep_budget(); }},
        {"aged", "Aged Debtors", [this] { _rep_aged(); }},
        {"aged_payables", "Aged Payables", [this] { _rep_aged_payables(); }},
        {"ratios", "📊 Ratios", [this] { _rep_ratios(); }},
    };
    std::vector<View> shown_views(std::begin(views), std::end(views));
    if (core::have_enterprises()) {
        shown_views.push_back(
            {"by_enterprise", "Income statement by enterprise", [this] { _rep_by_enterprise(); }});
        shown_views.push_back(
            {"gross_margins", "Gross margin by enterprise", [this] { _rep_gross_margins(); }});
    }
    std::vector<QWidget*> buttons;
    for (const View& v : shown_views) {
        auto* b = app._flat(bar_holder, QString::fromUtf8(v.text), v.run,
                            {.bg = TEAL, .points = 10, .pad_x = 10, .pad_y = 6});
        b->setObjectName(QLatin1String(v.name));
        bar->addWidget(b);
        buttons.push_back(b);
    }
    // Wrapped rows of buttons would look ragged without one common height.
    same_height(buttons);
    box->addWidget(bar_holder);

    auto* area = new QFrame(this);
    area->setObjectName(QStringLiteral("report_area"));
    area->setStyleSheet(QStringLiteral("QFrame#report_area { background: %1; border: 1px solid %2; }")
                            .arg(QLatin1String(WHITE), QLatin1String(AREA_BORDER)));
    area_box_ = new QVBoxLayout(area);
    area_box_->setContentsMargins(1, 1, 1, 1);
    area_box_->setSpacing(0);
    area_ = area;
    box->addWidget(area, 1);
    // Every view's loading goes through this loader over the report area, so each load replaces
    // the one before it in the same area.
    loader = new FigureLoader(area);

    // Drawn last, since _rep_pl needs the date fields, the area layout and the loader made above.
    _rep_pl();

    // Only a complete screen joins the content area.
    setParent(app.content);
    app.content_layout()->addWidget(this, 1);
}

std::pair<std::string, std::string> ReportsScreen::_rng() {
    // Both fields show their refusal at once; the first is thrown.
    const bool from_ok = _from->tidy(), to_ok = _to->tidy();
    if (!from_ok) _from->take();
    if (!to_ok) _to->take();
    // Both fields are valid here, so these takes return the two date texts.
    return {_from->take(), _to->take()};
}

void ReportsScreen::shown(std::function<void()> redraw) {
    // redraw_ is what Enter in a date field and _print_report run to draw the same view again.
    redraw_ = std::move(redraw);
}

QWidget* ReportsScreen::_rep_clear(const QString& title) {
    // Every item of the area is taken out, the previous view's head, scroll and button bar alike.
    while (QLayoutItem* item = area_box_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the area at once (so nothing finds it there), deleted after the current event: the
            // press that redraws may come from a button of the area itself.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    _gl_tv = nullptr;
    // The export of the old view is dropped at once: its shown_in points at a list that is being
    // deleted, and it must not be exported while the new figures are still loading.
    _export.reset();

    auto* head = new QWidget(area_);
    fill(head, WHITE);
    auto* h = new QVBoxLayout(head);
    h->setContentsMargins(12, 10, 12, 6);
    h->setSpacing(2);
    // The company name heads each report, above the title.
    auto* company = shrinkable(label(app_._company(), 14, true, INK, head));
    company->setObjectName(QStringLiteral("report_company"));
    auto* caption = shrinkable(label(title, 12, true, TEAL, head));
    caption->setObjectName(QStringLiteral("report_title"));
    h->addWidget(company);
    h->addWidget(caption);
    area_box_->addWidget(head);

    auto* scroll = new QScrollArea(area_);
    scroll->setObjectName(QStringLiteral("report_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A slim bar in the palette's greys, not the platform's grey box with arrows.
    scroll->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { width: 10px; background: #ffffff; margin: 0; }"
                       "QScrollBar::handle:vertical { background: #c9d3d6; border-radius: 4px; min-height: "
                       "24px; margin: 0 2px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    // The body is the widget each view draws into; its QVBoxLayout is what body_layout casts back.
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("report_body"));
    fill(body, WHITE);
    auto* b = new QVBoxLayout(body);
    b->setContentsMargins(0, 4, 0, 8);
    b->setSpacing(0);
    scroll->setWidget(body);
    fill(scroll->viewport(), WHITE);
    area_box_->addWidget(scroll, 1);

    auto* bar_holder = new QWidget(area_);
    fill(bar_holder, WHITE);
    auto* bar = new QHBoxLayout(bar_holder);
    bar->setContentsMargins(12, 6, 12, 10);
    bar->setSpacing(8);
    bar->addStretch(1);
    // The Print button is shown whenever PDFs are built in; views with no PDF answer it with
    // NO_PDF.
    if (HAS_PDF) {
        auto* print = app_._flat(bar_holder, QStringLiteral("🖨 Print / PDF"), [this] { _print_report(); },
                                 {.bg = TEAL, .points = 10, .pad_x = 12, .pad_y = 7});
        print->setObjectName(QStringLiteral("print"));
        bar->addWidget(print);
    }
    auto* exp = app_._flat(bar_holder, QStringLiteral("⬇ Export CSV"), [this] { _export_current(); },
                           {.bg = DARK, .points = 10, .pad_x = 12, .pad_y = 7});
    exp->setObjectName(QStringLiteral("export"));
    bar->addWidget(exp);
    area_box_->addWidget(bar_holder);
    // The returned body gets its content only when the loader's second callable runs.
    return body;
}

QVBoxLayout* ReportsScreen::body_layout(QWidget* body) const {
    // Valid only for a body made by _rep_clear, whose layout is a QVBoxLayout.
    return static_cast<QVBoxLayout*>(body->layout());
}

void ReportsScreen::heading(QWidget* body, const QString& text) {
    auto* l = label(text, 10, true, MUT, body);
    l->setObjectName(QStringLiteral("section"));
    l->setContentsMargins(12, 8, 12, 2);
    body_layout(body)->addWidget(l);
}

void ReportsScreen::rule(QWidget* body) {
    auto* bar = new QWidget(body);
    bar->setObjectName(QStringLiteral("rule"));
    bar->setFixedHeight(2);
    fill(bar, RULE);
    auto* holder = new QWidget(body);
    auto* h = new QHBoxLayout(holder);
    h->setContentsMargins(12, 6, 12, 6);
    h->addWidget(bar);
    body_layout(body)->addWidget(holder);
}

QWidget* ReportsScreen::figures_row(QWidget* body, const QString& text, const QString& figures,
                                    const char* color, bool bold, int size, const char* label_color) {
    auto* row = new QWidget(body);
    row->setObjectName(QStringLiteral("figures_row"));
    fill(row, WHITE);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(12, 3, 12, 3);
    auto* l = shrinkable(label(text, size, bold, label_color, row));
    l->setObjectName(QStringLiteral("line_label"));
    auto* v = new QLabel(figures, row);
    v->setObjectName(QStringLiteral("line_value"));
    // The figures use the fixed font, so columns12 text lines up from row to row.
    QFont f = fixed_font(size);
    f.setBold(bold);
    v->setFont(f);
    paint(v, color);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(l, 1);
    h->addWidget(v);
    body_layout(body)->addWidget(row);
    return row;
}

// ---- the statements ----

void ReportsScreen::_rep_pl() {
    // The period is read before shown() and _rep_clear, so a refused date throws before anything
    // changes and the view on show stays as it was.
    const auto [from, to] = _rng();
    shown([this] { _rep_pl(); });
    QWidget* body = _rep_clear(QStringLiteral("Income Statement · %1 to %2").arg(qs(from), qs(to)));
    // _print_kind tells _print_report which PDF goes with the view; views that leave it empty have
    // none.
    _print_kind = QStringLiteral("pl");
    // from and to are captured by value, so the worker does not read the date fields.
    loader->load(
        [from, to] { return core::income_statement(from, to); },
        [this, body](const core::IncomeStatement& s) {
            QVBoxLayout* b = body_layout(body);
            heading(body, QStringLiteral("INCOME"));
            for (const auto& l : s.income)
                b->addWidget(app_._line(body, qs(l.name), m(l.amount), false, INK, 1));
            b->addWidget(app_._line(body, QStringLiteral("Total income"), m(s.total_income), true, GREEN));
            heading(body, QStringLiteral("EXPENSES"));
            for (const auto& l : s.expense)
                b->addWidget(app_._line(body, qs(l.name), m(l.amount), false, INK, 1));
            b->addWidget(app_._line(body, QStringLiteral("Total expenses"), m(s.total_expense), true, RED));
            rule(body);
            // A result of exactly zero counts as a profit.
            const bool profit = s.net_profit >= 0;
            b->addWidget(app_._line(body, profit ? QStringLiteral("NET PROFIT") : QStringLiteral("NET LOSS"),
                                    m(s.net_profit), true, profit ? GREEN : RED, 0, 14));
            b->addStretch(1);

            ReportExport e{QStringLiteral("Income Statement"), {"Section", "Account", "Amount"}, {}};
            for (const auto& l : s.income) e.rows.push_back({"Income", l.name, l.amount});
            e.rows.push_back({"", "Total income", s.total_income});
            for (const auto& l : s.expense) e.rows.push_back({"Expense", l.name, l.amount});
            e.rows.push_back({"", "Total expenses", s.total_expense});
            // The label is "Net profit" even for a loss; the amount then carries the minus sign.
            e.rows.push_back({"", "Net profit", s.net_profit});
            _export = std::move(e);
        });
}

void ReportsScreen::_rep_bs() {
    // Only the To date is used: a balance sheet is drawn as at one day, but both fields are still
    // checked.
    const std::string to = _rng().second;
    shown([this] { _rep_bs(); });
    QWidget* body = _rep_clear(QStringLiteral("Balance Sheet · as at %1").arg(qs(to)));
    _print_kind = QStringLiteral("bs");
    loader->load(
        [to] { return core::balance_sheet(to); },
        [this, body](const core::BalanceSheet& s) {
            QVBoxLayout* b = body_layout(body);
            auto section = [&](const QString& name, const std::vector<core::StatementLine>& lines,
                               const QString& total, double amount, const char* colour) {
                heading(body, name);
                for (const auto& l : lines)
                    b->addWidget(app_._line(body, qs(l.name), m(l.amount), false, INK, 1));
                b->addWidget(app_._line(body, total, m(amount), true, colour));
            };
            section(QStringLiteral("ASSETS"), s.assets, QStringLiteral("Total assets"), s.total_assets, TEAL);
            section(QStringLiteral("LIABILITIES"), s.liabilities, QStringLiteral("Total liabilities"),
                    s.total_liabilities, RED);
            section(QStringLiteral("EQUITY"), s.equity, QStringLiteral("Total equity"), s.total_equity, DARK);
            rule(body);
            // This total is added up on screen from the two engine totals and set against Total
            // assets above.
            b->addWidget(app_._line(body, QStringLiteral("Liabilities + Equity"),
                                    m(s.total_liabilities + s.total_equity), true, INK, 0, 13));
            auto* check = label(
                s.balances ? QStringLiteral("✓ Balanced") : QStringLiteral("⚠ Not balanced — check entries"),
                10, true, s.balances ? GREEN : RED, body);
            check->setObjectName(QStringLiteral("balance_check"));
            check->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            check->setContentsMargins(12, 4, 12, 4);
            b->addWidget(check);
            b->addStretch(1);

            ReportExport e{QStringLiteral("Balance Sheet"), {"Section", "Account", "Amount"}, {}};
            for (const auto& l : s.assets) e.rows.push_back({"Asset", l.name, l.amount});
            for (const auto& l : s.liabilities) e.rows.push_back({"Liability", l.name, l.amount});
            for (const auto& l : s.equity) e.rows.push_back({"Equity", l.name, l.amount});
            _export = std::move(e);
        });
}

void ReportsScreen::_rep_cf() {
    const auto [from, to] = _rng();
    shown([this] { _rep_cf(); });
    QWidget* body = _rep_clear(QStringLiteral("Cash Flow · %1 to %2").arg(qs(from), qs(to)));
    _print_kind = QStringLiteral("cf");
    loader->load(
        [from, to] { return core::cash_flow(from, to); },
        [this, body](const core::CashFlow& s) {
            QVBoxLayout* b = body_layout(body);
            b->addWidget(app_._line(body, QStringLiteral("Opening cash & bank"), m(s.opening), false, MUT));
            heading(body, QStringLiteral("CASH IN"));
            for (const auto& l : s.inflows)
                b->addWidget(app_._line(body, qs(l.name), m(l.amount), false, GREEN, 1));
            heading(body, QStringLiteral("CASH OUT"));
            // Outflows show as positive figures in brackets, while the export below negates them:
            // an outflow of 300 shows as (300) and is written as -300.
            for (const auto& l : s.outflows)
                b->addWidget(
                    app_._line(body, qs(l.name), QStringLiteral("(%1)").arg(m(l.amount)), false, RED, 1));
            rule(body);
            b->addWidget(app_._line(body, QStringLiteral("Net cash movement"), m(s.net), true,
                                    s.net >= 0 ? GREEN : RED));
            b->addWidget(
                app_._line(body, QStringLiteral("Closing cash & bank"), m(s.closing), true, TEAL, 0, 13));
            b->addStretch(1);

            ReportExport e{QStringLiteral("Cash Flow"), {"Direction", "Source", "Amount"}, {}};
            for (const auto& l : s.inflows) e.rows.push_back({"In", l.name, l.amount});
            // Negated so the exported amounts add up to the net movement with the inflows.
            for (const auto& l : s.outflows) e.rows.push_back({"Out", l.name, -l.amount});
            e.rows.push_back({"", "Net", s.net});
            e.rows.push_back({"", "Closing", s.closing});
            _export = std::move(e);
        });
}

void ReportsScreen::_rep_tb() {
    const std::string to = _rng().second;
    shown([this] { _rep_tb(); });
    QWidget* body = _rep_clear(QStringLiteral("Trial Balance · as at %1").arg(qs(to)));
    _print_kind = QStringLiteral("tb");
    loader->load(
        [to] { return core::trial_balance(to); },
        [this, body](const core::TrialBalance& tb) {
            QVBoxLayout* b = body_layout(body);
            // The head's words sit over the figures' columns, in the figures' own font.
            figures_row(body, QStringLiteral("Account"),
                        columns12({QStringLiteral("Debit"), QStringLiteral("Credit")}), MUT, true, 11, MUT);
            for (const auto& r : tb.rows)
                figures_row(body, qs(r.code + "  " + r.name),
                            columns12({m_or_empty(r.debit), m_or_empty(r.credit)}), INK);
            rule(body);
            // A difference under one cent still counts as even: debits of 1000.004 against credits
            // of 1000.00 differ by 0.004 and show green.
            const bool even = std::fabs(tb.total_debit - tb.total_credit) < 0.01;
            // The totals in the figures' own columns, under the rows they add up.
            const char* colour = even ? GREEN : RED;
            figures_row(body, QStringLiteral("TOTALS"), columns12({m(tb.total_debit), m(tb.total_credit)}),
                        colour, true, 11, colour);
            b->addStretch(1);

            ReportExport e{QStringLiteral("Trial Balance"), {"Code", "Account", "Debit", "Credit"}, {}};
            for (const auto& r : tb.rows) e.rows.push_back({r.code, r.name, r.debit, r.credit});
            _export = std::move(e);
        });
}

// ---- the general ledger ----

LedgerChooser* ReportsScreen::_rep_gl() {
    // One chooser at a time: a second press brings the open one to the front.
    if (chooser_ && chooser_->isVisible()) {
        chooser_->raise();
        chooser_->activateWindow();
        return chooser_;
    }
    chooser_ = new LedgerChooser(app_, this);
    chooser_->show();
    return chooser_;
}

void ReportsScreen::_rep_gl_of(const core::Account& account) {
    const auto [from, to] = _rng();
    // The account is captured by value, so Enter and Print can draw this ledger again after the
    // chooser is gone.
    shown([this, account] { _rep_gl_of(account); });
    QWidget* body =
        _rep_clear(QStringLiteral("General Ledger · %1 %2").arg(qs(account.code), qs(account.name)));
    // There is no ledger PDF; a print request shows NO_PDF.
    _print_kind.clear();
    loader->load(
        [id = account.id, from, to] { return core::general_ledger(id, from, to); },
        [this, body, account](core::LedgerListing& gl) {
            QVBoxLayout* b = body_layout(body);
            b->addWidget(app_._line(body, QStringLiteral("Opening balance"), m(gl.opening), false, MUT));

            auto* list = new TableView(body,
                                       // Wide enough for a whole date in the desktop's font.
                                       {{QStringLiteral("Date"), 100},
                                        {QStringLiteral("Description"), 240},
                                        {QStringLiteral("Debit"), 100, Qt::AlignRight},
                                        {QStringLiteral("Credit"), 100, Qt::AlignRight},
                                        {QStringLiteral("Balance"), 110, Qt::AlignRight}},
                                       12);
            list->setObjectName(QStringLiteral("ledger"));
            auto* holder = new QWidget(body);
            auto* h = new QHBoxLayout(holder);
            h->setContentsMargins(12, 4, 12, 4);
            h->addWidget(list);
            b->addWidget(holder, 1);
            // _gl_tv is set again each time a ledger is drawn, and _rep_clear sets it back to
            // null.
            _gl_tv = list;

            // The figures for the export first: the list then takes the rows themselves.
            ReportExport e{QStringLiteral("General Ledger %1").arg(qs(account.code)),
                           {"Date", "Description", "Debit", "Credit", "Balance"},
                           {}};
            e.rows.reserve(gl.rows.size());
            for (const auto& r : gl.rows) e.rows.push_back({r.date, r.memo, r.debit, r.credit, r.balance});
            // Lets _export_current write the rows in the order the list currently shows them.
            e.shown_in = list;
            _export = std::move(e);

            const int count = static_cast<int>(gl.rows.size());
            // The cell callback reads gl_rows_; the last callable moves the listing's rows there,
            // after which gl.rows is empty.
            list->table()->reset(
                count,
                [this](int row, int column) -> QString {
                    const core::LedgerRow& r = gl_rows_[static_cast<size_t>(row)];
                    switch (column) {
                        case 0:
                            return qs(r.date);
                        case 1:
                            return qs(r.memo.value_or(""));
                        case 2:
                            return m_or_empty(r.debit);
                        case 3:
                            return m_or_empty(r.credit);
                        default:
                            return m(r.balance);
                    }
                },
                [](int row) { return QVariant(row); }, [&] { gl_rows_ = std::move(gl.rows); });

            b->addWidget(app_._line(body, QStringLiteral("Closing balance"), m(gl.closing), true, TEAL));
        });
}

// ---- budget against actual ----

void ReportsScreen::_rep_budget() {
    // The budget year is the year of the To date; From is checked but otherwise unused.
    const QString year = year_of(_rng().second);
    shown([this] { _rep_budget(); });
    QWidget* body = _rep_clear(QStringLiteral("Budget vs Actual · %1").arg(year));
    _print_kind.clear();
    loader->load(
        [year = u8(year)] { return core::budget_vs_actual(year); },
        [this, body, year](const auto& rows) {
            QVBoxLayout* b = body_layout(body);
            // Only roles other than Viewer get the button that sets a budget.
            if (app_.user_role != QLatin1String("Viewer")) {
                auto* set = app_._flat(body, QStringLiteral("✎ Set a budget…"), [this] { _dlg_set_budget(); },
                                       {.bg = GREEN, .points = 10, .pad_x = 12, .pad_y = 7});
                set->setObjectName(QStringLiteral("set_budget"));
                auto* holder = new QWidget(body);
                auto* h = new QHBoxLayout(holder);
                h->setContentsMargins(12, 6, 12, 6);
                h->addWidget(set);
                h->addStretch(1);
                b->addWidget(holder);
            }
            figures_row(
                body, QStringLiteral("Account"),
                columns12({QStringLiteral("Budget"), QStringLiteral("Actual"), QStringLiteral("Variance")}),
                MUT, true, 11, MUT);
            for (const auto& r : rows)
                figures_row(body, qs(r.code + "  " + r.name),
                            columns12({m(r.budget), m(r.actual), m(r.variance)}),
                            r.variance >= 0 ? GREEN : RED);
            if (rows.empty()) {
                auto* none = label(QStringLiteral("No budgets set yet — click “Set a budget…”."), 11, false,
                                   MUT, body);
                none->setObjectName(QStringLiteral("no_budgets"));
                none->setContentsMargins(12, 8, 12, 8);
                b->addWidget(none);
            }
            b->addStretch(1);

            ReportExport e{QStringLiteral("Budget vs Actual %1").arg(year),
                           {"Code", "Account", "Budget", "Actual", "Variance"},
                           {}};
            for (const auto& r : rows) e.rows.push_back({r.code, r.name, r.budget, r.actual, r.variance});
            _export = std::move(e);
        });
}

FormDialog* ReportsScreen::_dlg_set_budget() {
    const QString year = year_of(_rng().second);
    QPointer<ReportsScreen> self(this);
    // The year is fixed when the form opens, from the To date at that moment.
    return app_._form(QStringLiteral("Set budget for %1").arg(year),
                      {Field::account(QStringLiteral("account"), QStringLiteral("Account"),
                                      app_._acc_choices({"Income", "Expense"})),
                       Field::num(QStringLiteral("amount"), QStringLiteral("Budget for the year"))},
                      [self, year](const FormValues& v) -> std::optional<QString> {
                          const double amount = v.num(QStringLiteral("amount"));
                          // The same !(x > 0) test refuses zero, negative and NaN amounts.
                          if (!(amount > 0)) return QStringLiteral("Enter an amount.");
                          const auto account = v.id(QStringLiteral("account"));
                          if (!account) return QStringLiteral("Choose an account.");
                          core::set_budget(*account, u8(year), amount);
                          // Redraws the budget view, which reads the period fields again.
                          if (self) self->_rep_budget();
                          return std::nullopt;
                      });
}

// ---- by enterprise ----

TableView* ReportsScreen::cells_list(QWidget* body, const char* name, const QStringList& headings,
                                     std::vector<QStringList> cells, bool sortable) {
    std::vector<Column> columns;
    for (int i = 0; i < headings.size(); ++i)
        columns.push_back({headings[i], i == 0 ? 200 : 110, i == 0 ? Qt::AlignLeft : Qt::AlignRight});
    auto* list =
        new TableView(body, std::move(columns), std::min<int>(static_cast<int>(cells.size()) + 1, 14));
    list->setObjectName(QLatin1String(name));
    list->setSortingEnabled(sortable);
    auto* holder = new QWidget(body);
    auto* h = new QHBoxLayout(holder);
    h->setContentsMargins(12, 4, 12, 4);
    h->addWidget(list);
    body_layout(body)->addWidget(holder, 1);
    const int count = static_cast<int>(cells.size());
    list->table()->reset(
        count,
        [this](int row, int column) { return enterprise_cells_[static_cast<size_t>(row)].value(column); },
        [](int row) { return QVariant(row); }, [&] { enterprise_cells_ = std::move(cells); });
    return list;
}

void ReportsScreen::_rep_by_enterprise() {
    const auto [from, to] = _rng();
    shown([this] { _rep_by_enterprise(); });
    QWidget* body =
        _rep_clear(QStringLiteral("Income statement by enterprise · %1 to %2").arg(qs(from), qs(to)));
    _print_kind = QStringLiteral("pl_ent");
    loader->load([from, to] { return core::income_statement_by_enterprise(from, to); },
                 [this, body](const core::IncomeStatementByEnterprise& s) {
                     QStringList headings{QStringLiteral("Account")};
                     // The export has a Section column that the screen leaves out; the screen's
                     // first column is the account name.
                     std::vector<std::string> columns{"Section", "Account"};
                     for (const auto& c : s.columns) {
                         headings << qs(c.name);
                         columns.push_back(c.name);
                     }
                     ReportExport e{QStringLiteral("Income Statement by Enterprise"), columns, {}};
                     std::vector<QStringList> cells;
                     // Each line goes both to the screen's cells and to the export, so the two
                     // keep the same row order.
                     auto add = [&](const char* section, const std::string& name,
                                    const std::vector<double>& amounts) {
                         QStringList row{qs(name)};
                         std::vector<core::Value> values{section, name};
                         for (double a : amounts) {
                             row << m(a);
                             values.emplace_back(a);
                         }
                         cells.push_back(row);
                         e.rows.push_back(std::move(values));
                     };
                     for (const auto& r : s.income) add("Income", r.name, r.amounts);
                     // The total lines pass one amount per enterprise column, just as the account
                     // lines do.
                     add("", "Total income", s.total_income);
                     for (const auto& r : s.expense) add("Expense", r.name, r.amounts);
                     add("", "Total expenses", s.total_expense);
                     add("", "Net profit", s.net_profit);
                     // The totals stay under the rows they add up: this list does not sort.
                     cells_list(body, "by_enterprise_list", headings, std::move(cells), false);
                     _export = std::move(e);
                 });
}

void ReportsScreen::_rep_gross_margins() {
    const auto [from, to] = _rng();
    shown([this] { _rep_gross_margins(); });
    QWidget* body = _rep_clear(QStringLiteral("Gross margin by enterprise · %1 to %2").arg(qs(from), qs(to)));
    _print_kind = QStringLiteral("gm");
    loader->load(
        [from, to] { return core::gross_margins(from, to); },
        [this, body](const std::vector<core::GrossMargin>& rows) {
            QVBoxLayout* b = body_layout(body);
            // Only Admin and Accountant get the quantities and budgets button; other roles see the
            // figures only.
            if (app_.user_role == QLatin1String("Admin") || app_.user_role == QLatin1String("Accountant")) {
                auto* set = app_._flat(body, QStringLiteral("✎ Quantities and budgets…"),
                                       [this] { _dlg_enterprise_year(); },
                                       {.bg = GREEN, .points = 10, .pad_x = 12, .pad_y = 7});
                set->setObjectName(QStringLiteral("enterprise_year"));
                auto* holder = new QWidget(body);
                auto* h = new QHBoxLayout(holder);
                h->setContentsMargins(12, 6, 12, 6);
                h->addWidget(set);
                h->addStretch(1);
                b->addWidget(holder);
            }
            auto opt = [](const std::optional<double>& v) { return v ? m(*v) : QString(); };
            ReportExport e{QStringLiteral("Gross Margins"),
                           {"Enterprise", "Kind", "Income", "Direct costs", "Gross margin", "Quantity",
                            "Unit", "Margin per unit", "Budget", "Variance"},
                           {}};
            std::vector<QStringList> cells;
            double total = 0;
            for (const auto& g : rows) {
                std::optional<double> variance;
                // A variance exists only when there is a budget: a margin of 1500 against a budget
                // of 1200 gives 300.
                if (g.budget) variance = core::round_to(g.margin - *g.budget, 2);
                cells.push_back(
                    {qs(g.name), m(g.income), m(g.direct_costs), m(g.margin),
                     g.quantity && !g.unit.empty() ? qs(core::quantity_text(*g.quantity) + " " + g.unit)
                                                   : QString(),
                     g.margin_per_unit ? m(*g.margin_per_unit) : QString(), opt(g.budget), opt(variance)});
                // The export has ten columns, including Kind and Unit, against eight on screen;
                // only the row count has to match for the reordering on export.
                e.rows.push_back({g.name, g.kind, g.income, g.direct_costs, g.margin, g.quantity,
                                  g.unit.empty() ? core::Value() : core::Value(g.unit), g.margin_per_unit,
                                  g.budget, variance});
                // Summed from the unrounded margins and rounded only for display.
                total += g.margin;
            }
            // This list sorts; _export_current writes its rows in the order they are shown.
            e.shown_in = cells_list(
                body, "gross_margins_list",
                {QStringLiteral("Enterprise"), QStringLiteral("Income"), QStringLiteral("Direct costs"),
                 QStringLiteral("Gross margin"), QStringLiteral("Quantity"),
                 QStringLiteral("Margin per unit"), QStringLiteral("Budget"), QStringLiteral("Variance")},
                std::move(cells), true);
            b->addWidget(app_._line(body, QStringLiteral("Total gross margin"), m(core::round_to(total, 2)),
                                    true, total >= 0 ? GREEN : RED));
            _export = std::move(e);
        });
}

FormDialog* ReportsScreen::_dlg_enterprise_year() {
    const QString year = year_of(_rng().second);
    const std::vector<core::Enterprise> list = core::enterprises();
    // What is stored for the year, to start from.
    std::map<std::int64_t, core::GrossMargin> stored;
    // Reads the calendar year of the To date, from the first of January to the last of December,
    // whatever the From field says.
    for (auto& g : core::gross_margins(u8(year) + "-01-01", u8(year) + "-12-31")) stored[g.enterprise_id] = g;
    // An empty field stands for no stored value.
    auto number = [](const std::optional<double>& v) { return v ? qs(core::quantity_text(*v)) : QString(); };
    std::vector<Field> fields;
    for (const auto& ent : list) {
        // operator[] adds an empty entry for an enterprise with nothing stored, so its fields
        // start blank.
        const core::GrossMargin& g = stored[ent.id];
        // A quantity field is offered only for an enterprise with a unit; the callback skips the
        // same ones.
        if (!ent.unit.empty())
            fields.push_back(Field::text(QStringLiteral("quantity_%1").arg(ent.id),
                                         QStringLiteral("%1: quantity (%2)").arg(qs(ent.name), qs(ent.unit)),
                                         number(g.quantity)));
        fields.push_back(Field::text(QStringLiteral("budget_%1").arg(ent.id),
                                     QStringLiteral("%1: budgeted margin").arg(qs(ent.name)),
                                     number(g.budget)));
    }
    QPointer<ReportsScreen> self(this);
    App* app = &app_;
    return app_._form(
        QStringLiteral("Quantities and budgets for %1").arg(year), std::move(fields),
        [self, app, year, list](const FormValues& v) -> std::optional<QString> {
            // Read every field first: one that cannot be read stores nothing.
            struct Year {
                std::int64_t id;
                std::optional<double> budget, quantity;
            };
            std::vector<Year> years;
            for (const auto& ent : list) {
                Year y{ent.id, {}, {}};
                for (const bool quantity : {false, true}) {
                    if (quantity && ent.unit.empty()) continue;
                    const QString key =
                        QStringLiteral("%1_%2").arg(quantity ? "quantity" : "budget").arg(ent.id);
                    const QString text = v.text(key).trimmed();
                    // A blank field leaves that value empty rather than refusing the form.
                    if (text.isEmpty()) continue;
                    const auto read = core::parse_amount(u8(text));
                    // The refusal names the field's own caption, so the user can find which entry
                    // failed.
                    if (!read)
                        return QStringLiteral("Enter a number for %1 (or leave it empty).")
                            .arg(quantity ? qs(ent.name + ": quantity (" + ent.unit + ")")
                                          : qs(ent.name + ": budgeted margin"));
                    (quantity ? y.quantity : y.budget) = *read;
                }
                years.push_back(y);
            }
            const core::SignedInUser user = app->signed_in();
            // All the writes go inside one core::tx call, made only after every field has been
            // read.
            core::tx([&] {
                for (const auto& y : years)
                    core::set_enterprise_year(y.id, u8(year), y.budget, y.quantity, user);
            });
            // Redraws the gross margins view so the new budgets and quantities show.
            if (self) self->_rep_gross_margins();
            return std::nullopt;
        });
}

// ---- aged debtors and ratios ----

void ReportsScreen::_rep_aged() {
    shown([this] { _rep_aged(); });
    // Aged debtors and aged payables share one drawing, told apart by bills.
    rep_aged_of(false);
}

void ReportsScreen::_rep_aged_payables() {
    shown([this] { _rep_aged_payables(); });
    rep_aged_of(true);
}

void ReportsScreen::rep_aged_of(bool bills) {
    // Ageing is as at today; the period fields are not read.
    const std::string as_of = core::today();
    QWidget* body = _rep_clear(
        (bills ? QStringLiteral("Aged Payables (money you owe) · as at %1")
               : QStringLiteral("Aged Debtors (money owed to you) · as at %1"))
            .arg(qs(as_of)));
    _print_kind.clear();
    loader->load(
        [bills, as_of] { return core::aged_documents(bills ? "Bill" : "Invoice", as_of); },
        [this, body, bills, as_of](core::AgeingReport& r) {
            QVBoxLayout* b = body_layout(body);
            b->addWidget(
                app_._line(body, QStringLiteral("Current (0–30 days)"), m(r.buckets.current), false, INK, 1));
            b->addWidget(app_._line(body, QStringLiteral("31–60 days"), m(r.buckets.d31_60), false, INK, 1));
            b->addWidget(app_._line(body, QStringLiteral("61–90 days"), m(r.buckets.d61_90), false, INK, 1));
            b->addWidget(app_._line(body, QStringLiteral("Over 90 days  ⚠"), m(r.buckets.d90p), false,
                                    r.buckets.d90p > 0 ? RED : INK, 1));
            rule(body);
            b->addWidget(
                app_._line(body, QStringLiteral("Total outstanding"), m(r.total), true, TEAL, 0, 13));

            auto* oldest_row = new QWidget(body);
            auto* o = new QHBoxLayout(oldest_row);
            o->setContentsMargins(12, 8, 12, 2);
            o->addWidget(label(QStringLiteral("Oldest first:"), 10, true, MUT, oldest_row));
            o->addStretch(1);
            if (HAS_PDF) {
                auto* print = app_._flat(oldest_row,
                                         bills ? QStringLiteral("🖨 Print aged payables (PDF)")
                                               : QStringLiteral("🖨 Print aged debtors (PDF)"),
                                         [this] { _print_aged(); },
                                         {.bg = GREEN, .points = 10, .pad_x = 12, .pad_y = 7});
                print->setObjectName(QStringLiteral("print_aged"));
                o->addWidget(print);
            }
            b->addWidget(oldest_row);
            int shown = 0;
            for (const auto& row : r.rows) {
                // As in statement_summary, the test comes before the increment: the first 12 rows
                // are drawn and the loop stops on the thirteenth.
                if (shown++ == AGED_SHOWN) break;
                auto* line = app_._line(
                    body, QStringLiteral("%1  %2  (%3 days)").arg(qs(row.number), qs(row.name)).arg(row.days),
                    m(row.owed), false, row.days > 90 ? RED : INK, 1, 10);
                line->setObjectName(QStringLiteral("aged_row"));
                b->addWidget(line);
            }
            b->addStretch(1);

            ReportExport e{bills ? QStringLiteral("Aged Payables") : QStringLiteral("Aged Debtors"),
                           {"Number", bills ? "Supplier" : "Customer", "Date", "Days", "Owed"},
                           {}};
            for (const auto& row : r.rows)
                e.rows.push_back({row.number, row.name, row.date, row.days, row.owed});
            _export = std::move(e);
            // Kept for _print_aged, so the PDF shows the figures last drawn, all rows and not only
            // the 12 on screen.
            aged_rows_ = std::move(r.rows);
            aged_as_of_ = as_of;
            aged_bills_ = bills;
        });
}

void ReportsScreen::_rep_ratios() {
    const auto period = _rng();
    shown([this] { _rep_ratios(); });
    QWidget* body = _rep_clear(
        QStringLiteral("Financial Health & Ratios · %1 to %2").arg(qs(period.first), qs(period.second)));
    _print_kind.clear();
    // The period is captured by value and stored below, so the credit-readiness PDF covers the
    // period drawn.
    loader->load([period] { return core::financial_ratios(period.first, period.second); },
                 [this, body, period](const auto& rows) {
                     QVBoxLayout* b = body_layout(body);
                     for (const auto& r : rows) {
                         auto* row = new QWidget(body);
                         row->setObjectName(QStringLiteral("ratio"));
                         auto* g = new QVBoxLayout(row);
                         g->setContentsMargins(12, 6, 12, 4);
                         g->setSpacing(1);
                         auto* top = new QHBoxLayout;
                         auto* name = shrinkable(label(qs(r.name), 12, true, INK, row));
                         name->setObjectName(QStringLiteral("ratio_name"));
                         auto* value = new QLabel(qs(r.value), row);
                         value->setObjectName(QStringLiteral("ratio_value"));
                         QFont f = fixed_font(13);
                         f.setBold(true);
                         value->setFont(f);
                         paint(value, TEAL);
                         value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                         top->addWidget(name, 1);
                         top->addWidget(value);
                         g->addLayout(top);
                         // The note is indented by three blanks under the ratio name.
                         auto* note = label(QStringLiteral("   ") + qs(r.note), 9, false, MUT, row);
                         note->setObjectName(QStringLiteral("ratio_note"));
                         note->setWordWrap(true);
                         g->addWidget(note);
                         b->addWidget(row);
                     }
                     if (HAS_PDF) {
                         auto* holder = new QWidget(body);
                         auto* h = new QHBoxLayout(holder);
                         h->setContentsMargins(12, 8, 12, 4);
                         h->addStretch(1);
                         auto* print = app_._flat(
                             holder, QStringLiteral("🖨 Credit-readiness summary (PDF for your bank)"),
                             [this] { _print_credit_readiness(); },
                             {.bg = GREEN, .points = 10, .pad_x = 12, .pad_y = 7});
                         print->setObjectName(QStringLiteral("print_credit_readiness"));
                         h->addWidget(print);
                         b->addWidget(holder);
                     }
                     b->addStretch(1);

                     ReportExport e{QStringLiteral("Financial Ratios"), {"Ratio", "Value", "Meaning"}, {}};
                     for (const auto& r : rows) e.rows.push_back({r.name, r.value, r.note});
                     _export = std::move(e);
                     // Used by _print_credit_readiness instead of the fields, which may have
                     // changed since.
                     ratios_period_ = period;
                 });
}

// ---- print and export ----

void ReportsScreen::_print_report() {
    if (_print_kind.isEmpty()) {
        app_.prompts().info(NO_PDF);
        return;
    }
    // The view is drawn again from the fields first, so the printout and the screen show one period even
    // when a field was changed without Enter.
    if (redraw_) {
        const auto again = redraw_;  // the drawing replaces redraw_ while it runs
        again();
    }
    const auto [from, to] = _rng();
    // Copied, since the redraw above may already have changed _print_kind.
    const QString kind = _print_kind;
    app_._print_pdf([&]() -> std::string {
#ifdef TAVELO_WITH_PDFS
        // The kinds set by the views pick the PDF, and any other kind, in practice "tb", falls
        // through to the trial balance.
        if (kind == QLatin1String("pl")) return pdfs::income_statement_pdf(from, to);
        if (kind == QLatin1String("bs")) return pdfs::balance_sheet_pdf(to);
        if (kind == QLatin1String("cf")) return pdfs::cash_flow_pdf(from, to);
        if (kind == QLatin1String("pl_ent")) return pdfs::income_statement_by_enterprise_pdf(from, to);
        if (kind == QLatin1String("gm")) return pdfs::gross_margins_pdf(from, to);
        return pdfs::trial_balance_pdf(to);
#else
        // Without the PDF library an empty result is returned; Print is not offered in that build
        // anyway.
        return {};
#endif
    });
}

void ReportsScreen::_print_aged() {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(aged_rows_.size());
    for (const auto& r : aged_rows_)
        rows.push_back({r.number, r.name, std::to_string(r.days), core::money(r.owed, false)});
    const std::string subtitle = "as at " + aged_as_of_;
    app_._print_pdf([&]() -> std::string {
#ifdef TAVELO_WITH_PDFS
        if (aged_bills_)
            return pdfs::table_pdf("Aged Payables", subtitle, {"Number", "Supplier", "Days", "Owed"}, rows,
                                   "Aged_Payables.pdf", {}, 2);
        return pdfs::table_pdf("Aged Debtors", subtitle, {"Number", "Customer", "Days", "Owed"}, rows,
                               "Aged_Debtors.pdf", {}, 2);
#else
        return {};
#endif
    });
}

void ReportsScreen::_print_credit_readiness() {
    // The stored period, not the fields, so the PDF matches the ratios on screen.
    const auto [from, to] = ratios_period_;
    app_._print_pdf([&]() -> std::string {
#ifdef TAVELO_WITH_PDFS
        return pdfs::bankability_pdf(from, to);
#else
        return {};
#endif
    });
}

void ReportsScreen::_export_current() {
    if (!_export) return;
    ReportExport e = *_export;  // the figures stay as drawn, whatever a redraw does meanwhile
    // A list the user may have sorted is written in its shown order: display row 0 may be source
    // row 5, so row 5 goes first. If the counts differ, the rows stay in their own order.
    if (e.shown_in && e.shown_in->row_count() == static_cast<int>(e.rows.size())) {
        std::vector<std::vector<core::Value>> shown;
        shown.reserve(e.rows.size());
        for (int row = 0; row < e.shown_in->row_count(); ++row)
            shown.push_back(e.rows[static_cast<size_t>(e.shown_in->table()->source_row(row))]);
        e.rows = std::move(shown);
    }
    QString suggested = e.title;
    // The title with underscores for spaces becomes the suggested file name.
    suggested.replace(QLatin1Char(' '), QLatin1Char('_'));
    QString path = app_.prompts().save_file(QStringLiteral("Export CSV"), suggested + QStringLiteral(".csv"),
                                            QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) return;
    // The chooser's default extension: a name typed without one is a CSV file.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".csv");
    try {
        core::export_csv(u8(path), e.columns, e.rows);
    } catch (const std::exception& err) {
        app_.prompts().error(QString::fromUtf8(err.what()));
        return;
    }
    app_.prompts().info(QStringLiteral("Saved:\n%1").arg(path));
}

}  // namespace finance
