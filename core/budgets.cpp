/*
 * Stores yearly budgets per account and compares them with the ledger's activity for the calendar
 * year, and ages the unpaid documents of one type into four day buckets. Both reports check their
 * date input first and refuse a malformed year or date before any query runs. budget_vs_actual
 * loads the year's budgets into a map by account id, then walks the active income and expense
 * accounts, so any budget for an account outside that list is not shown. aged_documents collects
 * what each open document still owes, adds unused note credit as negative amounts, and sums each
 * bucket separately before the total.
 */
#include "core/budgets.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/chart.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/db.h"
#include "core/documents.h"
#include "core/ledger.h"
#include "core/numbers.h"
#include "core/sum.h"

namespace core {

namespace {

// A budget's year is four digits: "26" or "31/0" would stand for no year of the books.
void require_year(std::string_view year) {
    // The size test catches "26", and the parse catches a four-character entry such as "31/0",
    // because "31/0-01-01" is not a date.
    if (year.size() != 4 || !parse_iso_date(std::string(year) + "-01-01")) throw Error("Enter the year as YYYY.");
}

}  // namespace

void set_budget(std::int64_t account_id, std::string_view year, double amount) {
    require_year(year);
    // A second call for the same account and year replaces the amount instead of adding a row;
    // neither the amount nor the account is checked here.
    ex("INSERT INTO budgets(account_id, year, amount) VALUES(?, ?, ?) "
       "ON CONFLICT(account_id, year) DO UPDATE SET amount = excluded.amount",
       {account_id, year, amount});
}

std::vector<BudgetRow> budget_vs_actual(std::string_view year) {
    require_year(year);
    std::string y(year);
    // Both ends are inclusive, so the whole year from 1 January to 31 December is counted.
    auto activity = _activity_by_account(y + "-01-01", y + "-12-31");
    std::unordered_map<std::int64_t, double> budgets;
    for (const Row& r : q("SELECT account_id, amount FROM budgets WHERE year = ?", {y}))
        budgets[r[0].i64()] = r[1].num();

    std::vector<BudgetRow> out;
    for (const Account& a : accounts(true, {INCOME, EXPENSE})) {
        auto b = budgets.find(a.id);
        double budget = b == budgets.end() ? 0.0 : b->second;
        auto it = activity.find(a.id);
        Activity act = it == activity.end() ? Activity{} : it->second;
        bool income = a.type == INCOME;
        // The sign is flipped by type so that normal activity is positive for both. For example,
        // an expense debited 500 and credited 50 gives 450; against a budget of 400 the variance
        // is -50, worse than budget.
        double actual = income ? act.credit - act.debit : act.debit - act.credit;
        // A row is left out only when the budget is exactly zero and the actual is under half a
        // cent.
        if (std::fabs(actual) < 0.005 && budget == 0) continue;
        out.push_back({a.id, a.code, a.name, a.type, budget, round2(actual),
                       round2(income ? actual - budget : budget - actual)});
    }
    return out;
}

AgeingReport aged_documents(std::string_view doctype, std::string_view as_of) {
    require_iso_date(as_of, true);
    std::string day = as_of.empty() ? today() : std::string(as_of);
    AgeingReport report;
    Sum current, d31_60, d61_90, d90p;
    auto add = [&](const Document& d, double owed) {
        const std::string& base = d.due_date.empty() ? d.doc_date : d.due_date;
        // Age is counted from the due date, or from the document date when there is none. An
        // unreadable date counts as 0 days. A due date still ahead gives negative days, which fall
        // in "current" and are shown as 0.
        long days = days_between(base, day).value_or(0);
        const char* bucket = days <= 30 ? "current" : days <= 60 ? "d31_60" : days <= 90 ? "d61_90" : "d90p";
        (days <= 30 ? current : days <= 60 ? d31_60 : days <= 90 ? d61_90 : d90p) += owed;
        report.rows.push_back({d.number, d.contact_name, d.doc_date, std::max(days, 0L), owed, bucket});
    };
    for (const Document& d : open_documents(doctype)) {
        double owed = round2(d.total - d.paid - d.credited);
        // Owed amounts of half a cent or less are skipped, as are documents whose status closes
        // them, whatever they still show as owed.
        if (owed <= 0.005 || d.status == "Paid" || d.status == "Void" || d.status == "Converted") continue;
        add(d, owed);
    }
    // A note's credit not yet used or refunded is owed the other way: it stands against the contact's
    // documents, so that the total is what the contact owes on balance.
    const char* notes = doctype == "Invoice" ? "CreditNote" : doctype == "Bill" ? "DebitNote" : nullptr;
    if (notes)
        for (const Document& d : open_documents(notes)) {
            double left = round2(d.total - d.paid);
            // The negative amount falls into the bucket of the note's own age and lowers that
            // bucket's sum.
            if (left > 0.005) add(d, -left);
        }
    // The total is added up from the four bucket sums, so it agrees with them before rounding.
    Sum total = current;
    total += d31_60.value();
    total += d61_90.value();
    total += d90p.value();
    report.total = round2(total.value());
    report.buckets = {round2(current.value()), round2(d31_60.value()), round2(d61_90.value()),
                      round2(d90p.value())};
    // The sort is stable, so rows with the same age keep their order: documents first, then notes.
    std::stable_sort(report.rows.begin(), report.rows.end(),
                     [](const AgedRow& a, const AgedRow& b) { return a.days > b.days; });
    return report;
}

}  // namespace core
