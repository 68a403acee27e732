#pragma once
// Choosing the columns of a statement file as its bank or mobile-money provider wrote it: the file's first
// records with the header row marked (and changeable), a ready-made mapping or the user's own, a column for
// each field, the order of day and month when the file leaves it open, and how the first rows read with
// all of that, before anything is imported. Import saves the mapping for the account, reads the whole file
// and imports it. Modal over the reconciliation window.
#include <QDialog>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/bank_import.h"
#include "core/statement_reader.h"

class QComboBox;
class QLabel;
class QSpinBox;
class QTreeWidgetItem;

namespace finance {

class App;
class ListView;

// The busy cursor over the whole program while a file is read or imported.
class WaitCursor {
  public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The mapping to offer first for a file: the account's remembered one when every column it names is in a
// header of the file's first records (the header row moved to that record), else the file's own guess.
core::StatementMapping offered_mapping(const core::StatementPreview& preview,
                                       const std::optional<core::StatementMapping>& saved);

class StatementMappingDialog : public QDialog {
    Q_OBJECT
  public:
    // What an import did, with the rows that could not be read.
    using Imported = std::function<void(core::ImportedStatement, std::vector<core::BadRow>)>;

    StatementMappingDialog(App& app, QWidget* parent, std::int64_t account_id, QString path,
                           core::StatementPreview preview, Imported imported);

    // The mapping as the choices now stand.
    core::StatementMapping mapping() const;
    // Saves the mapping for the account, reads the whole file and imports it, then closes; a failure stays
    // in the dialog's error line and imports nothing.
    void import();

    ListView* _records = nullptr;   // the file's first records
    QSpinBox* _header_row = nullptr;  // counting from 1, as the records list numbers them
    QComboBox* _preset = nullptr;
    QComboBox* _amounts = nullptr;  // one signed column, or money in and money out
    QComboBox *_date = nullptr, *_description = nullptr, *_reference = nullptr, *_amount = nullptr,
              *_money_in = nullptr, *_money_out = nullptr, *_direction = nullptr, *_fee = nullptr,
              *_tax = nullptr, *_balance = nullptr;
    QComboBox* _date_order = nullptr;  // shown only while the file's dates leave the order open
    ListView* _preview = nullptr;      // the first rows as read
    QLabel* _status = nullptr;         // how many rows read, and the first that cannot be read
    QLabel* _error = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // Puts a mapping into the choices (the header row first, since it gives the columns' names).
    void show_mapping(const core::StatementMapping& m);
    void fill_records();
    // Scrolls the records so the header row shows, with what stands above it.
    void show_header();
    void fill_columns();
    // Reads the file with the current choices and shows how its first rows read.
    void reread();
    void header_changed();
    void preset_chosen();
    void amounts_chosen();
    // Offers the amount column, or the money in and money out columns, as the amounts choice says.
    void amounts_shown();

    App& app_;
    std::int64_t account_id_;
    QString path_;
    core::StatementPreview preview_;
    Imported imported_;
    core::StatementMapping own_;  // the mapping of the user's own, offered again after a preset
    QStringList header_;          // the header row's cells
    bool loading_ = false;        // the choices are being set from a mapping: no reading meanwhile
};

}  // namespace finance
