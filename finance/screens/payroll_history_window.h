#pragma once
// The payroll history: one row per staff member paid in each run, newest period first. A window of its
// own in front of the main window, not modal, that prints payslips: the selected row's, or all of its
// month's run in one file.
#include <QDialog>
#include <optional>

namespace finance {

class App;
class ListView;

class PayrollHistoryWindow : public QDialog {
    Q_OBJECT
  public:
    explicit PayrollHistoryWindow(App& app);

    // Reads the history again.
    void refresh();
    // The payslip of the selected row, or every payslip of its month; the file written, or nothing (a
    // message says why).
    std::optional<QString> _print_payslip();
    std::optional<QString> _print_month();

    ListView* _history_tv = nullptr;

  private:
    App& app_;
};

}  // namespace finance
