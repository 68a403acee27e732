#pragma once
// Ugandan tax rules and the tax register.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

inline constexpr double DEFAULT_VAT_RATE = 0.18;
inline constexpr double DEFAULT_INCOME_TAX_RATE = 0.3;
inline constexpr double DEFAULT_WHT_RATE = 0.06;
inline constexpr std::array<std::string_view, 6> TAX_BASES = {"VAT-net", "Profit", "Sales",
                                                              "Payroll", "Fixed",  "Manual"};

struct SeedTax {
    std::string_view name;
    double rate;
    std::string_view basis;
    std::string_view authority;
};
inline constexpr std::array<SeedTax, 5> _SEED_TAXES = {{
    {"VAT", 0.18, "VAT-net", "URA"},
    {"Income Tax (Corporation)", 0.3, "Profit", "URA"},
    {"Withholding Tax (WHT)", 0.06, "Manual", "URA"},
    {"Local Service Tax (LST)", 0.0, "Fixed", "Local Government"},
    {"PAYE", 0.0, "Manual", "URA"},
}};

struct PayeBand {
    double lower, base_tax, rate;
};
// Monthly PAYE bands in UGX: (lower bound, base tax, marginal rate).
inline constexpr std::array<PayeBand, 4> PAYE_BANDS = {{
    {0, 0, 0.0},
    {235000, 0, 0.1},
    {335000, 10000, 0.2},
    {410000, 25000, 0.3},
}};
inline constexpr double PAYE_SURCHARGE_THRESHOLD = 10000000;
inline constexpr double PAYE_SURCHARGE_RATE = 0.1;

struct VatReturn {
    double output_vat = 0, input_vat = 0;
    double net_payable = 0;  // negative when input exceeds output
};
struct IncomeTaxEstimate {
    double net_profit = 0, rate = 0, tax = 0;
};
struct TaxSummary {
    VatReturn vat;
    IncomeTaxEstimate income_tax;
    double total_indicative = 0;
};
struct Tax {
    std::int64_t id = 0;
    std::string name;
    double rate = 0;
    std::string basis, authority;
    int active = 1;
};
struct ApplicableTax {
    std::string name, basis;
    double rate = 0;
    std::string authority;
    double amount = 0;
    bool manual = false;
};

// The setting vat_rate, else 0.18.
double vat_rate();
// The rate of the first active VAT ("VAT-net") tax of the register, or 0 when the business charges none:
// what a new invoice, bill or quotation offers as its VAT.
double standard_vat_rate();
std::int64_t record_vat_payment(std::string_view entry_date, double amount, std::int64_t from_account_id,
                                std::string_view created_by = "");
VatReturn vat_return(std::string_view date_from, std::string_view date_to);
IncomeTaxEstimate income_tax_estimate(std::string_view date_from, std::string_view date_to,
                                      std::optional<double> rate = std::nullopt);
double wht_amount(double gross, std::optional<double> rate = std::nullopt);
// Monthly PAYE on a monthly gross salary, rounded to 2 decimals.
double compute_paye(double gross);
TaxSummary tax_summary(std::string_view date_from, std::string_view date_to);

// Inserts the five seed taxes, in order and active.
void seed_taxes();
std::vector<Tax> list_taxes(bool active_only = false);
// Fails with "Unknown basis" for a basis outside TAX_BASES.
std::int64_t add_tax(std::string_view name, double rate, std::string_view basis = "Profit",
                     std::string_view authority = "URA");
void update_tax(std::int64_t tax_id, std::string_view name, double rate, std::string_view basis,
                std::string_view authority, bool active = true);
void delete_tax(std::int64_t tax_id);
double compute_one_tax(const Tax& tax, std::string_view date_from, std::string_view date_to);
std::vector<ApplicableTax> applicable_taxes(std::string_view date_from, std::string_view date_to);

}  // namespace core
