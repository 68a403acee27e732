/*
 * Converts the value held by a Value into a number or text. as_number reads integers, reals or
 * text, and the integer accessors build on it. A NULL gives nothing, or 0 and "" through the plain
 * forms.
 */
#include "core/value.h"

#include "core/numbers.h"

namespace core {

std::optional<double> Value::as_number() const {
    if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&v_)) return *d;
    if (auto* s = std::get_if<std::string>(&v_)) return parse_number(*s);
    return std::nullopt;
}

std::optional<std::int64_t> Value::opt_i64() const {
    if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
    // Reals and text go through as_number: text "12.9" gives 12.9, which the cast truncates to 12.
    auto n = as_number();
    // Outside this range the cast is undefined; such a value is no id or count of ours.
    if (!n || !(*n > -9.2e18 && *n < 9.2e18)) return std::nullopt;
    return static_cast<std::int64_t>(*n);
}

std::int64_t Value::i64() const {
    return opt_i64().value_or(0);
}

std::optional<std::string> Value::opt_str() const {
    // NULL stays absent here, while str() turns it into "".
    if (is_null()) return std::nullopt;
    return str();
}

std::string Value::str() const {
    if (auto* i = std::get_if<std::int64_t>(&v_)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v_)) return real_text(*d);
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    return {};
}

}  // namespace core
