#pragma once
// Yearly budgets against actual figures, and the ageing of unpaid invoices and bills.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

struct BudgetRow {
    std::int64_t account_id = 0;
    std::string code, name, type;
    double budget = 0;    // as stored
    double actual = 0;    // rounded to 2 decimals
    double variance = 0;  // rounded; positive is better than budget
};

struct AgedRow {
    std::string number, name, date;
    long days = 0;  // past the ageing date, never negative
    double owed = 0;
    std::string bucket;  // "current", "d31_60", "d61_90" or "d90p"
};

struct AgeingBuckets {
    double current = 0, d31_60 = 0, d61_90 = 0, d90p = 0;
};

struct AgeingReport {
    std::vector<AgedRow> rows;  // oldest first
    AgeingBuckets buckets;
    double total = 0;
};

// Stores (or replaces) an account's budget for a year.
void set_budget(std::int64_t account_id, std::string_view year, double amount);
// Budget rows of the calendar year for the active income and expense accounts, in code order.
std::vector<BudgetRow> budget_vs_actual(std::string_view year);
// Unpaid documents of the type ("Invoice" or "Bill") aged at as_of (today when empty).
AgeingReport aged_documents(std::string_view doctype, std::string_view as_of = "");

}  // namespace core
