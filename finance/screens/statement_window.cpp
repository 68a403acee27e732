/*
 * Shows one contact's statement of account in its own window. The constructor builds a period row,
 * a lines table, a closing-balance label and an ageing row, then calls _show_statement once so the
 * window opens already filled. Each press of Show, each Enter in a date field and each change of
 * side calls _show_statement again, which reads the books afresh and keeps the result in shown_.
 * _export_csv and _print both work from shown_, so they act on the period last shown, not on dates
 * typed but not yet shown.
 */
#include "finance/screens/statement_window.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/csv.h"
#include "core/db.h"
#include "core/ledger.h"
#include "core/numbers.h"
#include "finance/app.h"
#include "finance/widgets/date_entry.h"
#include "finance/widgets/list_view.h"
#include "finance/widgets/style.h"
#include "finance/widgets/table_view.h"
#ifdef TAVELO_WITH_PDFS
#include "pdfs/statement_of_account.h"
#endif

namespace finance {
namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
std::string u8(const QString& s) {
    return s.toUtf8().toStdString();
}
// A zero amount comes back as an empty string, so a line with only a charge leaves its Payments
// cell blank rather than showing a zero.
QString amount(double v) {
    return v == 0 ? QString() : qs(core::money(v, false));
}

// Same headings in the same order as the lines table, so each exported row lines up with what is
// on screen.
const std::vector<std::string> CSV_COLUMNS = {"Date", "Reference", "Description", "Charges", "Payments", "Balance"};

}  // namespace

StatementWindow::StatementWindow(App& app, std::int64_t contact_id)
    : QDialog(&app), app_(app), contact_id_(contact_id) {
    // Closing destroys the window, so every statement opened needs a new StatementWindow.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("statement_window"));
    // An unknown contact id leaves contact empty: the title then shows no name and the side
    // chooser is never made.
    auto contact = core::q1("SELECT name, kind FROM contacts WHERE id = ?", {contact_id});
    const QString name = contact ? qs((*contact)["name"].str()) : QString();
    setWindowTitle(QStringLiteral("Statement of account: %1").arg(name));
    dialog_frame(this);
    fill(this, WHITE);
    resize(860, 560);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(14, 12, 14, 12);
    box->setSpacing(8);
    auto* caption = shrinkable(label(QStringLiteral("Statement of account: %1").arg(name), 14, true, INK));
    caption->setObjectName(QStringLiteral("caption"));
    box->addWidget(caption);

    auto* period = new QWidget(this);
    auto* p = new QHBoxLayout(period);
    p->setContentsMargins(0, 0, 0, 0);
    p->setSpacing(6);
    auto field = [&](const char* key, const QString& caption_text, const QString& text) {
        auto* l = label(caption_text, 11, false, INK, period);
        p->addWidget(l, 0, Qt::AlignTop);
        auto* e = new DateEntry(caption_text, text, period);
        e->setObjectName(QLatin1String(key));
        // Wide enough for about twelve average characters plus a margin; the label then takes the
        // entry's own height so that the two line up at the top.
        e->setFixedWidth(QFontMetrics(e->font()).averageCharWidth() * 12 + 12);
        l->setFixedHeight(e->sizeHint().height());
        auto* cal = app._cal_btn(period, e);
        cal->setObjectName(QStringLiteral("%1_calendar").arg(QLatin1String(key)));
        p->addWidget(e->boxed(cal), 0, Qt::AlignTop);
        // Enter in either date field reruns the statement through guarded, as a change of side
        // does.
        connect(e, &QLineEdit::returnPressed, this, [this] { guarded(this, [this] { _show_statement(); }); });
        return e;
    };
    _from = field("from", QStringLiteral("From"), qs(core::fy_start()));
    _to = field("to", QStringLiteral("To"), qs(core::today()));
    // Someone who both buys and sells has two accounts with the business; the statement shows one.
    if (contact && (*contact)["kind"].str() == "Both") {
        // Index 0 stands for the customer side and index 1 for the supplier side; _show_statement
        // turns them into "Customer" and "Supplier".
        _side = new QComboBox(period);
        _side->setObjectName(QStringLiteral("side"));
        _side->addItems({QStringLiteral("As customer"), QStringLiteral("As supplier")});
        connect(_side, &QComboBox::currentIndexChanged, this,
                [this] { guarded(this, [this] { _show_statement(); }); });
        p->addWidget(_side, 0, Qt::AlignTop);
    }
    auto* show = app._flat(period, QStringLiteral("Show"), [this] { _show_statement(); },
                           {.bg = TEAL, .points = 10, .pad_x = 12, .pad_y = 7});
    show->setObjectName(QStringLiteral("show"));
    p->addWidget(show, 0, Qt::AlignTop);
    p->addStretch(1);
    box->addWidget(period);

    _lines_tv = new TableView(this,
                              {{QStringLiteral("Date"), 100},
                               {QStringLiteral("Reference"), 110},
                               {QStringLiteral("Description"), 260},
                               {QStringLiteral("Charges"), 110, Qt::AlignRight},
                               {QStringLiteral("Payments"), 110, Qt::AlignRight},
                               {QStringLiteral("Balance"), 120, Qt::AlignRight}},
                              10);
    _lines_tv->setObjectName(QStringLiteral("lines"));
    box->addWidget(_lines_tv, 1);

    _closing = shrinkable(label(QString(), 12, true, INK, this));
    _closing->setObjectName(QStringLiteral("closing"));
    box->addWidget(_closing);

    _ageing_tv = new ListView(this,
                              {{QStringLiteral("Current"), 120, Qt::AlignRight},
                               {QStringLiteral("1–30 days"), 120, Qt::AlignRight},
                               {QStringLiteral("31–60 days"), 120, Qt::AlignRight},
                               {QStringLiteral("61–90 days"), 120, Qt::AlignRight},
                               {QStringLiteral("Over 90 days"), 120, Qt::AlignRight},
                               {QStringLiteral("Total"), 130, Qt::AlignRight}},
                              1);
    _ageing_tv->setObjectName(QStringLiteral("ageing"));
    box->addWidget(_ageing_tv);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    auto* exp = app._flat(this, QStringLiteral("⬇ Export CSV"), [this] { _export_csv(); },
                          {.bg = DARK, .points = 10, .pad_x = 12, .pad_y = 7});
    exp->setObjectName(QStringLiteral("export"));
    bar->addWidget(exp);
    // The print button exists only when HAS_PDF is set; in builds without PDF support _print
    // returns nothing.
    if (HAS_PDF) {
        auto* print = app._flat(this, QStringLiteral("🖨 Print / PDF"), [this] { _print(); },
                                {.bg = DARK, .points = 10, .pad_x = 12, .pad_y = 7});
        print->setObjectName(QStringLiteral("print"));
        bar->addWidget(print);
    }
    bar->addStretch(1);
    box->addLayout(bar);

    // Filling once here sets shown_ before the user can press Export or Print, unless the default
    // dates are refused.
    _show_statement();
}

void StatementWindow::_show_statement() {
    // Both fields show their refusal at once, not one after the other.
    const bool from_ok = _from->tidy(), to_ok = _to->tidy();
    if (!from_ok || !to_ok) return;
    // A contact without the chooser passes an empty side and core::contact_statement decides; the
    // closing text later tests st.side, not this value.
    const std::string side = !_side ? "" : _side->currentIndex() == 1 ? "Supplier" : "Customer";
    const auto st = core::contact_statement(contact_id_, _from->take(), _to->take(), side);
    // The first row brings the balance forward; the lines follow.
    _lines_tv->table()->reset(
        static_cast<int>(st.lines.size()) + 1,
        [this](int row, int column) -> QString {
            // The cell and key callbacks read shown_ and not st, because st is a local that is
            // gone once this method returns while the table may ask for cells later; only the last
            // callback captures st by reference, and it copies it into shown_.
            const core::ContactStatement& s = *shown_;
            // Row 0 is the brought-forward row: the start date, the label and the opening balance,
            // with the other cells blank. Row n shows lines[n-1], so a period with 3 lines gives 4
            // rows.
            if (row == 0) {
                switch (column) {
                    case 0: return qs(s.date_from);
                    case 2: return QStringLiteral("Opening balance");
                    case 5: return qs(core::money(s.opening, false));
                    default: return {};
                }
            }
            const core::StatementEntry& e = s.lines[static_cast<std::size_t>(row - 1)];
            switch (column) {
                case 0: return qs(e.date);
                case 1: return qs(e.reference);
                case 2: return qs(e.description);
                case 3: return amount(e.charge);
                case 4: return amount(e.payment);
                default: return qs(core::money(e.balance, false));
            }
        },
        [this](int row) -> QVariant {
            // The key of a row is its line's journal id; the opening row has none.
            return row == 0 ? QVariant() : QVariant::fromValue<qlonglong>(shown_->lines[row - 1].journal_id);
        },
        [this, &st] { shown_ = st; });

    // The wording depends on side and sign. Any closing above -0.005 reads the usual way, so a
    // residue of -0.003 on the customer side still reads "Balance due". The amount is shown
    // without its sign: a customer closing of -250 reads "In their favour" with 250.
    const bool customer = st.side == "Customer";
    const QString what = customer ? (st.closing < -0.005 ? QStringLiteral("In their favour")
                                                         : QStringLiteral("Balance due"))
                                  : (st.closing < -0.005 ? QStringLiteral("Owed to us")
                                                         : QStringLiteral("Balance we owe"));
    _closing->setText(QStringLiteral("%1 at %2:  %3   (charges %4, payments %5)")
                          .arg(what, qs(st.date_to), qs(core::money(st.closing < 0 ? -st.closing : st.closing)),
                               qs(core::money(st.total_charges, false)), qs(core::money(st.total_payments, false))));
    // The list is cleared before its one row is added, and that row's Total column is the closing
    // balance itself, not a sum of the buckets.
    _ageing_tv->clear();
    const auto& a = st.ageing;
    _ageing_tv->add_row({qs(core::money(a.current, false)), qs(core::money(a.d1_30, false)),
                         qs(core::money(a.d31_60, false)), qs(core::money(a.d61_90, false)),
                         qs(core::money(a.d90p, false)), qs(core::money(st.closing, false))});
}

void StatementWindow::_export_csv() {
    // Nothing has been shown yet when the opening dates were refused, so there is nothing to
    // export.
    if (!shown_) return;
    const core::ContactStatement st = *shown_;
    QString suggested = QStringLiteral("Statement_%1_%2.csv").arg(qs(st.contact_name), qs(st.date_to));
    // Spaces in the contact's name become underscores in the suggested name, so "Hill Top" gives
    // "Statement_Hill_Top_" followed by the end date and ".csv".
    suggested.replace(QLatin1Char(' '), QLatin1Char('_'));
    QString path = app_.prompts().save_file(QStringLiteral("Export CSV"), suggested, QStringLiteral("CSV (*.csv)"));
    // An empty path means the save dialog was cancelled.
    if (path.isEmpty()) return;
    // A path typed with no extension gets ".csv"; a path with any other extension keeps it.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".csv");
    // The rows as the list shows them, amounts as plain numbers and an empty cell where none is shown.
    auto number = [](double v) { return v == 0 ? core::Value() : core::Value(v); };
    std::vector<std::vector<core::Value>> rows;
    // The opening row leaves the reference, charges and payments empty, as the table does.
    rows.push_back({st.date_from, "", "Opening balance", core::Value(), core::Value(), st.opening});
    for (const auto& e : st.lines)
        rows.push_back({e.date, e.reference, e.description, number(e.charge), number(e.payment), e.balance});
    try {
        core::export_csv(u8(path), CSV_COLUMNS, rows);
    } catch (const std::exception& err) {
        app_.prompts().error(QString::fromUtf8(err.what()));
        return;
    }
    app_.prompts().info(QStringLiteral("Saved:\n%1").arg(path));
}

std::optional<QString> StatementWindow::_print() {
#ifdef TAVELO_WITH_PDFS
    // The PDF is built again from the contact id and from the dates and side of shown_, so it
    // reads the books afresh rather than copying the lines of shown_.
    if (!shown_) return std::nullopt;
    return app_._print_pdf([this] {
        return pdfs::statement_of_account_pdf(contact_id_, shown_->date_from, shown_->date_to, shown_->side);
    });
#else
    return std::nullopt;
#endif
}

}  // namespace finance
