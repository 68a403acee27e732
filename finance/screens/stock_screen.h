#pragma once
// The items and stock screen: every active item with its quantity, average cost, value and low-stock
// flag, the total stock value, and the dialogs that add an item or move stock in and out. A Viewer gets
// the list, the total and the production report only.
#include <QString>
#include <QWidget>

namespace finance {

class App;
class FormDialog;
class ListView;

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
    void _production_report();

    ListView* _stock_tv = nullptr;
    QWidget* _total = nullptr;

  private:
    App& app_;
};

// A quantity as C's "%g" writes it: 12.5 stays 12.5, 300.0 is 300.
QString qty_text(double qty);

}  // namespace finance
