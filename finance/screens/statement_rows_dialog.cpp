#include "finance/screens/statement_rows_dialog.h"

namespace finance {

StatementRowsDialog::StatementRowsDialog(App& app, QWidget* parent, std::int64_t account_id,
                                         core::ImportedStatement result, std::vector<core::BadRow> bad)
    : QDialog(parent), app_(app), account_id_(account_id), result_(std::move(result)), bad_(std::move(bad)) {}

}  // namespace finance
