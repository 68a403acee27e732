#pragma once
// The financial reports screen: a period at the top, eight views drawn into one report area (the three
// statements, the trial balance, the general ledger of one account, budget against actual, aged debtors
// and the financial ratios), each of which remembers what "Export CSV" writes and, for the four
// statements, which PDF "Print / PDF" makes. Setting a budget is its only action that changes the books,
// and the only one a Viewer does not get.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/budgets.h"
#include "core/ledger.h"
#include "core/value.h"
#include "finance/widgets/style.h"

class QComboBox;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace finance {

class App;
class DateEntry;
class FigureLoader;
class FormDialog;
class ReportsScreen;
class TableView;

// What "Export CSV" would write: the figures of the view as it was drawn.
struct ReportExport {
    QString title;
    std::vector<std::string> columns;
    std::vector<std::vector<core::Value>> rows;
    // The list that shows these rows, one for one, when its headings sort it: the file follows its order.
    QPointer<TableView> shown_in = {};
};

// The small window that asks which account's ledger to show. It does not block the main window.
class LedgerChooser : public QDialog {
    Q_OBJECT
  public:
    LedgerChooser(App& app, ReportsScreen* screen);

    QComboBox* accounts() const { return accounts_; }
    // What "Show" does: close, and draw the chosen account's ledger on the screen (when it is still there).
    void show_ledger();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QPointer<ReportsScreen> screen_;
    std::vector<core::Account> rows_;
    QComboBox* accounts_ = nullptr;
};

class ReportsScreen : public QWidget {
    Q_OBJECT
  public:
    // Draws the header first: a failure while reading the books leaves it shown.
    explicit ReportsScreen(App& app);

    // The period as the fields hold it now, read as YYYY-MM-DD and shown so in the fields. A field that
    // cannot be read is refused beside it and thrown as core::Error, so nothing is computed with it.
    std::pair<std::string, std::string> _rng();
    // Empties the report area, draws its heading and export bar, forgets the current export, and returns
    // the frame that the view draws its body into once its figures have arrived from the worker.
    QWidget* _rep_clear(const QString& title);

    void _rep_pl();
    void _rep_bs();
    void _rep_cf();
    void _rep_tb();
    // Opens the account chooser; its "Show" draws the ledger (_rep_gl_of).
    LedgerChooser* _rep_gl();
    void _rep_gl_of(const core::Account& account);
    void _rep_budget();
    void _rep_aged();
    // What the business owes its suppliers, by age, drawn as the aged debtors are.
    void _rep_aged_payables();
    void _rep_ratios();
    FormDialog* _dlg_set_budget();
    // Only when the books have enterprises: the income statement with a column per enterprise, and each
    // enterprise's gross margin (per unit and beside its budget), both with a PDF.
    void _rep_by_enterprise();
    void _rep_gross_margins();
    // The quantities (acres, birds, tonnes) and budgeted margins of the enterprises for the To date's year.
    FormDialog* _dlg_enterprise_year();

    void _print_report();
    void _export_current();
    void _print_aged();
    void _print_credit_readiness();

    DateEntry* _from = nullptr;
    DateEntry* _to = nullptr;
    // "pl", "bs", "cf", "tb", "pl_ent" (by enterprise), "gm" (gross margins), or empty for a view without
    // a PDF.
    QString _print_kind;
    std::optional<ReportExport> _export;
    // The general ledger's list, while that view shows.
    TableView* _gl_tv = nullptr;
    // Works out the figures of the view asked for last; pending until they are drawn.
    FigureLoader* loader = nullptr;

  private:
    void rep_aged_of(bool bills);
    // A section heading, a rule, and a row of fixed-width figures beside a label.
    void heading(QWidget* body, const QString& text);
    void rule(QWidget* body);
    QWidget* figures_row(QWidget* body, const QString& text, const QString& figures, const char* color,
                         bool bold = false, int size = 11, const char* label_color = INK);
    QVBoxLayout* body_layout(QWidget* body) const;
    // A list of text cells under the headings, the first column at the left and the figures at the right;
    // it sorts by its headings only when sortable.
    TableView* cells_list(QWidget* body, const char* name, const QStringList& headings,
                          std::vector<QStringList> cells, bool sortable);
    // Remembers how to draw the view again: Enter in a period field and "Print / PDF" redraw it.
    void shown(std::function<void()> redraw);

    App& app_;
    QWidget* area_ = nullptr;
    QVBoxLayout* area_box_ = nullptr;
    // The rows of the ledger shown; the list's model reads them.
    std::vector<core::LedgerRow> gl_rows_;
    // The cells of the enterprise views' list as drawn; the list's model reads them.
    std::vector<QStringList> enterprise_cells_;
    // The period of the ratios as drawn, for the credit-readiness summary.
    std::pair<std::string, std::string> ratios_period_;
    // The aged rows as drawn, for the aged debtors PDF.
    std::vector<core::AgedRow> aged_rows_;
    QPointer<LedgerChooser> chooser_;
    std::string aged_as_of_;
    bool aged_bills_ = false;  // the aged rows are bills (payables), not invoices
    std::function<void()> redraw_;
};

}  // namespace finance
