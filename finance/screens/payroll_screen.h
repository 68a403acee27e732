#pragma once
// The staff and payroll screen: the active staff with their gross salary and estimated net pay, the staff
// dialogs, the payroll run for the current month, commission payments and the payroll history. All
// computing and posting is the engine's; the screen gathers input, asks and reports. A Viewer gets the
// list and the history only.
#include <QWidget>

namespace finance {

class App;
class FormDialog;
class ListView;
class PayrollHistoryWindow;

class PayrollScreen : public QWidget {
    Q_OBJECT
  public:
    explicit PayrollScreen(App& app);

    FormDialog* _dlg_add_emp();
    // The selected staff member, read afresh from the books; null (nothing opens) with no row selected.
    FormDialog* _dlg_edit_emp();
    // Chooses an inactive staff member to make active again; null (nothing opens) when there is none.
    FormDialog* _dlg_reactivate();
    // Asks first; a refusal of the engine (the month already run, no staff, accounts missing) is a warning.
    void _run_payroll();
    // Null (nothing opens) when there are no active staff.
    FormDialog* _dlg_commission();
    // The history window, read again and brought to the front when it is open already.
    PayrollHistoryWindow* _payroll_history();

    // The staff list; each row's id is the staff member's.
    ListView* _emp_tv = nullptr;

  private:
    App& app_;
};

// The payroll screen on show, or null.
PayrollScreen* payroll_screen(App& app);

}  // namespace finance
