#pragma once
// The transactions screen: one button per everyday kind of transaction (each opening its entry dialog),
// the recurring transactions window, the import of a past history, and the most recent entries, whose
// lines a double click shows; void entries stay listed, marked with their reason. An Admin or Accountant
// voids the selected entry. A Viewer gets the list and the viewer only.
#include <QWidget>

namespace finance {

class App;
class FormDialog;
class JournalViewer;
class ListView;
class RecurringWindow;

class TransactionsScreen : public QWidget {
    Q_OBJECT
  public:
    // The most entries the history lists.
    static constexpr int HISTORY_ROWS = 200;

    explicit TransactionsScreen(App& app);

    // Fills the history anew from the books.
    void _refresh_txns();
    // The viewer of the selected entry's lines; null (nothing opens) when no row is selected.
    JournalViewer* _view_journal();

    // The entry dialogs (entry_dialogs.cpp).
    FormDialog* _dlg_income();
    FormDialog* _dlg_expense();
    FormDialog* _dlg_transfer();
    FormDialog* _dlg_capital();
    FormDialog* _dlg_drawings();
    FormDialog* _dlg_loan();
    FormDialog* _dlg_journal();

    // Asks for the reason and voids the selected entry; null (after saying so) when no row is selected.
    FormDialog* _void_selected();

    RecurringWindow* _manage_recurring();
    // Asks, chooses the file, imports and tells what was imported; each step can end it.
    void _import_history();

    ListView* txns_tv = nullptr;

  protected:
    // Enter on the history opens the selected entry, as a double click does.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    App& app_;
};

}  // namespace finance
