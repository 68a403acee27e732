#pragma once
// After a statement import: what the import did (rows read, matched, skipped as imported before, rows
// that could not be read and why, the closing balance against the books) and the rows left over, each
// turned into a money-in, money-out or transfer entry once the user has chosen its category. A window of
// its own in front of the reconciliation, not modal.
#include <QDialog>
#include <cstdint>
#include <vector>

#include "core/bank_import.h"

namespace finance {

class App;

class StatementRowsDialog : public QDialog {
    Q_OBJECT
  public:
    StatementRowsDialog(App& app, QWidget* parent, std::int64_t account_id, core::ImportedStatement result,
                        std::vector<core::BadRow> bad);

  private:
    App& app_;
    std::int64_t account_id_;
    core::ImportedStatement result_;
    std::vector<core::BadRow> bad_;
};

}  // namespace finance
