#pragma once
// Bank and mobile-money reconciliation: the open posting lines of a cash account, ticked off by hand or
// by importing the institution's statement. A window of its own in front of the main window, not modal.
#include <QDialog>
#include <cstdint>
#include <vector>

#include "core/bank_import.h"
#include "core/chart.h"
#include "core/reconcile.h"

class QComboBox;

namespace finance {

class App;
class FigureLoader;
class StatementRowsDialog;
class TableView;

class ReconcileWindow : public QDialog {
    Q_OBJECT
  public:
    explicit ReconcileWindow(App& app);
    ~ReconcileWindow() override;

    // The chosen cash account, or null when there is none.
    const core::Account* account() const;
    // Lists the chosen account's open lines anew; they follow from a worker (the list as it was meanwhile).
    void refresh();
    void _mark_reconciled();
    // Chooses a statement file: the simple file of date, description and amount imports at once, an OFX
    // file is read and imported, any other opens the column mapping first.
    void _import_statement();
    // After an import: the lines refreshed, and the result with the rows left over in a window of its own.
    StatementRowsDialog* _statement_imported(std::int64_t account_id, core::ImportedStatement result,
                                             std::vector<core::BadRow> bad);

    QComboBox* _accounts = nullptr;
    TableView* _lines_tv = nullptr;
    // Reads the open lines; pending until they are in the list.
    FigureLoader* loader = nullptr;

  private:
    App& app_;
    std::vector<core::Account> cash_;
    std::vector<core::OpenLine> lines_;
};

// The message after a statement import: the three counts and the first unmatched rows.
QString statement_summary(const core::StatementImport& result);

}  // namespace finance
