#pragma once
// The businesses within the business: a crop, a herd, a poultry unit, a line of the mill. Income and
// expense lines may name the enterprise they belong to; untagged lines belong to the whole farm. The income
// statement and the gross margins can then be read per enterprise. Books without enterprises work exactly
// as they always did.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/users.h"

namespace core {

inline constexpr const char* ENTERPRISE_KINDS[] = {"Crop", "Livestock", "Processing", "Trading", "Other"};
// What an untagged line belongs to, as the choosers and the reports name it.
inline constexpr const char* WHOLE_FARM = "Whole farm";

struct Enterprise {
    std::int64_t id = 0;
    std::string name, kind;
    std::string unit;  // what a margin is counted per ("acre", "bird", "tonne"); empty: none
    int active = 1;
};

// By name; only active ones unless active_only is false.
std::vector<Enterprise> enterprises(bool active_only = true);
// At least one active enterprise: the choosers, the reports and the dashboard show them only then.
bool have_enterprises();
// Admin or Accountant only; a name (trimmed, not taken yet) and one of ENTERPRISE_KINDS. Audited.
std::int64_t add_enterprise(std::string_view name, std::string_view kind, std::string_view unit,
                            const SignedInUser& user);
// Changes every field, with the old and new values in the audit log; a retired enterprise leaves the
// choosers and keeps its lines. A change that changes nothing writes nothing.
void update_enterprise(const Enterprise& enterprise, const SignedInUser& user);

// A staff member's work shared across enterprises, in percent adding up to 100; none: the whole farm.
struct EnterpriseShare {
    std::int64_t enterprise_id = 0;
    double share = 100;
};
std::vector<EnterpriseShare> employee_enterprises(std::int64_t employee_id);
void set_employee_enterprises(std::int64_t employee_id, const std::vector<EnterpriseShare>& shares,
                              const SignedInUser& user);
// The amount shared to the cent by the shares; the last share takes what rounding left, so the parts add
// up to the whole.
std::vector<double> split_by_shares(double amount, const std::vector<EnterpriseShare>& shares);

// Tags the income and expense lines of the entries with the enterprise (none: the whole farm), in one
// commit, each change in the audit log. Refused for a Viewer and for an entry dated in a closed period,
// storing nothing.
void tag_entries(const std::vector<std::int64_t>& journal_ids, std::optional<std::int64_t> enterprise_id,
                 const SignedInUser& user);

// The income statement with a column per enterprise (active ones, and retired ones that have lines in the
// period), then "Whole farm" (untagged) and the total, which equals income_statement's figures to the cent.
struct EnterpriseColumn {
    std::optional<std::int64_t> enterprise_id;  // none: "Whole farm" or the total
    std::string name;
};
struct EnterpriseRow {
    std::string code, name;
    std::vector<double> amounts;  // one per column, rounded to the cent
};
struct IncomeStatementByEnterprise {
    std::vector<EnterpriseColumn> columns;  // the enterprises, "Whole farm", "Total"
    std::vector<EnterpriseRow> income, expense;
    std::vector<double> total_income, total_expense, net_profit;  // one per column
};
IncomeStatementByEnterprise income_statement_by_enterprise(std::string_view date_from = "",
                                                           std::string_view date_to = "");

// Each enterprise's gross margin over the period: its income less its direct costs (every expense line
// tagged to it; what is left untagged is the whole farm's overhead). Per unit when the enterprise has a unit
// and a quantity is known for the period (given, else the one stored for the period's year), beside the
// budgeted margin of the years the period falls in.
struct GrossMargin {
    std::int64_t enterprise_id = 0;
    std::string name, kind, unit;
    double income = 0, direct_costs = 0, margin = 0;
    std::optional<double> quantity, margin_per_unit, budget;
};
std::vector<GrossMargin> gross_margins(std::string_view date_from, std::string_view date_to,
                                       const std::map<std::int64_t, double>& quantities = {});
// The budgeted margin and the quantity (acres, birds, tonnes) of an enterprise for a year ("2026"); an
// absent value clears it. Admin or Accountant only.
void set_enterprise_year(std::int64_t enterprise_id, std::string_view year, std::optional<double> budget,
                         std::optional<double> quantity, const SignedInUser& user);

}  // namespace core
