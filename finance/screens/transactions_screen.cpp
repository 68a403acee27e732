#include "finance/screens/transactions_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <functional>
#include <vector>

#include "core/csv.h"
#include "core/enterprises.h"
#include "core/error.h"
#include "core/ledger.h"
#include "core/numbers.h"
#include "core/search.h"
#include "finance/app.h"
#include "finance/screens/journal_viewer.h"
#include "finance/screens/recurring_window.h"
#include "finance/widgets/accounts.h"
#include "finance/widgets/date_entry.h"
#include "finance/widgets/enterprise_choice.h"
#include "finance/widgets/figure_loader.h"
#include "finance/widgets/history_model.h"
#include "finance/widgets/style.h"

namespace finance {
namespace {

constexpr int BUTTON_COLUMNS = 4;
// How many skipped row numbers the import's message names.
constexpr std::size_t SKIPPED_SHOWN = 10;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

TransactionsScreen::TransactionsScreen(App& app) : QWidget(nullptr), app_(app) {
    setObjectName(QStringLiteral("transactions_screen"));
    // A Viewer records nothing, so is not invited to: the history is what this screen is for them.
    if (app.user_role == QLatin1String("Viewer"))
        app._header(
            QStringLiteral("💵  Transactions"),
            QStringLiteral("Every entry in the books, newest first: double-click one, or press Enter on it, "
                           "to see its lines."));
    else
        app._header(QStringLiteral("💵  Record a transaction"),
                    QStringLiteral("Enter it in plain language — the double entry is posted automatically."));

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(24, 6, 24, 16);
    box->setSpacing(8);

    // A Viewer records nothing: the buttons are not there at all.
    if (app.user_role != QLatin1String("Viewer")) {
        struct Action {
            const char* name;
            const char* text;
            const char* colour;
            std::function<void()> run;
        };
        const Action actions[] = {
            {"income", "＋ Money in", GREEN, [this] { _dlg_income(); }},
            {"expense", "－ Money out", RED, [this] { _dlg_expense(); }},
            {"transfer", "⇄ Transfer", TEAL, [this] { _dlg_transfer(); }},
            {"capital", "🏦 Owner capital", DARK, [this] { _dlg_capital(); }},
            {"drawings", "💸 Drawings", DARK, [this] { _dlg_drawings(); }},
            {"loan", "📥 Loan received", DARK, [this] { _dlg_loan(); }},
            {"journal", "⚖ Journal entry", TEAL, [this] { _dlg_journal(); }},
            {"recurring", "🔁 Recurring…", TEAL, [this] { _manage_recurring(); }},
            {"import", "⬆ Import history (CSV)", MUT, [this] { _import_history(); }},
        };
        auto* grid = new QGridLayout;
        grid->setSpacing(8);
        std::vector<QWidget*> buttons;
        int tallest = 0;
        for (const Action& a : actions) {
            auto* button = app._flat(this, QString::fromUtf8(a.text), a.run, {.bg = a.colour});
            button->setObjectName(QString::fromLatin1(a.name));
            // The columns share the width equally; a long label elides rather than widen the window.
            button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            const int i = static_cast<int>(buttons.size());
            grid->addWidget(button, i / BUTTON_COLUMNS, i % BUTTON_COLUMNS);
            buttons.push_back(button);
            tallest = std::max(tallest, button->sizeHint().height());
        }
        // Symbols make some labels a little taller than others: every button takes the tallest height.
        for (QWidget* b : buttons) b->setFixedHeight(tallest);
        for (int c = 0; c < BUTTON_COLUMNS; ++c) grid->setColumnStretch(c, 1);
        box->addLayout(grid);
        box->addSpacing(8);
    }

    auto* history_row = new QHBoxLayout;
    history_row->addWidget(label(QStringLiteral("Transaction history"), 13, true, INK));
    history_row->addStretch(1);
    // A Viewer corrects nothing: the button is not there at all.
    if (app.user_role != QLatin1String("Viewer")) {
        auto* void_button = app._flat(this, QStringLiteral("Void…"), [this] { _void_selected(); }, {.bg = RED});
        void_button->setObjectName(QStringLiteral("void"));
        history_row->addWidget(void_button);
        if (core::have_enterprises()) {
            auto* tag = app._flat(this, QStringLiteral("Enterprise…"), [this] { _tag_selected(); }, {.bg = TEAL});
            tag->setObjectName(QStringLiteral("tag_enterprise"));
            history_row->insertWidget(history_row->count() - 1, tag);
        }
    }
    box->addLayout(history_row);
    box->addWidget(filter_bar());
    txns_tv = new HistoryView(this, 15);
    txns_tv->setObjectName(QStringLiteral("txns"));
    // Entries are tagged many at a time.
    if (core::have_enterprises()) txns_tv->setSelectionMode(QAbstractItemView::ExtendedSelection);
    box->addWidget(txns_tv, 1);
    // Only a double click on a row opens it: the signal does not come for the empty part of the list.
    connect(txns_tv, &QTreeView::doubleClicked, this, [this] { guarded(this, [this] { _view_journal(); }); });
    // From the keyboard, Enter on the selected row does what a double click does.
    txns_tv->installEventFilter(this);
    auto* under = new QHBoxLayout;
    totals = label(QString(), 10, true, INK);
    totals->setObjectName(QStringLiteral("history_totals"));
    under->addWidget(totals, 1);
    loader = new FigureLoader(totals, QStringLiteral("Counting…"));
    auto* export_button = app._flat(this, QStringLiteral("⬇ Export CSV"), [this] { _export_history(); },
                                    {.bg = DARK, .points = 10, .pad_x = 12, .pad_y = 7});
    export_button->setObjectName(QStringLiteral("export"));
    under->addWidget(export_button);
    box->addLayout(under);
    // Ctrl+F puts the cursor in the search, wherever it was on the screen.
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        search->setFocus(Qt::ShortcutFocusReason);
        search->selectAll();
    });
    _refresh_txns();

    // Only a complete screen joins the content area.
    setParent(app.content);
    app.content_layout()->addWidget(this, 1);
}

QWidget* TransactionsScreen::filter_bar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    search = new QLineEdit(bar);
    search->setObjectName(QStringLiteral("search"));
    search->setPlaceholderText(QStringLiteral("Search description, ref, contact, account or amount (Ctrl+F)"));
    search->setClearButtonEnabled(true);
    row->addWidget(search, 3);
    date_from = new DateEntry(QStringLiteral("From"), QString(), bar);
    date_from->setObjectName(QStringLiteral("date_from"));
    date_from->setPlaceholderText(QStringLiteral("From"));
    date_to = new DateEntry(QStringLiteral("To"), QString(), bar);
    date_to->setObjectName(QStringLiteral("date_to"));
    date_to->setPlaceholderText(QStringLiteral("To"));
    for (DateEntry* d : {date_from, date_to}) {
        d->setMaximumWidth(110);
        row->addWidget(d, 1);
    }
    account = new QComboBox(bar);
    account->setObjectName(QStringLiteral("account"));
    account->addItem(QStringLiteral("All accounts"));
    // Inactive accounts too: their entries stay in the history and are looked for like any.
    for (const core::Account& a : core::accounts(false)) {
        account->addItem(qs(a.code + "  " + a.name) + (a.active ? QString() : QStringLiteral(" (inactive)")));
        account_ids_.push_back(a.id);
    }
    account->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    account->setMinimumContentsLength(12);
    row->addWidget(account, 2);
    source = new QComboBox(bar);
    source->setObjectName(QStringLiteral("source"));
    source->addItem(QStringLiteral("All kinds"));  // the kinds in the books join it at each refresh
    row->addWidget(source, 1);
    with_void = new QCheckBox(QStringLiteral("Show voided"), bar);
    with_void->setObjectName(QStringLiteral("with_void"));
    // Void entries have always stood in the history, marked: they stay unless the user hides them.
    with_void->setChecked(true);
    row->addWidget(with_void);

    auto refresh = [this] { guarded(this, [this] { _refresh_txns(); }); };
    connect(search, &QLineEdit::textChanged, this, refresh);
    for (DateEntry* d : {date_from, date_to}) connect(d, &QLineEdit::editingFinished, this, refresh);
    connect(account, &QComboBox::currentIndexChanged, this, refresh);
    connect(source, &QComboBox::currentIndexChanged, this, refresh);
    connect(with_void, &QCheckBox::toggled, this, refresh);
    return bar;
}

core::JournalFilter TransactionsScreen::history_filter() {
    core::JournalFilter f;
    f.text = search->text().toStdString();
    f.date_from = date_from->take();
    f.date_to = date_to->take();
    if (const int i = account->currentIndex(); i > 0 && i <= static_cast<int>(account_ids_.size()))
        f.account_id = account_ids_[static_cast<size_t>(i - 1)];
    if (source->currentIndex() > 0) f.source = source->currentText().toStdString();
    f.with_void = with_void->isChecked();
    return f;
}

void TransactionsScreen::_refresh_txns() {
    core::JournalFilter f;
    try {
        f = history_filter();
    } catch (const core::Error&) {
        return;  // the refusal stands under its date field; the list stays as it was
    }
    // A save may have brought a kind of entry the books did not have yet.
    QStringList kinds{QStringLiteral("All kinds")};
    for (const std::string& tag : core::journal_sources()) kinds << qs(tag);
    QStringList offered;
    for (int i = 0; i < source->count(); ++i) offered << source->itemText(i);
    if (offered != kinds) {
        const QSignalBlocker quiet(source);
        const QString current = source->currentText();
        source->clear();
        source->addItems(kinds);
        source->setCurrentIndex(std::max(0, static_cast<int>(kinds.indexOf(current))));
    }
    txns_tv->history()->set_filter(f);
    // The first page is drawn at once; the count and total read every entry the filter finds, which on a
    // long history takes a while, so they follow from the worker. Until then the line says nothing
    // rather than an older filter's figures.
    totals->clear();
    loader->load([f] { return core::journal_totals(f); }, [label = totals](const core::JournalTotals& t) {
        QString text = QStringLiteral("%1 %2 · Total %3")
                           .arg(qs(core::fmt_comma(static_cast<double>(t.count), 0)),
                                t.count == 1 ? QStringLiteral("entry") : QStringLiteral("entries"),
                                qs(core::money(t.total, false)));
        if (t.void_count > 0) text += QStringLiteral(" · %1 void, not in the total").arg(t.void_count);
        label->setText(text);
    });
}

void TransactionsScreen::_export_history() {
    core::JournalFilter f;
    try {
        f = history_filter();
    } catch (const std::exception&) {
        return;  // the refusal stands under its field
    }
    QString path = app_.prompts().save_file(QStringLiteral("Export CSV"), QStringLiteral("Transaction_history.csv"),
                                            QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) return;
    // The chooser's default extension: a name typed without one is a CSV file.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".csv");
    try {
        core::export_journals_csv(path.toStdString(), f);
    } catch (const std::exception& err) {
        app_.prompts().error(QString::fromUtf8(err.what()));
        return;
    }
    app_.prompts().info(QStringLiteral("Saved:\n%1").arg(path));
}

FormDialog* TransactionsScreen::_void_selected() {
    const std::int64_t id = txns_tv->selected_id();
    if (!id) {
        app_.prompts().info(QStringLiteral("Select the entry to void first."));
        return nullptr;
    }
    return void_entry_dialog(app_, id, [this] { _refresh_txns(); });
}

FormDialog* TransactionsScreen::_tag_selected() {
    App& app = app_;
    const std::vector<std::int64_t> ids = txns_tv->selected_ids();
    if (ids.empty()) {
        app.prompts().info(QStringLiteral("Select the entries to tag first."));
        return nullptr;
    }
    std::vector<Field> fields;
    add_enterprise_field(fields);
    QPointer<TransactionsScreen> self(this);
    return app._form(ids.size() == 1 ? QStringLiteral("Enterprise of the entry")
                                     : QStringLiteral("Enterprise of %1 entries").arg(ids.size()),
                     std::move(fields), [&app, ids, self](const FormValues& v) -> std::optional<QString> {
                         core::tag_entries(ids, chosen_enterprise(v), app.signed_in());
                         if (self) self->_refresh_txns();
                         return std::nullopt;
                     });
}

bool TransactionsScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txns_tv && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            guarded(this, [this] { _view_journal(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

JournalViewer* TransactionsScreen::_view_journal() {
    const std::int64_t id = txns_tv->selected_id();
    if (!id) return nullptr;
    auto* viewer = new JournalViewer(app_, id);
    connect(viewer, &JournalViewer::voided, this, [this] { _refresh_txns(); });
    viewer->show();
    return viewer;
}

RecurringWindow* TransactionsScreen::_manage_recurring() {
    auto* window = new RecurringWindow(app_);
    window->show();
    return window;
}

void TransactionsScreen::_import_history() {
    Prompts& ask = app_.prompts();
    if (!ask.ask(QStringLiteral("Import past transactions from a CSV file?\n\n"
                                "Columns: date, kind (income/expense), amount, account_code, cash_code, memo.\n"
                                "An example row:\n"
                                "2026-01-15, income, 500000, 4010, 1000, Maize sales")))
        return;
    QString path = ask.open_file(QStringLiteral("Import transactions (CSV)"), QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) return;
    std::pair<int, std::vector<int>> result;
    std::vector<std::string> reasons;
    try {
        result = core::import_transactions_csv(path.toStdString(), &reasons);
    } catch (const std::exception& e) {
        ask.error(QString::fromUtf8(e.what()));
        return;
    }
    const auto& [count, skipped] = result;
    QString text = QStringLiteral("Imported %1 transaction(s).").arg(count);
    if (!skipped.empty()) {
        QStringList rows;
        for (std::size_t i = 0; i < skipped.size() && i < SKIPPED_SHOWN; ++i) rows << QString::number(skipped[i]);
        text += QStringLiteral("\nSkipped rows: ") + rows.join(QStringLiteral(", "));
        // Why, once per reason with its first rows: a row in closed books is fixed differently from a typo.
        std::vector<std::pair<QString, QStringList>> why;
        for (std::size_t i = 0; i < skipped.size() && i < reasons.size(); ++i) {
            QString reason = QString::fromStdString(reasons[i]);
            auto it = std::find_if(why.begin(), why.end(), [&](const auto& w) { return w.first == reason; });
            if (it == why.end()) it = why.insert(why.end(), {reason, {}});
            if (static_cast<std::size_t>(it->second.size()) < SKIPPED_SHOWN) it->second << QString::number(skipped[i]);
        }
        for (const auto& [reason, at] : why)
            text += QStringLiteral("\n%1 %2: %3").arg(at.size() == 1 ? QStringLiteral("Row") : QStringLiteral("Rows"),
                                                     at.join(QStringLiteral(", ")), reason);
    }
    ask.info(text);
    _refresh_txns();
}

}  // namespace finance
