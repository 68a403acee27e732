#pragma once
// The recurring transactions: monthly income and expenses that sign-in posts by itself. Lists them and
// adds, changes and removes rows; nothing is posted from here.
#include <QDialog>

namespace finance {

class App;
class FormDialog;
class ListView;

class RecurringWindow : public QDialog {
    Q_OBJECT
  public:
    explicit RecurringWindow(App& app);

    void refresh();
    // kind is "Expense" or "Income".
    FormDialog* _dlg_add(const QString& kind);
    // Asks first; does nothing without a selected row.
    void remove_selected();
    // The selected row's amount, day and description; null (nothing opens) without a selected row.
    FormDialog* _dlg_edit();

    ListView* list = nullptr;

  private:
    App& app_;
};

}  // namespace finance
