/*
 * Implements the model and view that show a caller's rows without copying them. The model keeps
 * only a row count and the caller's cell, id, key and mark functions; every query maps the shown
 * row through order_ to the caller's row before calling them. Sorting builds one key per row,
 * stable-sorts a list of row numbers, and remembers the column and direction so that reset applies
 * them again. TableView creates the model over its own columns and turns on sorting by heading
 * with no indicator, so rows first appear in the caller's order.
 */
#include "finance/widgets/table_view.h"

#include <QColor>
#include <QHeaderView>
#include <algorithm>
#include <cmath>

#include "core/numbers.h"
#include "finance/widgets/style.h"

namespace finance {

TableModel::TableModel(QObject* parent, std::vector<Column> columns)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

// `change` runs between beginResetModel and endResetModel, so no view reads the caller's rows
// while they are replaced; order_rows then sorts again by the remembered column and direction.
void TableModel::reset(int rows, Cell cell, Id id, const std::function<void()>& change, Key key,
                       Marked marked) {
    beginResetModel();
    if (change) change();
    rows_ = rows;
    cell_ = std::move(cell);
    id_ = std::move(id);
    key_ = std::move(key);
    marked_ = std::move(marked);
    order_rows();
    endResetModel();
}

// With order_ empty, or a row outside it, the row passes through unchanged; with order_ {2, 0, 1},
// shown row 0 is the caller's row 2.
int TableModel::source_row(int row) const {
    return order_.empty() || row < 0 || row >= static_cast<int>(order_.size()) ? row
                                                                               : order_[static_cast<size_t>(row)];
}

namespace {

// A cell's sort key, made once per row before sorting: a number sorts as one (a cell without one
// before every number), anything else as text without regard to case (ISO dates thus in date order).
struct SortKey {
    bool number = false;
    double value = 0;
    QString text;
};

// Any text key sorts before any number. Numbers compare by value and texts without case, so "apr"
// and "Apr" tie and the stable sort keeps their caller's order.
int compare(const SortKey& a, const SortKey& b) {
    if (a.number != b.number) return a.number ? 1 : -1;
    if (a.number) return a.value < b.value ? -1 : b.value < a.value ? 1 : 0;
    return a.text.compare(b.text, Qt::CaseInsensitive);
}

}  // namespace

// Leaves order_ empty, meaning the caller's order, for column -1, any column out of range, or no
// rows. A right-aligned column is taken as numeric.
void TableModel::order_rows() {
    order_.clear();
    if (sort_column_ < 0 || sort_column_ >= static_cast<int>(columns_.size()) || rows_ == 0) return;
    const bool numeric = columns_[static_cast<size_t>(sort_column_)].align & Qt::AlignRight;
    std::vector<SortKey> keys(static_cast<size_t>(rows_));
    for (int r = 0; r < rows_; ++r) {
        SortKey& k = keys[static_cast<size_t>(r)];
        // A valid answer from the key function wins: an Int, LongLong or Double becomes a number,
        // any other type sorts by its string.
        const QVariant given = key_ ? key_(r, sort_column_) : QVariant();
        if (given.isValid()) {
            k.number = given.typeId() == QMetaType::Double || given.typeId() == QMetaType::LongLong ||
                       given.typeId() == QMetaType::Int;
            if (k.number)
                k.value = given.toDouble();
            else
                k.text = given.toString();
            continue;
        }
        k.text = cell_ ? cell_(r, sort_column_) : QString();
        if (k.text == QStringLiteral("—")) k.text.clear();  // nothing, before every text as well
        if (numeric) {
            // Text that does not parse, or parses to infinity or NaN, stays text and so sorts
            // before every amount. As numbers 9 sorts before 12, where as text "12" would come
            // first.
            if (const auto v = core::parse_amount(k.text.toStdString()); v && std::isfinite(*v)) {
                k.number = true;
                k.value = *v;
            }
        }
    }
    order_.resize(static_cast<size_t>(rows_));
    for (int r = 0; r < rows_; ++r) order_[static_cast<size_t>(r)] = r;
    // Descending flips the comparison instead of reversing the result, so equal keys keep the
    // caller's order both ways.
    const bool ascending = sort_order_ == Qt::AscendingOrder;
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
        const int c = compare(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]);
        return ascending ? c < 0 : c > 0;
    });
}

void TableModel::sort(int column, Qt::SortOrder order) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The selection and the current row follow their rows to where they are now shown.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> rows_before;
    rows_before.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& i : before) rows_before.push_back(source_row(i.row()));
    sort_column_ = column;
    sort_order_ = order;
    order_rows();
    std::vector<int> shown_at(static_cast<size_t>(rows_));
    // shown_at inverts order_: if shown row 0 holds caller row 2, shown_at[2] is 0.
    for (int r = 0; r < rows_; ++r) shown_at[static_cast<size_t>(source_row(r))] = r;
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int caller = rows_before[static_cast<size_t>(i)];
        // An index whose caller row is out of range becomes invalid instead of pointing at a wrong
        // row.
        after << (caller >= 0 && caller < rows_ ? index(shown_at[static_cast<size_t>(caller)], before[i].column())
                                                : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int TableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int TableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// The row is checked against rows_ before mapping. UserRole carries the row's id, which
// selected_ids reads back; marked rows get red text.
QVariant TableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_ || index.column() >= static_cast<int>(columns_.size()))
        return {};
    const int row = source_row(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return cell_ ? cell_(row, index.column()) : QString();
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(columns_[static_cast<size_t>(index.column())].align |
                                       Qt::AlignVCenter);
        case Qt::ForegroundRole:
            return marked_ && marked_(row) ? QVariant(QColor(RED)) : QVariant();
        case Qt::UserRole:
            return id_ ? id_(row) : QVariant();
        default:
            return {};
    }
}

// Only horizontal headings exist; each takes its column's alignment, centred vertically like its
// cells.
QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size()))
        return {};
    if (role == Qt::DisplayRole) return columns_[static_cast<size_t>(section)].heading;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(columns_[static_cast<size_t>(section)].align | Qt::AlignVCenter);
    return {};
}

TableView::TableView(QWidget* parent, std::vector<Column> columns, int rows)
    : QTreeView(parent), columns_(std::move(columns)), rows_(rows), model_(new TableModel(this, columns_)) {
    setModel(model_);
    stretch_ = apply_columns(this, columns_);
    // Shown in the caller's order until a heading is clicked.
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
}

// Rows are put in shown order so the ids come top to bottom as displayed, whatever the sort.
QVariantList TableView::selected_ids() const {
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QVariantList ids;
    for (const QModelIndex& r : rows) ids << r.data(Qt::UserRole);
    return ids;
}

// `row` is a shown row, so after sorting this returns the cell displayed there.
QString TableView::text(int row, int column) const {
    return model_->index(row, column).data().toString();
}

QSize TableView::sizeHint() const {
    return list_size_hint(this, columns_, rows_);
}

}  // namespace finance
