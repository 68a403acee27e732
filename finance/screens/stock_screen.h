#pragma once
// The items and stock screen: every active item with its quantity, average cost, value and low-stock
// flag, the total stock value, and the dialogs that add an item or move stock in and out. A Viewer gets
// the list, the total and the production report only.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "core/stock.h"

class QComboBox;
class QGridLayout;
class QLineEdit;

namespace finance {

class App;
class FormDialog;
class ListView;

// The rows of a production batch's form: an item and a quantity each (and, for what the batch made, a
// share of its cost in percent), with a button for one more row. A row with neither is left out.
class BatchRows : public QWidget {
    Q_OBJECT
  public:
    // side names the inputs ("used" or "made"); items are the choosers' texts, ids their items.
    BatchRows(const QString& side, QStringList items, std::vector<std::int64_t> ids, bool shares, int rows);
    void add_row();
    int count() const { return static_cast<int>(items_.size()); }
    QComboBox* item(int row) const { return items_[static_cast<std::size_t>(row)]; }
    QLineEdit* qty(int row) const { return qtys_[static_cast<std::size_t>(row)]; }
    QLineEdit* share(int row) const { return shares_.empty() ? nullptr : shares_[static_cast<std::size_t>(row)]; }
    // The rows as typed; throws the message of a row that cannot be read.
    std::vector<core::BatchLine> lines() const;

  private:
    QString side_;
    QStringList names_;
    std::vector<std::int64_t> ids_;
    bool with_shares_;
    QGridLayout* grid_ = nullptr;
    std::vector<QComboBox*> items_;
    std::vector<QLineEdit*> qtys_, shares_;
};

class StockScreen : public QWidget {
    Q_OBJECT
  public:
    explicit StockScreen(App& app);

    FormDialog* _dlg_add_item();
    // Changes an item's name, unit, reorder level and whether it is active; the item is chosen in the
    // dialog (retired ones too), starting at the row selected in the list. Null with no items at all.
    FormDialog* _dlg_edit_item();
    // kind is "Purchase", "Production" or "Sale"; null (nothing opens) when there are no items.
    FormDialog* _dlg_move(const QString& kind);
    // A production batch: several rows of what it used and what it made, the date, a note, and a name
    // to save it as a recipe under. Null with no items.
    FormDialog* _dlg_batch();
    // Runs a saved recipe for one quantity of its main input. Null with no recipes.
    FormDialog* _dlg_run_recipe();
    void _production_report();

    ListView* _stock_tv = nullptr;
    QWidget* _total = nullptr;

  private:
    App& app_;
};

// A quantity as C's "%g" writes it: 12.5 stays 12.5, 300.0 is 300.
QString qty_text(double qty);
// The drop-down's text of each item, in the items' order: the name, with more where names repeat.
std::vector<QString> item_choices(const std::vector<core::Item>& items);

}  // namespace finance
