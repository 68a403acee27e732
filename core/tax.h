#pragma once
// Ugandan tax rules and the tax register.
#include <array>
#include <string_view>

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

// Inserts the five seed taxes, in order and active.
void seed_taxes();

}  // namespace core
