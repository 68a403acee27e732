#include "core/enterprises.h"

#include "core/error.h"

namespace core {

std::vector<Enterprise> enterprises(bool) { return {}; }
bool have_enterprises() { return false; }
std::int64_t add_enterprise(std::string_view, std::string_view, std::string_view, const SignedInUser&) {
    throw Error("Not built yet.");
}
void update_enterprise(const Enterprise&, const SignedInUser&) { throw Error("Not built yet."); }
std::vector<EnterpriseShare> employee_enterprises(std::int64_t) { return {}; }
void set_employee_enterprises(std::int64_t, const std::vector<EnterpriseShare>&, const SignedInUser&) {
    throw Error("Not built yet.");
}
std::vector<double> split_by_shares(double, const std::vector<EnterpriseShare>&) { throw Error("Not built yet."); }
void tag_entries(const std::vector<std::int64_t>&, std::optional<std::int64_t>, const SignedInUser&) {
    throw Error("Not built yet.");
}
IncomeStatementByEnterprise income_statement_by_enterprise(std::string_view, std::string_view) {
    throw Error("Not built yet.");
}
std::vector<GrossMargin> gross_margins(std::string_view, std::string_view, const std::map<std::int64_t, double>&) {
    throw Error("Not built yet.");
}
void set_enterprise_year(std::int64_t, std::string_view, std::optional<double>, std::optional<double>,
                         const SignedInUser&) {
    throw Error("Not built yet.");
}

}  // namespace core
