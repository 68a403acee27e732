#include "core/statement_reader.h"

#include "core/error.h"

namespace core {

std::string statement_mapping_json(const StatementMapping&) { throw Error("Not built yet."); }
StatementMapping statement_mapping_from_json(std::string_view) { throw Error("Not built yet."); }
std::vector<StatementMapping> statement_presets() { return {}; }
std::optional<StatementMapping> saved_statement_mapping(std::int64_t) { return std::nullopt; }
void save_statement_mapping(std::int64_t, const StatementMapping&) { throw Error("Not built yet."); }
StatementPreview preview_statement(const std::string&) { throw Error("Not built yet."); }
StatementMapping guess_statement_mapping(const std::vector<std::vector<std::string>>&, char) { return {}; }
StatementRead read_statement(const std::string&, const StatementMapping&) { throw Error("Not built yet."); }
std::optional<std::string> parse_statement_date(std::string_view, bool) { return std::nullopt; }
std::optional<double> parse_statement_amount(std::string_view) { return std::nullopt; }

}  // namespace core
