#pragma once
// A customer's or supplier's statement of account: the period's lines with the running balance, the
// opening and closing balances and what is overdue by age, exported to CSV or printed to send. A window
// of its own in front of the main window, not modal; it reads the books afresh each time it is shown.
#include <QDialog>
#include <cstdint>
#include <optional>

#include "core/contact_statement.h"

class QComboBox;
class QLabel;

namespace finance {

class App;
class DateEntry;
class ListView;
class TableView;

class StatementWindow : public QDialog {
    Q_OBJECT
  public:
    StatementWindow(App& app, std::int64_t contact_id);

    // Reads the statement for the dates in the fields; a refused date shows under its field.
    void _show_statement();
    // Writes the lines shown to a CSV file the user chooses.
    void _export_csv();
    // Prints the statement shown and opens it; returns the file's path, or nothing when it failed.
    std::optional<QString> _print();

    DateEntry* _from = nullptr;
    DateEntry* _to = nullptr;
    QComboBox* _side = nullptr;  // only for a contact who is both customer and supplier
    TableView* _lines_tv = nullptr;
    ListView* _ageing_tv = nullptr;
    QLabel* _closing = nullptr;

  private:
    App& app_;
    std::int64_t contact_id_;
    // The statement on screen, so that the export writes what is shown.
    std::optional<core::ContactStatement> shown_;
};

}  // namespace finance
