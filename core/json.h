#pragma once
// JSON as the outside services and the EFRIS batch file want it: members in insertion order, compact
// text with ", " and ": ", every character outside ASCII as a \u escape, reals in their shortest form.
#include <nlohmann/json.hpp>
#include <string>

namespace core {

using Json = nlohmann::ordered_json;

// One line: {"a": 1, "b": [1.5, "x"]}.
std::string json_compact(const Json& value);
// One member or element per line, indented by `indent` spaces a level, lines ending in `eol`.
std::string json_indented(const Json& value, int indent = 2, const std::string& eol = "\n");
// Parses UTF-8 JSON text; throws core::Error with the parser's complaint when it is not JSON.
Json json_parse(const std::string& text);
// Whether a reply member counts as true: present and not false, null, 0, "", [] or {}.
bool json_truthy(const Json& object, const char* member);

}  // namespace core
