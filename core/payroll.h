#pragma once
// The staff register, the monthly payroll run with PAYE, NSSF and LST, and commission payments.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/users.h"
#include "core/value.h"

namespace core {

inline constexpr double NSSF_EMPLOYEE_RATE = 0.05;  // deducted from the employee's gross
inline constexpr double NSSF_EMPLOYER_RATE = 0.1;   // paid by the employer on top of gross

struct Employee {
    std::int64_t id = 0;
    std::string name, role;
    double gross_salary = 0;    // monthly, base currency
    double commission_pct = 0;  // shown only; no computation uses it
    std::string phone, tin, nssf_no, bank;
    int active = 1;
};

struct Payslip {
    double gross = 0, paye = 0, nssf_employee = 0, nssf_employer = 0, lst = 0, net = 0;
};

// One row of the payroll history: one staff member paid in one run.
struct PayrollRow {
    std::int64_t id = 0;
    std::int64_t employee_id = 0;
    std::string employee_name;  // as it was at the time of the run
    std::string period;         // YYYY-MM
    double gross = 0, paye = 0, nssf_employee = 0, nssf_employer = 0, lst = 0, commission = 0, net = 0;
    std::optional<std::int64_t> journal_id;
    std::string created_at;
    // From the payments whose entries stand: net wages paid out, the date of the last wage payment (empty
    // while unpaid), and what was remitted to URA and to NSSF.
    double paid = 0;
    std::string paid_on;
    double paye_paid = 0, nssf_paid = 0;
};

// What a run still owes to URA and NSSF. PAYE is the employees' PAYE; NSSF is both shares.
struct StatutoryOwed {
    double paye = 0, nssf = 0;
};

// Staff ordered by name (byte order), then by id.
std::vector<Employee> employees(bool active_only = true);

// The two numbers may be given as numbers or as text; empty text or nothing counts as 0, and anything
// that does not read as a number fails with "The gross salary is not a number." or "The commission % is
// not a number." before anything is stored. The name is trimmed; the row starts active.
std::int64_t add_employee(std::string_view name, std::string_view role = "", const Value& gross_salary = 0,
                          const Value& commission_pct = 0, std::string_view phone = "",
                          std::string_view tin = "", std::string_view nssf_no = "",
                          std::string_view bank = "");
// Overwrites every field, as add_employee reads them. An unknown id changes nothing.
void update_employee(std::int64_t emp_id, std::string_view name, std::string_view role,
                     const Value& gross_salary, const Value& commission_pct, std::string_view phone,
                     std::string_view tin, std::string_view nssf_no, std::string_view bank, bool active = true);
// Makes an inactive staff member active again (staff are made inactive through update_employee), with
// the change in the audit log. Refused for a Viewer. An active one is left as it is and nothing is written.
void reactivate_employee(std::int64_t employee_id, const SignedInUser& user);

// The payslip of a monthly gross with a flat LST. Gross and LST are taken to the cent first, so that
// the figures add up and the run's entry always balances.
Payslip compute_payslip(double gross, double lst = 0);

// Pays every active staff member with a gross above 0 for the month: one "Payroll" entry dated the last
// day of the month (today while the month is still running) and one history row each, all committed
// together or not at all. Returns the number paid. Any month up to this one may be run, so a missed month
// can be caught up. Fails with "Payroll for %s is already saved.", "Payroll for %s cannot be run before
// the month begins.", "Add staff first." or "Payroll accounts (5100/2200/2300) are missing from the
// chart." and leaves the books unchanged; a period that is not YYYY-MM or an LST that is not a number is
// refused before anything is read.
int run_payroll(std::string_view period, std::string_view created_by, double lst_each = 0);

// The date a run of the month is entered on: its last day, or today while the month is running.
std::string payroll_entry_date(std::string_view period);

// Newest period first, and within a period the newest row first; at most limit rows.
std::vector<PayrollRow> payroll_history(int limit = 200);
// The rows of one month's run whose entry stands (not voided), by staff name.
std::vector<PayrollRow> payroll_run_rows(std::string_view period);
// The months that have a run, newest first.
std::vector<std::string> payroll_periods();

// Pays the net wages still owed from a month's run out of a cash account, clearing Wages Payable (2300)
// in one "Payroll" entry: everybody still owed (employee_id 0), or one staff member, in full or (amount
// above 0) in part. Each payment is kept against the payslips it pays (table payroll_payments), so nobody
// is paid twice; a payment whose entry is voided is owed again. Returns the amount
// paid. Fails with "No payroll for %s to pay.", "%s is not in the payroll of %s.", "The wages of %s are
// paid already.", "That is more than is owed (%s).", "Enter an amount." (below 0) or "Pay all staff
// what is owed, or choose one to pay part." and writes nothing.
double pay_wages(std::string_view period, std::int64_t paid_from_account_id, std::string_view pay_date,
                 std::int64_t employee_id = 0, double amount = 0, std::string_view method = "",
                 std::string_view created_by = "");

// What a month's run still owes to URA (PAYE) and NSSF.
StatutoryOwed statutory_owed(std::string_view period);
// Remits everything a month's run still owes: an entry for the PAYE to URA and one for the NSSF, each
// debiting PAYE / NSSF Payable (2200) and crediting the cash account, committed together. Returns what
// was remitted. Fails with "No payroll for %s to pay." or "PAYE and NSSF for %s are paid already." and
// writes nothing. The LST stays in 2200: it goes to the local council, not to URA or NSSF.
StatutoryOwed remit_statutory(std::string_view period, std::int64_t paid_from_account_id,
                              std::string_view pay_date, std::string_view created_by = "");

// What one staff member was paid since the start of the financial year up to and including the month
// of the row, from the runs that stand: the figures summed (gross to net, paid too), the rest as in row.
PayrollRow payroll_year_to_date(const PayrollRow& row);
// One row of the payroll history by its id, or nothing.
std::optional<PayrollRow> payroll_row(std::int64_t id);

// Debits 5150 Commissions (added to the chart when no account has that code) and credits the paying
// account. Returns the new entry's id.
std::int64_t record_commission(std::string_view entry_date, std::int64_t employee_id, double amount,
                               std::int64_t paid_from_account_id, std::string_view memo = "",
                               std::string_view created_by = "");

}  // namespace core
