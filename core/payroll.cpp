/*
 * Keeps the staff register and the monthly payroll: staff figures are checked as finite numbers
 * before they are stored, run_payroll turns each active staff member's salary into a payslip, one
 * balanced journal entry and one payroll row, and pay_wages and remit_statutory later post payment
 * entries and record each row's share in payroll_payments against those entries. What is still
 * owed is never stored; payroll_columns works it out on every read by summing only the payments
 * whose entries are not voided, and standing_rows drops the rows whose run entry was voided. A
 * period has to be run before its wages or its PAYE and NSSF can be paid, and each period can be
 * run only once.
 */
#include "core/payroll.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/changes.h"
#include "core/chart.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/db.h"
#include "core/enterprises.h"
#include "core/error.h"
#include "core/journal.h"
#include "core/ledger.h"
#include "core/numbers.h"
#include "core/tax.h"
#include "core/text.h"

namespace core {
namespace {

// A register figure as a number: nothing or empty text is 0; anything else must read as a finite
// number, since a NaN salary would later stop every payroll run at the posting check.
double register_number(const Value& v, const char* failure) {
    if (v.is_null()) return 0;
    if (v.is_text()) {
        std::string t = trim(v.str());
        if (t.empty()) return 0;
        // Surrounding spaces are trimmed first, so " 12.5 " reads as 12.5; text that does not
        // parse, or that parses to infinity, throws the given message.
        auto n = parse_number(t);
        if (!n || !std::isfinite(*n)) throw Error(failure);
        return *n;
    }
    // A value that is neither null nor text is read as a number and must still be finite.
    double n = v.num();
    if (!std::isfinite(n)) throw Error(failure);
    return n;
}

// The two register figures after checking, so the insert and the update bind the same cleaned
// values.
struct RegisterNumbers {
    double gross_salary, commission_pct;
};

// The gross salary is read first, so when both figures are bad the user sees the salary message.
RegisterNumbers read_numbers(const Value& gross_salary, const Value& commission_pct) {
    return {register_number(gross_salary, "The gross salary is not a number."),
            register_number(commission_pct, "The commission % is not a number.")};
}

// The entry date is built from the period, and periods are compared as text: anything but YYYY-MM
// would file the run under a date that no report finds.
void check_period(std::string_view period) {
    // The size test comes first in the && chain, so each index the lambda reads lies within the
    // seven characters.
    auto digit = [&](size_t i) { return std::isdigit(static_cast<unsigned char>(period[i])) != 0; };
    bool ok = period.size() == 7 && digit(0) && digit(1) && digit(2) && digit(3) && period[4] == '-' &&
              digit(5) && digit(6);
    if (ok) {
        // The month digits must still form 01 to 12: "2024-13" and "2024-00" pass the shape test
        // but are refused here.
        int month = (period[5] - '0') * 10 + (period[6] - '0');
        ok = month >= 1 && month <= 12;
    }
    if (!ok) throw Error("The period must be a month written YYYY-MM.");
}

// Maps one employees row; the active flag is kept as an int, as stored.
Employee to_employee(const Row& r) {
    Employee e;
    e.id = r["id"].i64();
    e.name = r["name"].str();
    e.role = r["role"].str();
    e.gross_salary = r["gross_salary"].num();
    e.commission_pct = r["commission_pct"].num();
    e.phone = r["phone"].str();
    e.tin = r["tin"].str();
    e.nssf_no = r["nssf_no"].str();
    e.bank = r["bank"].str();
    e.active = static_cast<int>(r["active"].i64());
    return e;
}

// Reads paid, paid_on, paye_paid and nssf_paid, which are not payroll columns but are added by
// payroll_columns, so every row passed here must come from a query built on it; journal_id stays
// empty when the row has none.
PayrollRow to_payroll_row(const Row& r) {
    PayrollRow p;
    p.id = r["id"].i64();
    p.employee_id = r["employee_id"].i64();
    p.employee_name = r["employee_name"].str();
    p.period = r["period"].str();
    p.gross = r["gross"].num();
    p.paye = r["paye"].num();
    p.nssf_employee = r["nssf_employee"].num();
    p.nssf_employer = r["nssf_employer"].num();
    p.lst = r["lst"].num();
    p.commission = r["commission"].num();
    p.net = r["net"].num();
    p.journal_id = r["journal_id"].opt_i64();
    p.created_at = r["created_at"].str();
    p.paid = r["paid"].num();
    p.paid_on = r["paid_on"].str();
    p.paye_paid = r["paye_paid"].num();
    p.nssf_paid = r["nssf_paid"].num();
    return p;
}

// A payroll row with what was paid of it, from its payments whose entries stand: a payment voided in
// the transactions screen is owed again, without anything else to undo.
std::string payroll_columns() {
    // Builds one subquery that is evaluated for each payroll row p; the kind is pasted into the
    // SQL text, and the only callers here pass fixed literals.
    auto paid_of = [](const char* kind, const char* what) {
        return std::string("(SELECT ") + what +
               " FROM payroll_payments x JOIN journal k ON k.id = x.journal_id "
               "WHERE x.payroll_id = p.id AND x.kind = '" +
               kind + "' AND k.voided = 0)";
    };
    // COALESCE makes a row with no standing payments read as 0 paid rather than null; paid_on,
    // from max(x.paid_on), is the latest payment date, or null when there is none.
    const char* sum = "COALESCE(sum(x.amount), 0)";
    return "SELECT p.*, " + paid_of("Wages", sum) + " AS paid, " + paid_of("Wages", "max(x.paid_on)") +
           " AS paid_on, " + paid_of("PAYE", sum) + " AS paye_paid, " + paid_of("NSSF", sum) +
           " AS nssf_paid FROM payroll p ";
}

// The rows of a run whose entry stands: a voided run entry took its wages and deductions back out of the
// liabilities, so nothing of it is owed any more.
std::string standing_rows() {
    // The LEFT JOIN keeps rows with no journal entry, and COALESCE counts them as standing; the
    // single placeholder is the period, and the trailing space lets callers append ORDER BY.
    return payroll_columns() +
           "LEFT JOIN journal j ON j.id = p.journal_id WHERE p.period = ? AND COALESCE(j.voided, 0) = 0 ";
}

// The chart account found by code, or the payroll accounts' message.
std::int64_t payroll_account(const char* code) {
    // Used once the run exists, for paying and remitting, where the one missing account is
    // reported with the same message as in run_payroll.
    auto found = account_by_code(code);
    if (!found) throw Error("Payroll accounts (5100/2200/2300) are missing from the chart.");
    return found->id;
}

}  // namespace

// Sorted by name, then id, so staff with the same name keep a steady order.
std::vector<Employee> employees(bool active_only) {
    std::vector<Employee> out;
    for (const Row& r : q(std::string("SELECT * FROM employees") + (active_only ? " WHERE active = 1" : "") +
                          " ORDER BY name, id"))
        out.push_back(to_employee(r));
    return out;
}

// Only the name is trimmed; the other text fields are stored as given, and a new staff member
// always starts active.
std::int64_t add_employee(std::string_view name, std::string_view role, const Value& gross_salary,
                          const Value& commission_pct, std::string_view phone, std::string_view tin,
                          std::string_view nssf_no, std::string_view bank) {
    RegisterNumbers n = read_numbers(gross_salary, commission_pct);
    return ex(
        "INSERT INTO employees(name, role, gross_salary, commission_pct, phone, tin, nssf_no, bank, active) "
        "VALUES(?, ?, ?, ?, ?, ?, ?, ?, 1)",
        {trim(name), role, n.gross_salary, n.commission_pct, phone, tin, nssf_no, bank});
}

// Every field is overwritten, including the active flag, which is stored as 1 or 0.
void update_employee(std::int64_t emp_id, std::string_view name, std::string_view role,
                     const Value& gross_salary, const Value& commission_pct, std::string_view phone,
                     std::string_view tin, std::string_view nssf_no, std::string_view bank, bool active) {
    RegisterNumbers n = read_numbers(gross_salary, commission_pct);
    ex("UPDATE employees SET name = ?, role = ?, gross_salary = ?, commission_pct = ?, phone = ?, tin = ?, "
       "nssf_no = ?, bank = ?, active = ? WHERE id = ?",
       {trim(name), role, n.gross_salary, n.commission_pct, phone, tin, nssf_no, bank, active ? 1 : 0, emp_id});
}

// The role check comes before any reading, so a Viewer is refused even for an id that does not
// exist.
void reactivate_employee(std::int64_t employee_id, const SignedInUser& user) {
    require_corrector(user, "A Viewer cannot reactivate staff.");
    tx([&] {
        auto old = q1("SELECT name, active FROM employees WHERE id = ?", {employee_id});
        if (!old) throw Error("Staff member not found.");
        ChangeList changes;
        changes.add("active", std::to_string((*old)["active"].i64()), "1");
        // When the change list comes out empty, nothing is written and no audit line is logged.
        if (changes.empty()) return;
        ex("UPDATE employees SET active = 1 WHERE id = ?", {employee_id});
        log_audit(user.username, "Reactivated staff",
                  changes.text(strf("Staff %lld (%s)", static_cast<long long>(employee_id),
                                    (*old)["name"].str().c_str())));
    });
}

Payslip compute_payslip(double gross, double lst) {
    // Everything is worked from cent amounts: a fraction of a cent in the gross or the LST would
    // otherwise round one way in net pay and the other way in the posting, leaving the entry a cent out.
    Payslip p;
    // With the gross at 1000.004 it is held as 1000.00 before any rate is applied, so every later
    // figure starts from the same cents.
    p.gross = round2(gross);
    p.lst = round2(lst);
    p.nssf_employee = round2(p.gross * NSSF_EMPLOYEE_RATE);
    p.nssf_employer = round2(p.gross * NSSF_EMPLOYER_RATE);
    p.paye = compute_paye(p.gross);
    // The employer's NSSF is a cost to the business, not a deduction from pay.
    p.net = round2(p.gross - p.paye - p.nssf_employee - p.lst);
    return p;
}

int run_payroll(std::string_view period, std::string_view created_by, double lst_each) {
    check_period(period);
    if (!std::isfinite(lst_each)) throw Error("The LST amount is not a number.");
    return tx([&] {
        // Any row for the period blocks a second run, including rows whose run entry was later
        // voided, because this check does not look at the journal.
        if (q1("SELECT 1 FROM payroll WHERE period = ? LIMIT 1", {period}))
            throw Error(strf("Payroll for %.*s is already saved.", int(period.size()), period.data()));
        // YYYY-MM text compares in date order: against today's "2025-06", "2025-07" is refused
        // while "2025-06" itself may run.
        if (period > std::string_view(today()).substr(0, 7))
            throw Error(strf("Payroll for %.*s cannot be run before the month begins.", int(period.size()),
                             period.data()));

        // Only active staff are paid; an empty register stops the run before anything is posted.
        std::vector<Employee> staff = employees(true);
        if (staff.empty()) throw Error("Add staff first.");

        auto salaries = account_by_code("5100"), statutory = account_by_code("2200"),
             wages = account_by_code("2300");
        if (!salaries || !statutory || !wages)
            throw Error("Payroll accounts (5100/2200/2300) are missing from the chart.");

        // Worked out once, so every entry of the run carries the same date.
        std::string entry_date = payroll_entry_date(period);
        std::string run_at = now();
        int paid = 0;
        for (const Employee& e : staff) {
            Payslip p = compute_payslip(e.gross_salary, lst_each);
            // Staff with a zero or negative gross get no entry and no row and are not counted.
            if (p.gross <= 0) continue;
            std::string memo = strf("Payroll %.*s \u2014 %s", int(period.size()), period.data(), e.name.c_str());
            // The cost is shared over the enterprises the staff member works in, one line each, the parts
            // adding up to the cost; without shares it is the whole farm's.
            const double cost = round2(p.gross + p.nssf_employer);
            const std::vector<EnterpriseShare> shares = employee_enterprises(e.id);
            std::vector<PostingLine> lines;
            if (shares.empty()) {
                lines.push_back({salaries->id, cost, 0.0, "Salary + employer NSSF"});
            } else {
                // Parts that come out as zero are dropped, so an enterprise with no share of the
                // cost gets no line.
                const std::vector<double> parts = split_by_shares(cost, shares);
                for (std::size_t i = 0; i < shares.size(); ++i)
                    if (parts[i] != 0)
                        lines.push_back({salaries->id, parts[i], 0.0, "Salary + employer NSSF",
                                         shares[i].enterprise_id});
            }
            // This balances the cost: with gross 1000, PAYE 100, employee NSSF 50, employer NSSF
            // 100 and LST 10, the debit is 1100 and the credits are 260 plus the net of 840, which
            // is 1100.
            lines.push_back({statutory->id, 0.0, round2(p.paye + p.nssf_employee + p.nssf_employer + p.lst),
                             "PAYE + NSSF + LST"});
            lines.push_back({wages->id, 0.0, p.net, "Net pay"});
            std::int64_t journal_id = post_journal(entry_date, memo, lines, "", "Payroll", std::nullopt, created_by);
            // Commission is always stored as 0 here, and run_at is the same timestamp for every
            // row of the run.
            ex("INSERT INTO payroll(employee_id, employee_name, period, gross, paye, nssf_employee, "
               "nssf_employer, lst, commission, net, journal_id, created_at) "
               "VALUES(?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?)",
               {e.id, e.name, period, p.gross, p.paye, p.nssf_employee, p.nssf_employer, p.lst, p.net,
                journal_id, run_at});
            ++paid;
        }
        // This count can be 0 when every active salary is zero; then no row exists and the period
        // can still be run later.
        return paid;
    });
}

// For "2024-02" the next month is "2024-03-01" and the day before it is "2024-02-29"; December
// moves to January of the next year.
std::string payroll_entry_date(std::string_view period) {
    check_period(period);
    // The day before the first of the next month is the last of this one, leap years included.
    int year = std::stoi(std::string(period.substr(0, 4))), month = std::stoi(std::string(period.substr(5, 2)));
    std::string next = month == 12 ? strf("%04d-01-01", year + 1) : strf("%04d-%02d-01", year, month + 1);
    std::string last = _prev_day(next);
    std::string now_day = today();
    // ISO dates compare as text in date order, so a run for the current month is dated today
    // rather than at the month's end.
    return std::min(last, now_day);
}

std::vector<PayrollRow> payroll_run_rows(std::string_view period) {
    std::vector<PayrollRow> out;
    for (const Row& r : q(standing_rows() + "ORDER BY p.employee_name, p.id", {period}))
        out.push_back(to_payroll_row(r));
    return out;
}

// Lists every period that has rows, voided runs included, newest first.
std::vector<std::string> payroll_periods() {
    std::vector<std::string> out;
    for (const Row& r : q("SELECT DISTINCT period FROM payroll ORDER BY period DESC")) out.push_back(r[0].str());
    return out;
}

double pay_wages(std::string_view period, std::int64_t paid_from_account_id, std::string_view pay_date,
                 std::int64_t employee_id, double amount, std::string_view method,
                 std::string_view created_by) {
    check_period(period);
    require_iso_date(pay_date);
    // An amount of 0 means "pay everything owed"; a positive amount is a part payment and so needs
    // one staff member.
    if (!std::isfinite(amount) || amount < 0) throw Error("Enter an amount.");
    if (amount > 0 && employee_id == 0) throw Error("Pay all staff what is owed, or choose one to pay part.");
    const std::string month(period);
    return tx([&] {
        // Only rows whose run entry stands can be paid.
        std::vector<PayrollRow> rows = payroll_run_rows(period);
        if (rows.empty()) throw Error(strf("No payroll for %s to pay.", month.c_str()));
        if (employee_id != 0) {
            auto it = std::find_if(rows.begin(), rows.end(),
                                   [&](const PayrollRow& r) { return r.employee_id == employee_id; });
            if (it == rows.end()) {
                auto staff = q1("SELECT name FROM employees WHERE id = ?", {employee_id});
                throw Error(strf("%s is not in the payroll of %s.",
                                 staff ? (*staff)["name"].str().c_str() : "That staff member", month.c_str()));
            }
            // Narrowed to the one staff member's row; run_payroll writes at most one row per staff
            // member per period.
            rows = {*it};
        }
        // Cents throughout: what is owed is the net less what was paid, to the cent.
        double owed_total = 0;
        int owed_staff = 0;
        for (const PayrollRow& r : rows) {
            // A row already paid in full, or overpaid, adds nothing to what is owed.
            const double owed = round2(r.net - r.paid);
            if (owed <= 0) continue;
            owed_total = round2(owed_total + owed);
            ++owed_staff;
        }
        // The message names the staff member when one was chosen, otherwise the month.
        if (owed_total <= 0) {
            std::string who = employee_id != 0 ? rows.front().employee_name : month;
            throw Error(strf("The wages of %s are paid already.", who.c_str()));
        }
        // A part payment is rounded to cents; with no amount the whole owed total is paid.
        const double paying = amount > 0 ? round2(amount) : owed_total;
        if (paying <= 0) throw Error("Enter an amount.");
        if (paying > owed_total) throw Error(strf("That is more than is owed (%s).", money(owed_total).c_str()));

        const std::int64_t wages = payroll_account("2300");
        std::string memo = employee_id != 0
                               ? strf("Wages %s \u2014 %s", month.c_str(), rows.front().employee_name.c_str())
                               : strf("Wages %s \u2014 %d staff", month.c_str(), owed_staff);
        if (!method.empty()) memo += " (" + std::string(method) + ")";
        // One entry for the whole payment: the wages liability is debited and the paying account
        // credited with the same amount.
        const std::int64_t journal_id =
            post_journal(pay_date, memo, {{wages, paying, 0.0, "Net pay"}, {paid_from_account_id, 0.0, paying, ""}},
                         "", "Payroll", std::nullopt, created_by);
        double left = paying;
        // When all staff are paid, the amount equals the owed total, so each row gets exactly what
        // it is owed; for one staff member a part payment lands on that single row.
        for (const PayrollRow& r : rows) {
            double share = std::min(left, std::max(0.0, round2(r.net - r.paid)));
            if (share <= 0) continue;
            ex("INSERT INTO payroll_payments(payroll_id, kind, amount, journal_id, paid_on) "
               "VALUES(?, 'Wages', ?, ?, ?)",
               {r.id, share, journal_id, pay_date});
            // Rounding what is left keeps cent drift from leaving a tiny remainder that would
            // create an extra payment row.
            left = round2(left - share);
        }
        return paying;
    });
}

StatutoryOwed statutory_owed(std::string_view period) {
    check_period(period);
    StatutoryOwed owed;
    for (const PayrollRow& r : payroll_run_rows(period)) {
        // Each row's remainder is clamped at zero, so a row that was overpaid does not lower what
        // the other rows owe.
        owed.paye = round2(owed.paye + std::max(0.0, round2(r.paye - r.paye_paid)));
        // NSSF owed covers the employee and the employer halves together, against one NSSF paid
        // total.
        owed.nssf = round2(owed.nssf + std::max(0.0, round2(r.nssf_employee + r.nssf_employer - r.nssf_paid)));
    }
    return owed;
}

StatutoryOwed remit_statutory(std::string_view period, std::int64_t paid_from_account_id,
                              std::string_view pay_date, std::string_view created_by) {
    check_period(period);
    require_iso_date(pay_date);
    const std::string month(period);
    return tx([&] {
        // A period whose runs are all voided counts as having no payroll.
        if (payroll_run_rows(period).empty()) throw Error(strf("No payroll for %s to pay.", month.c_str()));
        StatutoryOwed owed = statutory_owed(period);
        if (owed.paye <= 0 && owed.nssf <= 0)
            throw Error(strf("PAYE and NSSF for %s are paid already.", month.c_str()));
        const std::int64_t statutory = payroll_account("2200");
        // Two entries: URA and NSSF are paid separately and show as two payments on the statement.
        std::optional<std::int64_t> paye_entry, nssf_entry;
        // Only a tax with something owed gets an entry, so a month with PAYE still due but NSSF
        // paid posts just one.
        if (owed.paye > 0)
            paye_entry = post_journal(pay_date, strf("PAYE %s to URA", month.c_str()),
                                      {{statutory, owed.paye, 0.0, "PAYE"}, {paid_from_account_id, 0.0, owed.paye, ""}},
                                      "", "Payroll", std::nullopt, created_by);
        if (owed.nssf > 0)
            nssf_entry = post_journal(pay_date, strf("NSSF %s", month.c_str()),
                                      {{statutory, owed.nssf, 0.0, "NSSF employee + employer"},
                                       {paid_from_account_id, 0.0, owed.nssf, ""}},
                                      "", "Payroll", std::nullopt, created_by);
        // The rows are read again after posting; the new entries do not yet count as paid, since
        // no payment rows point at them until the inserts below, so each row's remainder still
        // matches the totals posted.
        for (const PayrollRow& r : payroll_run_rows(period)) {
            const double paye = round2(r.paye - r.paye_paid), nssf = round2(r.nssf_employee + r.nssf_employer - r.nssf_paid);
            if (paye_entry && paye > 0)
                ex("INSERT INTO payroll_payments(payroll_id, kind, amount, journal_id, paid_on) "
                   "VALUES(?, 'PAYE', ?, ?, ?)",
                   {r.id, paye, *paye_entry, pay_date});
            if (nssf_entry && nssf > 0)
                ex("INSERT INTO payroll_payments(payroll_id, kind, amount, journal_id, paid_on) "
                   "VALUES(?, 'NSSF', ?, ?, ?)",
                   {r.id, nssf, *nssf_entry, pay_date});
        }
        return owed;
    });
}

PayrollRow payroll_year_to_date(const PayrollRow& row) {
    // The financial year's first month, from the setting (1 January without one).
    const std::string start = fy_start();
    // The month is taken from characters 5 and 6 of the setting; a value shorter than seven
    // characters falls back to January.
    const std::string start_mm = start.size() >= 7 ? start.substr(5, 2) : "01";
    int year = std::stoi(row.period.substr(0, 4));
    // A month before the start month belongs to the year that began the calendar year before: with
    // a start of "2024-07-01", the period "2025-03" counts from "2024-07".
    if (row.period.substr(5, 2) < start_mm) --year;
    const std::string from = strf("%04d-%s", year, start_mm.c_str());
    // Sums only this staff member's standing rows from the year's first month up to and including
    // this row's period.
    auto sums = q1(
        "SELECT COALESCE(sum(p.gross), 0), COALESCE(sum(p.paye), 0), COALESCE(sum(p.nssf_employee), 0), "
        "COALESCE(sum(p.nssf_employer), 0), COALESCE(sum(p.lst), 0), COALESCE(sum(p.commission), 0), "
        "COALESCE(sum(p.net), 0), COALESCE(sum(p.paid), 0) FROM (" +
            payroll_columns() +
            "LEFT JOIN journal j ON j.id = p.journal_id "
            "WHERE p.employee_id = ? AND p.period >= ? AND p.period <= ? AND COALESCE(j.voided, 0) = 0) p",
        {row.employee_id, from, row.period});
    // The copy keeps this row's id, name, period, dates and tax-paid figures; only the eight
    // summed figures are replaced.
    PayrollRow ytd = row;
    double* figures[] = {&ytd.gross, &ytd.paye, &ytd.nssf_employee, &ytd.nssf_employer,
                         &ytd.lst,   &ytd.commission, &ytd.net, &ytd.paid};
    // The pointer order matches the order of the eight sums in the SELECT, so a column added to
    // one list must be added at the same place in the other.
    for (int i = 0; i < 8; ++i) *figures[i] = round2((*sums)[i].num());
    return ytd;
}

// Finds a row whether or not its run entry was voided.
std::optional<PayrollRow> payroll_row(std::int64_t id) {
    auto r = q1(payroll_columns() + "WHERE p.id = ?", {id});
    if (!r) return std::nullopt;
    return to_payroll_row(*r);
}

// The newest periods come first and voided runs are included; at most limit rows are returned.
std::vector<PayrollRow> payroll_history(int limit) {
    std::vector<PayrollRow> out;
    for (const Row& r : q(payroll_columns() + "ORDER BY p.period DESC, p.id DESC LIMIT ?", {limit}))
        out.push_back(to_payroll_row(r));
    return out;
}

std::int64_t record_commission(std::string_view entry_date, std::int64_t employee_id, double amount,
                               std::int64_t paid_from_account_id, std::string_view memo,
                               std::string_view created_by) {
    require_iso_date(entry_date);  // before the account below is added
    auto staff = q1("SELECT name FROM employees WHERE id = ?", {employee_id});
    // An unknown staff member leaves the name empty, so the default memo reads just "Commission —
    // ".
    std::string name = staff ? (*staff)["name"].str() : "";

    std::string text(memo);
    // The memo as given, even when empty, becomes the text of every line; only the entry's own
    // memo falls back to the default.
    std::string entry_memo = memo.empty() ? "Commission \u2014 " + name : text;
    // The account is added with the first commission it carries, or not at all.
    return tx([&] {
        auto found = account_by_code("5150");
        std::int64_t commissions =
            found ? found->id : add_account("5150", "Commissions", EXPENSE, "Operating Expense");
        // Shared over the staff member's enterprises as their pay is.
        const std::vector<EnterpriseShare> shares = employee_enterprises(employee_id);
        std::vector<PostingLine> lines;
        if (shares.empty()) {
            lines.push_back({commissions, amount, 0.0, text});
        } else {
            // The split parts are posted as separate debits, and zero parts are skipped just as
            // they are for wages.
            const std::vector<double> parts = split_by_shares(amount, shares);
            for (std::size_t i = 0; i < shares.size(); ++i)
                if (parts[i] != 0) lines.push_back({commissions, parts[i], 0.0, text, shares[i].enterprise_id});
        }
        // The paying account is credited with the full amount, which balances the debits above.
        lines.push_back({paid_from_account_id, 0.0, amount, text});
        // Posted under the "Commission" source, separately from the payroll entries.
        return post_journal(entry_date, entry_memo, lines, "", "Commission", std::nullopt, created_by);
    });
}

}  // namespace core
