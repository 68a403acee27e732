#pragma once
// A list over a model, in the look of ListView, for lists that can hold tens of thousands of rows: the
// view asks only for the rows it shows, so nothing is built per row. The rows live in the caller; the
// model reads them through a cell function.
#include <QAbstractTableModel>
#include <QTreeView>
#include <functional>
#include <vector>

#include "finance/widgets/list_view.h"

namespace finance {

class TableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // The text of a cell, by row and column.
    using Cell = std::function<QString(int row, int column)>;
    // What identifies a row (read back with TableView::id_of).
    using Id = std::function<QVariant(int row)>;

    TableModel(QObject* parent, std::vector<Column> columns);

    // Replaces every row at once; `change` (when given) replaces the caller's rows meanwhile, while the
    // view reads none of them.
    void reset(int rows, Cell cell, Id id, const std::function<void()>& change = {});

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  private:
    std::vector<Column> columns_;
    int rows_ = 0;
    Cell cell_;
    Id id_;
};

class TableView : public QTreeView {
    Q_OBJECT
  public:
    // `rows` is the height the list asks for, in rows; it may grow with its layout.
    TableView(QWidget* parent, std::vector<Column> columns, int rows);

    TableModel* table() const { return model_; }
    // The ids of the selected rows, top to bottom.
    QVariantList selected_ids() const;
    // The text of a cell as shown.
    QString text(int row, int column) const;
    int row_count() const { return model_->rowCount(); }

    QSize sizeHint() const override;
    int stretch_column() const { return stretch_; }

  private:
    std::vector<Column> columns_;
    int rows_;
    int stretch_ = -1;
    TableModel* model_;
};

}  // namespace finance
