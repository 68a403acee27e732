#pragma once
// After a statement import: what the import did (rows read, matched, skipped as imported before, rows
// that could not be read and why, the closing balance against the books) and the rows left over, each
// turned into a money-in, money-out or transfer entry once the user has chosen its category. A window of
// its own in front of the reconciliation, not modal.
#include <QDialog>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/bank_import.h"
#include "core/chart.h"

class QComboBox;
class QLabel;

namespace finance {

class App;
class ListView;
class TableView;

class StatementRowsDialog : public QDialog {
    Q_OBJECT
  public:
    StatementRowsDialog(App& app, QWidget* parent, std::int64_t account_id, core::ImportedStatement result,
                        std::vector<core::BadRow> bad);
    ~StatementRowsDialog() override;

    // Posts the selected rows after the user confirms; the rows posted leave the list.
    void _post_selected();

    QLabel* _counts = nullptr;
    QLabel* _balance = nullptr;  // hidden when the statement gives no balance
    ListView* _bad_tv = nullptr;  // null when every row was read
    TableView* _rows_tv = nullptr;
    // What the selected rows become; null for a Viewer, who only looks.
    QComboBox* _kind = nullptr;
    QComboBox* _category = nullptr;
    QComboBox* _contact = nullptr;

  signals:
    // Entries were posted and their lines ticked: an owner that lists open lines reads them again.
    void posted();

  private:
    // A row left over and what it is to become.
    struct Pending {
        core::BankRow row;
        QString kind;
        std::int64_t account_id = 0;  // 0 while no category is chosen
        std::optional<std::int64_t> contact_id;
    };

    void show_counts();
    void show_balance();
    void show_rows();
    // The choices of the first selected row into the drop-downs, without applying them back.
    void show_choice();
    // The category drop-down's accounts for a kind.
    std::vector<core::Account> categories(const QString& kind) const;
    void fill_categories(const QString& kind, std::int64_t current);
    std::vector<size_t> selected() const;
    void kind_chosen();
    void category_chosen();
    void contact_chosen();

    App& app_;
    std::int64_t account_id_;
    core::ImportedStatement result_;
    std::vector<core::BadRow> bad_;
    std::vector<Pending> rows_;
    int posted_ = 0;
    // The accounts and contacts behind the drop-downs' positions (the category's first is "none").
    std::vector<std::int64_t> category_ids_, contact_ids_;
    bool showing_ = false;  // the drop-downs are being set from a row: nothing to apply
};

// The counts of an import, as the window shows them.
QString import_counts(const core::ImportedStatement& result, int bad, int posted);
// The balance check as the window shows it: "Reconciled", or the difference with both balances.
QString balance_text(const core::BalanceCheck& check);

}  // namespace finance
