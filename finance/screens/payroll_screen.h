#pragma once
// The staff and payroll screen: the active staff with their gross salary and estimated net pay, the staff
// dialogs, the payroll run for any month up to this one, paying the wages, PAYE and NSSF of a run,
// commission payments and the payroll history. All computing and posting is the engine's; the screen
// gathers input, asks and reports. A Viewer gets the list and the history only.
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
    // Asks for the month (this one by default), then asks to post; a refusal of the engine (the month
    // already run or not begun, no staff, accounts missing) stays in the dialog's error line.
    FormDialog* _run_payroll();
    // Pays net wages of a run still owed from a cash account: all staff, or one (in part if wished).
    // Null (nothing opens) when no wages are owed.
    FormDialog* _dlg_pay_staff();
    // Remits a run's PAYE to URA and NSSF to the fund. Null (nothing opens) when none is owed.
    FormDialog* _dlg_pay_statutory();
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
