#pragma once
// The chart of accounts: every account with its balance, and the accountant's tools: adding, renaming
// and retiring an account, importing a chart, the fixed asset register, reconciliation and the export of the whole journal.
#include <QWidget>

namespace finance {

class App;
class AssetsWindow;
class FigureLoader;
class FormDialog;
class ListView;
class ReconcileWindow;

class AccountsScreen : public QWidget {
    Q_OBJECT
  public:
    // Draws the header into the content area first: a failure while reading the books leaves it shown.
    explicit AccountsScreen(App& app);

    FormDialog* _dlg_add_account();
    // The selected account's name and whether it is active (its code shown, not changed); null (nothing
    // opens) with no row selected.
    FormDialog* _dlg_edit_account();
    void _import_accounts();
    // The tool windows: an open one is brought to the front rather than opened twice.
    AssetsWindow* _manage_assets();
    ReconcileWindow* _reconcile();
    void _export_journal();

    ListView* _accounts_tv = nullptr;
    // Works out the balances; pending until they are in the list.
    FigureLoader* loader = nullptr;

  private:
    App& app_;
};

// The balance column's text: money text without the code, or "—" within half a cent of zero.
QString balance_text(double balance);

}  // namespace finance
