#pragma once
// The transactions screen: one button per everyday kind of transaction (each opening its entry dialog),
// the recurring transactions window, the import of a past history, and the whole history, newest first,
// read as it scrolls into view, whose lines a double click shows; void entries stay listed, marked with
// their reason. Above the history a search (Ctrl+F) and filters by dates, account, kind and void; under
// it the count and total of what is shown, which exports as CSV. An Admin or Accountant voids the selected
// entry. A Viewer gets the list and the viewer only.
#include <QWidget>
#include <cstdint>
#include <vector>

#include "core/search.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace finance {

class App;
class DateEntry;
class FigureLoader;
class FormDialog;
class HistoryView;
class JournalViewer;
class RecurringWindow;

class TransactionsScreen : public QWidget {
    Q_OBJECT
  public:
    explicit TransactionsScreen(App& app);

    // Fills the history anew from the books with the filter as it stands; its count and total follow from
    // a worker.
    void _refresh_txns();
    // The filter the fields describe; a date that cannot be read is refused under its field (core::Error).
    core::JournalFilter history_filter();
    // Writes what the history shows to a CSV file the user chooses.
    void _export_history();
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
    // Asks for the enterprise and tags the selected entries (one or many) with it; null (after saying so)
    // when none is selected. Only offered when the books have enterprises.
    FormDialog* _tag_selected();

    RecurringWindow* _manage_recurring();
    // Asks, chooses the file, imports and tells what was imported; each step can end it.
    void _import_history();

    HistoryView* txns_tv = nullptr;
    QLineEdit* search = nullptr;
    DateEntry* date_from = nullptr;
    DateEntry* date_to = nullptr;
    QComboBox* account = nullptr;
    QComboBox* source = nullptr;
    QCheckBox* with_void = nullptr;
    QLabel* totals = nullptr;
    // Counts and totals what the filter finds; pending until the line under the history shows it.
    FigureLoader* loader = nullptr;

  protected:
    // Enter on the history opens the selected entry, as a double click does.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* filter_bar();
    App& app_;
    std::vector<std::int64_t> account_ids_;  // the account choices after "All accounts", by position
};

}  // namespace finance
