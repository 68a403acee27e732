#pragma once
// A list over a model, in the look of ListView, for lists that can hold tens of thousands of rows: the
// view asks only for the rows it shows, so nothing is built per row. The rows live in the caller; the
// model reads them through a cell function. A click on a heading sorts the rows by that column (again:
// the other way round): amounts as numbers, text without regard to case, ISO dates in date order; the
// order holds across a reset, so a list refilled while the screen is open stays sorted as chosen.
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
    // What a cell sorts by, by the caller's row: a number (double) or text. Without it, or for an invalid
    // answer, a right-aligned column sorts by the amount its text reads as and any other by its text.
    using Key = std::function<QVariant(int row, int column)>;
    // Set for a row that is to stand out (an overdue document): drawn in red.
    using Marked = std::function<bool(int row)>;

    TableModel(QObject* parent, std::vector<Column> columns);

    // Replaces every row at once; `change` (when given) replaces the caller's rows meanwhile, while the
    // view reads none of them. Rows are the caller's: the functions get the caller's row, whatever the
    // order shown.
    void reset(int rows, Cell cell, Id id, const std::function<void()>& change = {}, Key key = {},
               Marked marked = {});

    // The caller's row shown at `row`.
    int source_row(int row) const;
    int sort_column() const { return sort_column_; }
    Qt::SortOrder sort_order() const { return sort_order_; }
    // Sorts by the column (-1: the caller's order); stable, so equal cells keep the caller's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  private:
    void order_rows();

    std::vector<Column> columns_;
    int rows_ = 0;
    Cell cell_;
    Id id_;
    Key key_;
    Marked marked_;
    std::vector<int> order_;  // shown row -> caller's row; empty while in the caller's order
    int sort_column_ = -1;
    Qt::SortOrder sort_order_ = Qt::AscendingOrder;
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
