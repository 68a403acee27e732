/*
 * Shows the open posting lines of a cash account chosen in a drop-down and lets the user reconcile
 * them, either by ticking lines or by importing a statement file. The constructor builds the
 * account chooser, the list and, except for a Viewer, the two action buttons, then calls refresh.
 * refresh hands the account id to a FigureLoader worker and swaps the returned lines into lines_,
 * which the list's cell callbacks read. An import previews the file and then follows one of three
 * paths: the simple format is imported and summarised at once, OFX is read and imported, and
 * anything else goes through StatementMappingDialog. The last two end in _statement_imported,
 * which opens a StatementRowsDialog.
 */
#include "finance/screens/reconcile_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <optional>
#include <vector>

#include "core/bank_import.h"
#include "core/numbers.h"
#include "core/statement_reader.h"
#include "finance/app.h"
#include "finance/screens/statement_mapping_dialog.h"
#include "finance/screens/statement_rows_dialog.h"
#include "finance/widgets/accounts.h"
#include "finance/widgets/figure_loader.h"
#include "finance/widgets/list_export.h"
#include "finance/widgets/style.h"
#include "finance/widgets/table_view.h"

namespace finance {
namespace {

// statement_summary lists at most this many unmatched rows; the "Unmatched" count line still gives
// their full number.
constexpr int UNMATCHED_SHOWN = 8;
// How much of an unmatched row's description the summary keeps, so each row stays on one short
// line.
constexpr int DESCRIPTION_CHARS = 28;

QString money_text(double amount) {
    return QString::fromStdString(core::money(amount, false));
}

// The first characters of a text, counted as characters rather than UTF-16 units.
QString first_chars(const std::string& text, int n) {
    // toUcs4 yields one entry per code point, so an emoji counts once here and is never cut in
    // half, as a UTF-16 cut could do.
    QList<uint> points = QString::fromStdString(text).toUcs4();
    if (points.size() > n) points.resize(n);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size());
}

}  // namespace

// Builds three count lines and, when some rows went unmatched, a blank line, a heading and one
// indented line per shown row, all joined with newlines.
QString statement_summary(const core::StatementImport& result) {
    QStringList out{QStringLiteral("Statement rows: %1").arg(result.statement_rows),
                    QStringLiteral("Auto-matched & reconciled: %1").arg(result.matched),
                    QStringLiteral("Unmatched: %1").arg(result.unmatched.size())};
    if (!result.unmatched.empty()) {
        out << QString() << QStringLiteral("Unmatched (record them as transactions):");
        int shown = 0;
        for (const auto& row : result.unmatched) {
            // The test comes before the increment, so rows 0 to 7 are written and the loop breaks
            // on the ninth; with 10 unmatched, 8 are listed and the count line still says 10.
            if (shown++ == UNMATCHED_SHOWN) break;
            out << QStringLiteral("  %1  %2  %3")
                       .arg(QString::fromStdString(row.date), first_chars(row.desc, DESCRIPTION_CHARS),
                            money_text(row.amount));
        }
    }
    return out.join(QLatin1Char('\n'));
}

ReconcileWindow::ReconcileWindow(App& app) : QDialog(&app), app_(app) {
    // Closing deletes the window, which is why the statement import holds it only through a
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("reconcile_window"));
    setWindowTitle(QStringLiteral("Bank reconciliation"));
    dialog_frame(this);
    fill(this, WHITE);
    resize(700, 460);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(14, 12, 14, 12);
    box->setSpacing(8);
    auto* caption = label(QStringLiteral("Bank / MoMo reconciliation"), 13, true, INK);
    caption->setObjectName(QStringLiteral("caption"));
    box->addWidget(caption);

    // Lists the cash accounts only (acc_choices with its second argument true); cash_ keeps the
    // rows in the same order as the labels, so a combo index is also an index into cash_.
    _accounts = new QComboBox(this);
    _accounts->setObjectName(QStringLiteral("account"));
    _accounts->setEditable(false);
    _accounts->setFont(ui_font(11));
    AccChoices cash = acc_choices({}, true);
    cash_ = std::move(cash.rows);
    _accounts->addItems(cash.labels);
    // With no cash account the index is -1, so account() returns null and refresh loads an empty
    // list rather than failing.
    _accounts->setCurrentIndex(cash_.empty() ? -1 : 0);
    auto* choice = new QHBoxLayout;
    choice->addWidget(_accounts);
    choice->addStretch(1);
    box->addLayout(choice);

    auto* hint = label(
        QStringLiteral("Tick the lines that appear on your bank/MoMo statement, or import the statement "
                       "(CSV or OFX, as your bank or mobile money provider gives it) to auto-match."),
        9, false, MUT);
    hint->setWordWrap(true);
    hint->setMaximumWidth(650);
    box->addWidget(hint);

    _lines_tv = new TableView(this,
                              {{QStringLiteral("Date"), 100},
                               {QStringLiteral("Description"), 330},
                               {QStringLiteral("Amount"), 130, Qt::AlignRight}},
                              11);
    _lines_tv->setObjectName(QStringLiteral("lines"));
    _lines_tv->setSelectionMode(QAbstractItemView::ExtendedSelection);
    box->addWidget(new ListTools(this, _lines_tv, QStringLiteral("Reconciliation")));
    box->addWidget(_lines_tv, 1);
    loader = new FigureLoader(_lines_tv, QStringLiteral("Finding the open lines…"));

    // A Viewer gets the list and its tools but neither button, so neither reconciling nor
    // importing can be started from here.
    if (app.user_role != QLatin1String("Viewer")) {
        auto* bar = new QHBoxLayout;
        bar->setSpacing(8);
        auto* mark = app._flat(this, QStringLiteral("✓ Mark selected as reconciled"),
                               [this] { _mark_reconciled(); }, {.bg = GREEN, .points = 10});
        mark->setObjectName(QStringLiteral("mark_reconciled"));
        auto* import = app._flat(this, QStringLiteral("⬆ Import statement (auto-match)"),
                                 [this] { _import_statement(); }, {.bg = TEAL, .points = 10});
        import->setObjectName(QStringLiteral("import_statement"));
        bar->addWidget(mark);
        bar->addWidget(import);
        bar->addStretch(1);
        box->addLayout(bar);
    }

    // Connected only after the first index is set, so building the combo does not start a load;
    // the explicit refresh below does the first one.
    connect(_accounts, &QComboBox::currentIndexChanged, this,
            [this] { guarded(this, [this] { refresh(); }); });
    refresh();
}

const core::Account* ReconcileWindow::account() const {
    int at = _accounts->currentIndex();
    // An index outside cash_ (including -1) gives null; the pointer stays valid because cash_ is
    // filled only in the constructor.
    return at >= 0 && at < static_cast<int>(cash_.size()) ? &cash_[static_cast<size_t>(at)] : nullptr;
}

// The list reads lines_ whenever it lays itself out, which the dialog's own destructor makes it do as it
// hides the window, after lines_ is gone: the list is emptied first.
ReconcileWindow::~ReconcileWindow() {
    _lines_tv->table()->reset(0, [](int, int) { return QString(); }, [](int) { return QVariant(); });
}

void ReconcileWindow::refresh() {
    const core::Account* a = account();
    // Finding the open lines reads every line of the account for its flag, which on a long history takes a
    // while: they come from a worker, the window answering meanwhile.
    const std::optional<std::int64_t> id = a ? std::optional(a->id) : std::nullopt;
    // The worker gets the id by value, not the Account pointer, so it never touches cash_; with no
    // account it returns an empty vector and the list is cleared.
    loader->load(
        [id] { return id ? core::unreconciled_lines(*id) : std::vector<core::OpenLine>{}; },
        [this](std::vector<core::OpenLine>& fresh) {
            // The row count comes from the fresh lines, while the cell and id callbacks read
            // lines_; the last callable is what moves fresh into lines_, so the count and the rows
            // read agree once the swap is done.
            _lines_tv->table()->reset(
                static_cast<int>(fresh.size()),
                [this](int row, int column) -> QString {
                    const core::OpenLine& l = lines_[static_cast<size_t>(row)];
                    switch (column) {
                        case 0:
                            return QString::fromStdString(l.entry_date);
                        case 1:
                            return QString::fromStdString(l.memo.value_or(""));
                        default:
                            // Shown as debit minus credit, so a line with 500 debit shows 500 and
                            // one with 200 credit shows -200.
                            return money_text(l.debit - l.credit);
                    }
                },
                [this](int row) { return QVariant::fromValue<qlonglong>(lines_[static_cast<size_t>(row)].line_id); },
                [&] { lines_ = std::move(fresh); });
        });
}

void ReconcileWindow::_mark_reconciled() {
    // Selection is extended, so several lines can be marked in one call.
    QVariantList selected = _lines_tv->selected_ids();
    // With nothing selected the user is told so and nothing is written.
    if (selected.isEmpty()) {
        app_.prompts().info(QStringLiteral("Select the cleared lines first."));
        return;
    }
    std::vector<std::int64_t> ids;
    ids.reserve(static_cast<size_t>(selected.size()));
    for (const QVariant& id : selected) ids.push_back(id.toLongLong());
    core::mark_reconciled(ids);
    // Reconciled lines are no longer open, so reading the list again drops them.
    refresh();
}

void ReconcileWindow::_import_statement() {
    const core::Account* a = account();
    // With no cash account there is nothing to import into, and no file is asked for.
    if (!a) return;
    QString path = app_.prompts().open_file(
        QStringLiteral("Import bank statement (CSV)"),
        QStringLiteral("Statements (*.csv *.txt *.ofx *.qfx);;CSV (*.csv);;Text (*.txt);;OFX (*.ofx *.qfx)"));
    if (path.isEmpty()) return;
    // The id is copied now, so every later path, including the mapping dialog's callback, uses a
    // plain number rather than a pointer into cash_.
    const std::int64_t account_id = a->id;
    const std::string file = path.toStdString();
    core::StatementPreview preview;
    {
        // Each WaitCursor lives only for its block, so the busy cursor ends before any message or
        // dialog appears.
        WaitCursor wait;
        preview = core::preview_statement(file);
    }
    // The simple format's result already carries its counts, so a message box summarises it and no
    // rows window opens.
    if (preview.own_format) {
        // The simple file of date, description and amount imports at once, as it always has.
        core::StatementImport result;
        {
            WaitCursor wait;
            result = core::import_bank_statement(account_id, file);
        }
        refresh();
        app_.prompts().info(statement_summary(result));
        return;
    }
    if (preview.format == "OFX") {
        // An OFX file names its own fields: nothing to map.
        core::ImportedStatement result;
        std::vector<core::BadRow> bad;
        {
            WaitCursor wait;
            // The mapping comes from the preview, and rows that could not be read are kept in
            // read.bad so they can be shown next to the import's result.
            core::StatementRead read = core::read_statement(file, preview.mapping);
            result = core::import_statement_rows(account_id, read);
            bad = std::move(read.bad);
        }
        _statement_imported(account_id, std::move(result), std::move(bad));
        return;
    }
    // The mapping dialog can outlive this window, since closing deletes it; the QPointer turns the
    // callback into a no-op once the window is gone.
    QPointer<ReconcileWindow> self(this);
    auto* dialog = new StatementMappingDialog(
        app_, this, account_id, path, std::move(preview),
        [self, account_id](core::ImportedStatement result, std::vector<core::BadRow> bad) {
            if (self) self->_statement_imported(account_id, std::move(result), std::move(bad));
        });
    dialog->open();
}

StatementRowsDialog* ReconcileWindow::_statement_imported(std::int64_t account_id, core::ImportedStatement result,
                                                         std::vector<core::BadRow> bad) {
    // The list is read again before the rows window opens, so the lines still open after the
    // import are shown behind it.
    refresh();
    auto* rows = new StatementRowsDialog(app_, this, account_id, std::move(result), std::move(bad));
    // Deleted on close and not modal, so the user can work in the reconciliation list while the
    // rows window stays open.
    rows->setAttribute(Qt::WA_DeleteOnClose);
    rows->setModal(false);
    // Anything posted from the rows window reloads the open lines here.
    connect(rows, &StatementRowsDialog::posted, this, [this] { guarded(this, [this] { refresh(); }); });
    rows->show();
    rows->raise();
    rows->activateWindow();
    // Returned so the caller can reach the window; ownership stays with Qt through the parent and
    // WA_DeleteOnClose.
    return rows;
}

}  // namespace finance
