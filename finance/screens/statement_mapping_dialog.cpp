/*
 * Lets the user say which column of a bank statement file holds which field before the file is
 * imported into an account. The constructor builds the raw records list, the header row spinner,
 * the layout preset and date order choosers, the field boxes and a preview of the rows as read. It
 * then shows the offered mapping and rereads the file. Each later change rebuilds a
 * core::StatementMapping from the widgets through mapping() and rereads the file with it.
 * show_mapping sets the widgets from a mapping with loading_ raised, so its own changes start no
 * rereads; import reads, imports and saves the mapping in one transaction, then closes and hands
 * the result to the caller's callback.
 */
#include "finance/screens/statement_mapping_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "core/db.h"
#include "core/numbers.h"
#include "finance/app.h"
#include "finance/widgets/list_view.h"
#include "finance/widgets/style.h"

namespace finance {
namespace {

// Item 0 of every field box; mapping() treats index 0, not this text, as "no column".
const QString NONE = QStringLiteral("(none)");
const QString OWN = QStringLiteral("Own columns");
const QString ONE_COLUMN = QStringLiteral("One signed amount");
const QString TWO_COLUMNS = QStringLiteral("Money in + Money out");
// Only MONTH_FIRST is ever compared against, so any other current text of the date order box reads
// day first.
const QString DAY_FIRST = QStringLiteral("Day first (05/07/2026 is 5 July)");
const QString MONTH_FIRST = QStringLiteral("Month first (05/07/2026 is 7 May)");

// reread adds at most this many rows to the preview; the status line still counts every row.
constexpr int ROWS_SHOWN = 8;     // rows of the preview as read
// Beyond this many unreadable rows the status ends with an ellipsis line instead of more reasons.
constexpr int REASONS_SHOWN = 3;  // rows that cannot be read, with their reason

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// A column's name as the reader finds it again: without regard to case and surrounding blanks.
QString folded(const QString& s) {
    return s.trimmed().toCaseFolded();
}
QString folded(const std::string& s) {
    return folded(q(s));
}

// The spreadsheet's name of a column: A … Z, AA …
QString letters(int column) {
    QString out;
    // The letters are built from the right in base 26 with no zero digit. Column 25 gives n=26,
    // hence "Z"; column 27 gives n=28, so 'B' first, then n=1 prepends 'A', giving "AB".
    for (int n = column + 1; n > 0; n = (n - 1) / 26) out.prepend(QChar(u'A' + (n - 1) % 26));
    return out;
}

// Whether a header record names the column.
bool names(const std::vector<std::string>& record, const std::string& column) {
    // Both sides are folded, so a header cell " DATE " names the column "date".
    return std::any_of(record.begin(), record.end(),
                       [&](const std::string& cell) { return folded(cell) == folded(column); });
}

QString plural(int n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

QString money_cell(double amount) {
    return q(core::money(amount, false));
}

// The date as read, with the month in words so that the order of day and month shows.
QString date_as_read(const std::string& iso) {
    QDate d = QDate::fromString(q(iso), Qt::ISODate);
    // A date that is not valid ISO is shown as it stands. The C locale keeps the month
    // abbreviation the same whatever the system language.
    return d.isValid() ? QLocale::c().toString(d, QStringLiteral("d MMM yyyy")) : q(iso);
}

}  // namespace

// Sets the busy cursor for the object's lifetime; the destructor restores it, also when an
// exception leaves the block.
WaitCursor::WaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
WaitCursor::~WaitCursor() {
    QApplication::restoreOverrideCursor();
}

// Without a saved mapping, the preview's own guess is offered. A saved one is offered as fitted to
// this file, or the guess again when it no longer fits.
core::StatementMapping offered_mapping(const core::StatementPreview& preview,
                                       const std::optional<core::StatementMapping>& saved) {
    if (!saved) return preview.mapping;
    return core::fit_statement_mapping(*saved, preview).value_or(preview.mapping);
}

StatementMappingDialog::StatementMappingDialog(App& app, QWidget* parent, std::int64_t account_id, QString path,
                                               core::StatementPreview preview, Imported imported)
    : QDialog(parent),
      app_(app),
      account_id_(account_id),
      path_(std::move(path)),
      preview_(std::move(preview)),
      imported_(std::move(imported)) {
    // The dialog frees itself once closed, so nothing may rely on it after accept() or reject().
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("statement_mapping"));
    setWindowTitle(QStringLiteral("Statement columns"));
    dialog_frame(this);
    fill(this, WHITE);
    resize(780, 560);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(16, 12, 16, 12);
    box->setSpacing(6);
    box->addWidget(shrinkable(label(QStringLiteral("Which column is which?"), 13, true, INK)));
    // The separator is the one the preview found; any separator other than ';' or tab is described
    // as commas.
    QString sep = preview_.mapping.separator == ';'    ? QStringLiteral("semicolons")
                  : preview_.mapping.separator == '\t' ? QStringLiteral("tabs")
                                                       : QStringLiteral("commas");
    auto* about = shrinkable(label(QStringLiteral("%1: %2, %3, separated by %4. The header row is in bold; "
                                                  "the lines above it are skipped.")
                                       .arg(QFileInfo(path_).fileName(), q(preview_.format), q(preview_.encoding), sep),
                                   9, false, MUT));
    about->setObjectName(QStringLiteral("about_file"));
    box->addWidget(about);

    int widest = 0;
    // The records list gets one lettered column per cell of the widest record, so ragged records
    // all fit.
    for (const auto& r : preview_.records) widest = std::max(widest, static_cast<int>(r.size()));
    std::vector<Column> record_columns{{QStringLiteral("Row"), 56, Qt::AlignRight}};
    for (int c = 0; c < widest; ++c) record_columns.push_back({letters(c), 120});
    _records = new ListView(this, record_columns, 5);
    _records->setObjectName(QStringLiteral("records"));
    _records->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    box->addWidget(_records, 3);

    auto font_of = [](QWidget* w) {
        w->setFont(ui_font(10));
        return w;
    };
    auto combo = [&](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setEditable(false);
        font_of(c);
        c->view()->setFont(ui_font(10));
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(14);
        return c;
    };
    auto name = [&](const QString& text, QWidget* buddy) {
        QLabel* l = label(text, 10, false, INK);
        l->setBuddy(buddy);
        return l;
    };

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    _header_row = new QSpinBox(this);
    _header_row->setObjectName(QStringLiteral("header_row"));
    font_of(_header_row);
    // The spinner counts from 1, while a mapping's header_row counts from 0. An empty preview
    // still allows the value 1.
    _header_row->setRange(1, std::max(1, static_cast<int>(preview_.records.size())));
    // valueChanged fires only once typing ends, not for each digit, so a half-typed number does
    // not re-guess the columns.
    _header_row->setKeyboardTracking(false);
    _preset = combo("preset");
    // "Own columns" is index 0: mapping() then stores no preset name, and preset_chosen restores
    // own_.
    _preset->addItem(OWN);
    for (const auto& p : core::statement_presets()) _preset->addItem(q(p.preset));
    _date_order = combo("date_order");
    _date_order->addItems({DAY_FIRST, MONTH_FIRST});
    _date_order->setMinimumContentsLength(26);
    top->addWidget(name(QStringLiteral("Header row"), _header_row));
    top->addWidget(_header_row);
    top->addSpacing(8);
    top->addWidget(name(QStringLiteral("Layout"), _preset));
    top->addWidget(_preset);
    top->addSpacing(8);
    top->addWidget(_date_order);
    top->addStretch(1);
    box->addLayout(top);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    _date = combo("date");
    _description = combo("description");
    _reference = combo("reference");
    _amounts = combo("amounts");
    _amounts->addItems({ONE_COLUMN, TWO_COLUMNS});
    _amount = combo("amount");
    _money_in = combo("money_in");
    _money_out = combo("money_out");
    _direction = combo("direction");
    _fee = combo("fee");
    _tax = combo("tax");
    _balance = combo("balance");
    // Four rows of three label and box pairs, with labels in the even grid columns and boxes in
    // the odd ones; the null pair leaves the last cell empty.
    const std::pair<const char*, QComboBox*> cells[][3] = {
        {{"Date", _date}, {"Amounts", _amounts}, {"Fee", _fee}},
        {{"Description", _description}, {"Amount", _amount}, {"Tax", _tax}},
        {{"Reference", _reference}, {"Money in", _money_in}, {"Balance", _balance}},
        {{"Direction", _direction}, {"Money out", _money_out}, {nullptr, nullptr}},
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            auto [text, input] = cells[r][c];
            if (!input) continue;
            grid->addWidget(name(QLatin1String(text), input), r, c * 2);
            grid->addWidget(input, r, c * 2 + 1);
        }
    // Only the columns holding the boxes take extra width.
    for (int c : {1, 3, 5}) grid->setColumnStretch(c, 1);
    box->addLayout(grid);

    box->addWidget(shrinkable(label(QStringLiteral("How the first rows read"), 10, true, INK)));
    _preview = new ListView(this,
                            {{QStringLiteral("Row"), 56, Qt::AlignRight},
                             {QStringLiteral("Date as read"), 110},
                             {QStringLiteral("Description"), 240},
                             {QStringLiteral("Amount"), 120, Qt::AlignRight},
                             {QStringLiteral("Fee"), 90, Qt::AlignRight},
                             {QStringLiteral("Tax"), 90, Qt::AlignRight}},
                            5);
    _preview->setObjectName(QStringLiteral("preview"));
    box->addWidget(_preview, 3);

    _status = label(QString(), 9, false, INK);
    _status->setObjectName(QStringLiteral("status"));
    _status->setWordWrap(true);
    box->addWidget(_status);
    _error = label(QString(), 10, false, RED);
    _error->setObjectName(QStringLiteral("error"));
    _error->setWordWrap(true);
    _error->hide();
    box->addWidget(_error);

    auto* bar = new QHBoxLayout;
    auto* cancel = app_._flat(this, QStringLiteral("Cancel"), [this] { reject(); }, {.bg = MUT, .points = 10});
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* go = app_._flat(this, QStringLiteral("Import"), [this] { import(); }, {.bg = GREEN, .points = 10});
    go->setObjectName(QStringLiteral("import"));
    bar->addWidget(cancel);
    bar->addStretch(1);
    bar->addWidget(go);
    box->addLayout(bar);

    fill_records();
    // own_ starts from the offered mapping when it names no preset, else from the preview's guess;
    // its preset is cleared because it stands for the user's own columns.
    const core::StatementMapping first = offered_mapping(preview_, core::saved_statement_mapping(account_id_));
    own_ = first.preset.empty() ? first : preview_.mapping;
    own_.preset.clear();
    // The widgets are filled before any signal is connected, so this first fill calls no handler.
    show_mapping(first);

    const auto reread_on = [this](QComboBox* c) {
        connect(c, &QComboBox::currentIndexChanged, this, [this] {
            // loading_ is raised while show_mapping sets the boxes, so their many index changes do
            // not each reread the file.
            if (!loading_) guarded(this, [this] { reread(); });
        });
    };
    for (QComboBox* c : {_date, _description, _reference, _amount, _money_in, _money_out, _direction, _fee, _tax,
                         _balance, _date_order})
        reread_on(c);
    connect(_amounts, &QComboBox::currentIndexChanged, this, [this] {
        if (!loading_) guarded(this, [this] { amounts_chosen(); });
    });
    connect(_preset, &QComboBox::currentIndexChanged, this, [this] {
        if (!loading_) guarded(this, [this] { preset_chosen(); });
    });
    connect(_header_row, &QSpinBox::valueChanged, this, [this] {
        if (!loading_) guarded(this, [this] { header_changed(); });
    });
    connect(_records, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // The item's id is its 0-based record index, so one is added for the spinner. The changed
        // value then runs header_changed as if typed.
        _header_row->setValue(ListView::id_of(item).toInt() + 1);
    });
    // The first reread fills the preview and the status and settles whether the date order box is
    // shown.
    reread();
    _date->setFocus();
}

core::StatementMapping StatementMappingDialog::mapping() const {
    core::StatementMapping m;
    // A preset name is stored only when a preset, not "Own columns", is chosen.
    m.preset = _preset->currentIndex() > 0 ? _preset->currentText().toStdString() : std::string();
    m.separator = preview_.mapping.separator;
    m.header_row = _header_row->value() - 1;
    auto column = [](const QComboBox* c) {
        // Index 0 is "(none)", which gives an empty column name.
        return c->currentIndex() > 0 ? c->currentText().toStdString() : std::string();
    };
    m.date = column(_date);
    m.description = column(_description);
    m.reference = column(_reference);
    // Only the columns of the chosen amount layout are taken: with "Money in + Money out" chosen,
    // amount stays empty whatever the Amount box shows, and the reverse.
    if (_amounts->currentText() == TWO_COLUMNS) {
        m.money_in = column(_money_in);
        m.money_out = column(_money_out);
    } else {
        m.amount = column(_amount);
    }
    m.direction = column(_direction);
    m.fee = column(_fee);
    m.tax = column(_tax);
    m.balance = column(_balance);
    m.day_first = _date_order->currentText() != MONTH_FIRST;
    return m;
}

void StatementMappingDialog::fill_records() {
    _records->clear();
    const int header = _header_row->value() - 1;
    QFont bold = _records->font();
    bold.setBold(true);
    const QColor muted{QLatin1String(MUT)};
    for (size_t i = 0; i < preview_.records.size(); ++i) {
        const int at = static_cast<int>(i);
        // The header record is marked with an arrow and set in bold, and the records above it are
        // muted as skipped. Numbers shown count from 1, and ids count from 0.
        QStringList cells{at == header ? QStringLiteral("▶ %1").arg(at + 1) : QString::number(at + 1)};
        for (const auto& cell : preview_.records[i]) cells << q(cell);
        QTreeWidgetItem* item = _records->add_row(cells, at);
        for (int c = 0; c < cells.size(); ++c) {
            if (at == header) item->setFont(c, bold);
            if (at < header) item->setForeground(c, muted);
        }
    }
    show_header();
}

void StatementMappingDialog::show_header() {
    // The lines above the header in sight too, as far as the list allows; a list not yet laid out cannot
    // tell, so this waits for the dialog to show.
    if (!isVisible()) return;
    _records->scrollToTop();
    if (QTreeWidgetItem* header = _records->topLevelItem(_header_row->value() - 1)) _records->scrollToItem(header);
}

// The first moment the list is laid out, so the header can be scrolled into sight here.
void StatementMappingDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    show_header();
}

void StatementMappingDialog::fill_columns() {
    header_.clear();
    // A header row beyond the records leaves every box with "(none)" alone.
    const size_t at = static_cast<size_t>(_header_row->value() - 1);
    if (at < preview_.records.size())
        for (const auto& cell : preview_.records[at]) {
            QString name = q(cell).trimmed();
            // Names are trimmed, empty cells are dropped, and a name already present in another
            // case is dropped. The cells "Date", "date", "", "Amount" give Date and Amount.
            if (!name.isEmpty() && !header_.contains(name, Qt::CaseInsensitive)) header_ << name;
        }
    for (QComboBox* c : {_date, _description, _reference, _amount, _money_in, _money_out, _direction, _fee, _tax,
                         _balance}) {
        // Clearing and refilling changes each box's index, which is why show_mapping, its caller,
        // holds loading_ around it.
        c->clear();
        c->addItem(NONE);
        c->addItems(header_);
    }
}

void StatementMappingDialog::show_mapping(const core::StatementMapping& m) {
    // Held over the whole fill, since setting the spinner would otherwise start header_changed and
    // each box a reread.
    loading_ = true;
    const int records = static_cast<int>(preview_.records.size());
    // A stored header beyond the file is pulled in: header_row 9 on a file of 4 records puts the
    // spinner at 4.
    _header_row->setValue(std::clamp(m.header_row + 1, 1, std::max(1, records)));
    fill_records();
    fill_columns();
    auto choose = [this](QComboBox* c, const std::string& column) {
        int at = 0;
        for (int i = 0; i < header_.size(); ++i)
            if (folded(header_[i]) == folded(column)) at = i + 1;
        // A column found in the header selects its entry (the last match by folded name). A column
        // not in the header, or an empty one, selects "(none)".
        c->setCurrentIndex(column.empty() ? 0 : at);
    };
    choose(_date, m.date);
    choose(_description, m.description);
    choose(_reference, m.reference);
    choose(_amount, m.amount);
    choose(_money_in, m.money_in);
    choose(_money_out, m.money_out);
    choose(_direction, m.direction);
    choose(_fee, m.fee);
    choose(_tax, m.tax);
    choose(_balance, m.balance);
    // Two columns are shown only when there is no signed amount and at least one of money in or
    // money out is set.
    const bool two = m.amount.empty() && (!m.money_in.empty() || !m.money_out.empty());
    _amounts->setCurrentText(two ? TWO_COLUMNS : ONE_COLUMN);
    // A preset name not in the list gives findText -1, which becomes 0, "Own columns".
    _preset->setCurrentIndex(m.preset.empty() ? 0 : std::max(0, _preset->findText(q(m.preset))));
    _date_order->setCurrentText(m.day_first ? DAY_FIRST : MONTH_FIRST);
    loading_ = false;
    // Called after loading_ is lowered. It only enables the boxes; the callers reread themselves.
    amounts_shown();
}

void StatementMappingDialog::amounts_shown() {
    const bool two = _amounts->currentText() == TWO_COLUMNS;
    _amount->setEnabled(!two);
    _money_in->setEnabled(two);
    _money_out->setEnabled(two);
}

void StatementMappingDialog::amounts_chosen() {
    amounts_shown();
    reread();
}

void StatementMappingDialog::header_changed() {
    // The columns are named by the new header's cells: a field keeps its column when the new header has
    // it, and the words of the new header guess the others.
    core::StatementMapping kept = mapping();
    const int header = kept.header_row;
    // A header row outside the records changes nothing.
    if (header < 0 || header >= static_cast<int>(preview_.records.size())) return;
    std::vector<std::vector<std::string>> from(preview_.records.begin() + header, preview_.records.end());
    // The guess starts at the new header. A guessed header_row of 0 means the guesser also takes
    // that row as the header; otherwise the kept columns are shown unchanged under the new row.
    core::StatementMapping guess = core::guess_statement_mapping(from, preview_.mapping.separator);
    if (guess.header_row == 0) {
        const std::vector<std::string>& cells = preview_.records[static_cast<size_t>(header)];
        auto keep_or_guess = [&](std::string& field, const std::string& guessed) {
            // A field keeps its column only when it has one and the new header's cells name it.
            if (field.empty() || !names(cells, field)) field = guessed;
        };
        keep_or_guess(kept.date, guess.date);
        keep_or_guess(kept.description, guess.description);
        keep_or_guess(kept.reference, guess.reference);
        keep_or_guess(kept.amount, guess.amount);
        keep_or_guess(kept.money_in, guess.money_in);
        keep_or_guess(kept.money_out, guess.money_out);
        keep_or_guess(kept.direction, guess.direction);
        keep_or_guess(kept.fee, guess.fee);
        keep_or_guess(kept.tax, guess.tax);
        keep_or_guess(kept.balance, guess.balance);
        // One signed amount or two columns, as the new header's own guess has it.
        if (!guess.amount.empty()) {
            kept.money_in.clear();
            kept.money_out.clear();
        } else if (!guess.money_in.empty() || !guess.money_out.empty()) {
            kept.amount.clear();
        }
    }
    show_mapping(kept);
    reread();
}

void StatementMappingDialog::preset_chosen() {
    // Back to own columns: own_ is shown with the date order now chosen, not the one own_ was
    // saved with.
    if (_preset->currentIndex() == 0) {
        core::StatementMapping own = own_;
        own.day_first = _date_order->currentText() != MONTH_FIRST;
        show_mapping(own);
        reread();
        return;
    }
    const QString wanted = _preset->currentText();
    const core::StatementMapping current = mapping();
    // own_ is overwritten only when leaving own columns, so going from one preset to another and
    // back to "Own columns" still restores the user's columns.
    if (current.preset.empty()) own_ = current;
    // A preset name not found leaves the dialog as it is.
    for (const auto& p : core::statement_presets()) {
        if (q(p.preset) != wanted) continue;
        // Its columns wherever the file has them; else the header row stays where it is.
        std::optional<core::StatementMapping> fitted = core::fit_statement_mapping(p, preview_);
        core::StatementMapping m = fitted.value_or(p);
        // An unfitted preset keeps this file's separator and the current header row.
        if (!fitted) {
            m.separator = preview_.mapping.separator;
            m.header_row = current.header_row;
        }
        show_mapping(m);
        reread();
        return;
    }
}

void StatementMappingDialog::reread() {
    _error->clear();
    _error->hide();
    _preview->clear();
    // The preview always reads the file anew with the mapping the widgets now show.
    const core::StatementMapping m = mapping();
    std::optional<core::StatementRead> read;
    try {
        WaitCursor wait;
        read = core::read_statement(path_.toStdString(), m);
    } catch (const std::exception& e) {
        _status->setText(QString::fromUtf8(e.what()));
        paint(_status, RED);
        return;
    }
    paint(_status, INK);
    // A day over 12 somewhere settles the order: the choice is not offered, and dates read day first.
    _date_order->setVisible(read->order_ambiguous);
    // An order that is not ambiguous while "Month first" is chosen is switched to day first
    // without a signal. The second call then reads with day_first set, so this branch is not taken
    // twice.
    if (!read->order_ambiguous && !m.day_first) {
        loading_ = true;
        _date_order->setCurrentText(DAY_FIRST);
        loading_ = false;
        reread();
        return;
    }
    int shown = 0;
    for (const auto& r : read->rows) {
        // Breaks on the ninth row, so at most eight rows are shown.
        if (shown++ == ROWS_SHOWN) break;
        _preview->add_row({QString::number(r.line), date_as_read(r.date), q(r.description), money_cell(r.amount),
                           r.fee ? money_cell(r.fee) : QString(), r.tax ? money_cell(r.tax) : QString()},
                          r.line);
    }
    // Counted over all rows read, not just those shown.
    const int good = static_cast<int>(read->rows.size()), bad = static_cast<int>(read->bad.size());
    QStringList status;
    if (bad == 0) {
        status << QStringLiteral("%1 can be read.").arg(plural(good, "row", "rows"));
    } else {
        status << QStringLiteral("%1 can be read; %2 cannot:")
                      .arg(plural(good, "row", "rows"))
                      .arg(plural(bad, "row", "rows"));
        for (int i = 0; i < std::min(bad, REASONS_SHOWN); ++i) {
            const auto& b = read->bad[static_cast<size_t>(i)];
            status << QStringLiteral("  Row %1: %2").arg(b.line).arg(q(b.reason));
        }
        // With 5 unreadable rows, three reasons are listed and then the ellipsis.
        if (bad > REASONS_SHOWN) status << QStringLiteral("  …");
    }
    _status->setText(status.join(QLatin1Char('\n')));
}

void StatementMappingDialog::import() {
    _error->clear();
    _error->hide();
    const core::StatementMapping m = mapping();
    core::ImportedStatement result;
    std::vector<core::BadRow> bad;
    try {
        WaitCursor wait;
        // The file is read again with the current mapping; nothing from the preview is imported.
        core::StatementRead read = core::read_statement(path_.toStdString(), m);
        // The mapping is kept with the import, so a failed import leaves the books as they were.
        core::tx([&] {
            result = core::import_statement_rows(account_id_, read);
            core::save_statement_mapping(account_id_, m);
        });
        // The unreadable rows are taken only once the transaction has succeeded.
        bad = std::move(read.bad);
    } catch (const std::exception& e) {
        _error->setText(QString::fromUtf8(e.what()));
        _error->show();
        return;
    }
    // The callback is copied before accept(), so it is called without touching the closing
    // dialog's members.
    Imported done = imported_;
    accept();
    // An empty callback is skipped.
    if (done) done(std::move(result), std::move(bad));
}

void StatementMappingDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Import is the default: a common file is looked at and confirmed with Enter.
            guarded(this, [this] { import(); });
            return;
        case Qt::Key_Escape:
            reject();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

}  // namespace finance
