/*
 * Serves journal entries to a table view a page at a time. set_filter loads the first PAGE entries
 * and replaces everything. canFetchMore and fetchMore then append the next page at the current row
 * count for as long as the last page came back full. cell turns one entry into the text of each
 * column, prefixing void entries with their reason, and data adds alignment, a grey colour for
 * voids and the id under Qt::UserRole. HistoryView shows the model with the shared column set and
 * maps selected rows back to entry ids.
 */
#include "finance/widgets/history_model.h"

#include <QColor>
#include <QItemSelectionModel>
#include <algorithm>

#include "core/numbers.h"
#include "finance/widgets/style.h"

namespace finance {
namespace {

const std::vector<Column>& history_columns() {
    // The column order here is the order cell() switches on; any column index past 3 falls to the
    // amount.
    static const std::vector<Column> columns{{QStringLiteral("Date"), 100},
                                             {QStringLiteral("Description"), 340},
                                             {QStringLiteral("Type"), 110},
                                             {QStringLiteral("Ref"), 90},
                                             {QStringLiteral("Amount"), 130, Qt::AlignRight}};
    return columns;
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

QString cell(const core::RecentJournal& j, int column) {
    switch (column) {
        case 0:
            return qs(j.entry_date);
        case 1: {
            QString memo = qs(j.memo.value_or(""));
            // A correction never hides what was recorded: a void entry reads as one.
            if (!j.voided) return memo;
            // Example: reason "typo" and memo "Rent" read "VOID: typo — Rent"; with no reason they
            // read "VOID — Rent".
            return (j.void_reason ? QStringLiteral("VOID: ") + qs(*j.void_reason) : QStringLiteral("VOID")) +
                   QStringLiteral(" — ") + memo;
        }
        case 2:
            return qs(j.source);
        case 3:
            return qs(j.reference);
        default:
            return qs(core::money(j.amount, false));
    }
}

}  // namespace

HistoryModel::HistoryModel(QObject* parent) : QAbstractTableModel(parent) {}

void HistoryModel::set_filter(const core::JournalFilter& filter) {
    // Read before the reset, so that a refusal leaves the list as it was.
    auto first = core::find_journals(filter, 0, PAGE);
    beginResetModel();
    filter_ = filter;
    // A full page means there may be more entries; a short one ends the fetching. When exactly
    // PAGE entries exist, one more fetch returns none and clears the flag.
    more_ = static_cast<int>(first.size()) == PAGE;
    rows_ = std::move(first);
    endResetModel();
}

std::int64_t HistoryModel::id_at(int row) const {
    // A row out of range gives 0, the same value selected_id returns for no selection.
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)].id : 0;
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(history_columns().size());
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const core::RecentJournal& j = rows_[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return cell(j, index.column());
        case Qt::TextAlignmentRole:
            // The column comes from a valid index of this model, so it stays within
            // history_columns.
            return QVariant::fromValue(history_columns()[static_cast<size_t>(index.column())].align |
                                       Qt::AlignVCenter);
        case Qt::ForegroundRole:
            return j.voided ? QVariant(QColor(QString::fromLatin1(MUT))) : QVariant();
        case Qt::UserRole:
            return QVariant::fromValue<qlonglong>(j.id);
        default:
            return {};
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    const auto& columns = history_columns();
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns.size())) return {};
    if (role == Qt::DisplayRole) return columns[static_cast<size_t>(section)].heading;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(columns[static_cast<size_t>(section)].align | Qt::AlignVCenter);
    return {};
}

bool HistoryModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && more_;
}

void HistoryModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || !more_) return;
    const int have = static_cast<int>(rows_.size());
    // The rows already held are the offset, so each page starts where the last one ended.
    auto page = core::find_journals(filter_, have, PAGE);
    more_ = static_cast<int>(page.size()) == PAGE;
    // more_ is updated first, so an empty page still stops further fetches.
    if (page.empty()) return;
    beginInsertRows({}, have, have + static_cast<int>(page.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    endInsertRows();
}

HistoryView::HistoryView(QWidget* parent, int rows)
    : QTreeView(parent), columns_(history_columns()), rows_(rows), model_(new HistoryModel(this)) {
    setModel(model_);
    apply_columns(this, columns_);
}

std::int64_t HistoryView::selected_id() const {
    const QModelIndex current = currentIndex();
    // A current row that is not selected, for example after a Ctrl+click clears it, counts as no
    // selection.
    if (!current.isValid() || !selectionModel()->isRowSelected(current.row(), {})) return 0;
    return model_->id_at(current.row());
}

std::vector<std::int64_t> HistoryView::selected_ids() const {
    QModelIndexList selected = selectionModel()->selectedRows();
    // Sorted by row because the selection model need not list rows in display order.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<std::int64_t> ids;
    for (const QModelIndex& i : selected) ids.push_back(model_->id_at(i.row()));
    return ids;
}

QSize HistoryView::sizeHint() const {
    return list_size_hint(this, columns_, rows_);
}

}  // namespace finance
