#pragma once
// The invoices and bills screen: open quotations, invoices and bills on three tabs (paid invoices and
// bills included) and the credit and debit notes on a fourth, the dialogs that raise each kind, turn a
// quotation into an invoice, record a payment or correct a document (void, reverse a payment, change a
// quotation, a credit or debit note), and the printed document of the selected row. A Viewer gets the
// lists and printing only. Above the quotation, invoice and bill lists: a search of the number or memo,
// the customer or supplier and the dates (and, for invoices and bills, the status) that narrow the list,
// read from the books at each change; under them the count, the total and what is still owed of what
// is shown, and the export of what is shown.
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "core/documents.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace finance {

class App;
class DateEntry;
class FormDialog;
class TableView;

class InvoicesScreen : public QWidget {
    Q_OBJECT
  public:
    explicit InvoicesScreen(App& app);

    // Shows the screen again from the books after a save, on the tab and in the order it was left in.
    static void reshow(App& app);

    FormDialog* _dlg_invoice();
    FormDialog* _dlg_bill();
    FormDialog* _dlg_quote();
    // The dialogs for the selected row; null (nothing opens, a message says why) when no row is selected.
    FormDialog* _convert_quote();
    FormDialog* _pay_doc(TableView* list);
    // Corrections of the selected row, for an Admin or an Accountant: void the document (a quotation, an
    // invoice or a bill), reverse one of its payments, change an open quotation.
    FormDialog* _void_doc(TableView* list);
    FormDialog* _reverse_payment(TableView* list);
    FormDialog* _edit_quote();
    // Writes the selected row's document as a PDF and opens it in the desktop's viewer; returns the file,
    // or nothing when no row is selected or the printing failed (a message says which).
    std::optional<QString> _print_invoice(TableView* list);
    // The receipt of the selected invoice's newest payment; its path, or nothing (the reason is shown).
    std::optional<QString> _print_receipt();
    // A credit note for the selected invoice, a debit note for the selected bill; using a note's credit on
    // the selected document; paying back the selected note's credit. Null when nothing opens.
    FormDialog* _note(TableView* list);
    FormDialog* _use_credit(TableView* list);
    FormDialog* _refund();
    // Writes the list's rows as shown (narrowed and sorted) to a CSV file the user chooses.
    void _export_list(TableView* list);

    QTabWidget* _tabs = nullptr;
    TableView* _quotes_tv = nullptr;
    TableView* _invoices_tv = nullptr;
    TableView* _bills_tv = nullptr;
    TableView* _notes_tv = nullptr;  // credit and debit notes

  private:
    // The narrowing of one list and the line under it.
    struct Finder {
        QLineEdit* search = nullptr;
        QComboBox* status = nullptr;  // none for quotations
        QComboBox* contact = nullptr;
        DateEntry* from = nullptr;
        DateEntry* to = nullptr;
        QLabel* summary = nullptr;
    };
    Finder& finder(TableView* list);
    std::vector<core::Document>& docs(TableView* list);
    QWidget* finder_bar(TableView* list, QWidget* parent);
    // Reads the list's documents from the books as narrowed now.
    void refilter(TableView* list);

    // The id of the list's selected document, or nothing.
    std::optional<std::int64_t> selected(TableView* list) const;
    // The selected row's document as the books hold it now, or nothing (a message says why).
    std::optional<core::Document> selected_document(TableView* list) const;
    QWidget* tab(TableView* list, bool quotes);

    App& app_;
    std::vector<core::Document> quotes_, invoices_, bills_, notes_;
    Finder quotes_find_, invoices_find_, bills_find_;
    std::string today_;
};

}  // namespace finance
