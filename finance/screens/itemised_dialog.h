#pragma once
// The itemised form of an invoice, bill or quotation: the quick form's date, number, customer or supplier
// and description, and a table of lines, each an item from stock or an account with a description, a
// quantity, a unit price and a VAT rate. Each line's amount and the net, VAT and total follow the typing.
// The quick forms open it with "Add lines…", carrying over what was typed there.
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/document_lines.h"
#include "core/stock.h"
#include "finance/widgets/accounts.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace finance {

class App;
class FlatButton;
class FormDialog;

enum class DocumentKind { Invoice, Bill, Quote };

// What the quick form held when "Add lines…" was pressed.
struct QuickFormStart {
    QString date, number, memo;
    QString due;  // the due date (invoice, bill) or valid until (quotation), "" for none
    std::optional<std::int64_t> contact_id;
    // An amount already typed becomes the first line: that account, one unit at that price, at that rate.
    double amount = 0;
    std::optional<std::int64_t> account_id;
    std::optional<std::int64_t> enterprise_id;  // every line's to begin with
    std::string vat_code = core::VAT_STANDARD;
};

// The lines of the form. A row whose chooser is left empty and holds nothing typed is left out.
class LineRows : public QWidget {
    Q_OBJECT
  public:
    // Items and accounts share one chooser per row: the active stock items, then `accounts` (income for
    // an invoice or quotation, expense for a bill).
    LineRows(DocumentKind kind, std::vector<core::Item> items, const AccChoices& accounts, int rows);

    void add_row();
    void remove_row(int row);
    int count() const { return static_cast<int>(rows_.size()); }

    // A row's inputs: the item-or-account chooser, description, quantity, unit, unit price, VAT rate and
    // the line's amount (its net) as worked out.
    QComboBox* what(int row) const { return at(row).what; }
    QLineEdit* description(int row) const { return at(row).description; }
    QLineEdit* qty(int row) const { return at(row).qty; }
    QLabel* unit(int row) const { return at(row).unit; }
    QLineEdit* price(int row) const { return at(row).price; }
    QComboBox* vat(int row) const { return at(row).vat; }
    QLabel* amount(int row) const { return at(row).amount; }
    // The line's "Enterprise" chooser; null when the books have no enterprises or the form is a quotation.
    QComboBox* enterprise(int row) const { return at(row).enterprise; }
    QLabel* net() const { return net_; }
    QLabel* vat_total() const { return vat_; }
    QLabel* total() const { return total_; }

    // Chooses the account `id` on the row (nothing when it is not offered).
    void choose_account(int row, std::int64_t id);
    // Picks the VAT rate of that code on the row.
    void choose_vat(int row, const std::string& code);
    // The rate every row starts at, the rows already there included.
    void set_default_vat(const std::string& code);
    // The enterprise every row starts at, the rows already there included (when the rows have the column).
    void set_default_enterprise(std::int64_t id);

    // The rows as typed for the engine, which refuses what is missing; text that is not a number goes as
    // not-a-number, so the engine's message names the line.
    std::vector<core::DocumentLine> lines() const;
    // Each complete line's amount and the totals, worked out again.
    void update_totals();

  private:
    struct Row {
        QWidget* box = nullptr;
        QComboBox* what = nullptr;
        QLineEdit* description = nullptr;
        QLineEdit* qty = nullptr;
        QLabel* unit = nullptr;
        QLineEdit* price = nullptr;
        QComboBox* vat = nullptr;
        QLabel* amount = nullptr;
        QComboBox* enterprise = nullptr;
        FlatButton* remove = nullptr;
    };
    // What a chooser position stands for: an item, an account, or nothing (the empty choice, a divider).
    struct Choice {
        std::optional<std::size_t> item;  // into items_
        std::optional<std::int64_t> account_id;
    };
    const Row& at(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    Choice choice_of(const QComboBox* what) const;
    // Fills the row from the item just chosen: its price and unit.
    void chosen(QComboBox* what);
    // The row's line, or nothing when the row is left empty.
    std::optional<core::DocumentLine> line_of(const Row& r) const;
    void rename();

    DocumentKind kind_;
    bool tagged_ = false;  // the rows have an "Enterprise" column
    std::string default_vat_ = core::VAT_STANDARD;
    std::optional<std::int64_t> default_enterprise_;
    std::vector<core::Item> items_;
    QStringList texts_;
    std::vector<Choice> choices_;
    std::vector<Row> rows_;
    QVBoxLayout* list_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel *net_ = nullptr, *vat_ = nullptr, *total_ = nullptr;
};

// The itemised form of that kind, started from what the quick form held. Save stores the document with its
// lines (stock moving in the same commit) and shows the list again; a refusal stays in the form, as typed.
FormDialog* itemised_dialog(App& app, DocumentKind kind, const QuickFormStart& start = {});

}  // namespace finance
