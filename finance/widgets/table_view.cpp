#include "finance/widgets/table_view.h"

#include <QHeaderView>
#include <algorithm>

namespace finance {

TableModel::TableModel(QObject* parent, std::vector<Column> columns)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

void TableModel::reset(int rows, Cell cell, Id id, const std::function<void()>& change) {
    beginResetModel();
    if (change) change();
    rows_ = rows;
    cell_ = std::move(cell);
    id_ = std::move(id);
    endResetModel();
}

int TableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int TableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_ || index.column() >= static_cast<int>(columns_.size()))
        return {};
    switch (role) {
        case Qt::DisplayRole:
            return cell_ ? cell_(index.row(), index.column()) : QString();
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(columns_[static_cast<size_t>(index.column())].align |
                                       Qt::AlignVCenter);
        case Qt::UserRole:
            return id_ ? id_(index.row()) : QVariant();
        default:
            return {};
    }
}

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
}

QVariantList TableView::selected_ids() const {
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QVariantList ids;
    for (const QModelIndex& r : rows) ids << r.data(Qt::UserRole);
    return ids;
}

QString TableView::text(int row, int column) const {
    return model_->index(row, column).data().toString();
}

QSize TableView::sizeHint() const {
    return list_size_hint(this, columns_, rows_);
}

}  // namespace finance
