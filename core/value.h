#pragma once
// One value of an SQL parameter or result column: nothing (NULL), an integer, a real or a text.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace core {

class Value {
  public:
    using Variant = std::variant<std::monostate, std::int64_t, double, std::string>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(std::nullopt_t) {}
    template <std::integral T>
    Value(T v) : v_(static_cast<std::int64_t>(v)) {}
    template <std::floating_point T>
    Value(T v) : v_(static_cast<double>(v)) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(std::string_view v) : v_(std::string(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    template <class T>
    Value(const std::optional<T>& v) {
        if (v) *this = Value(*v);
    }

    bool is_null() const { return std::holds_alternative<std::monostate>(v_); }
    bool is_int() const { return std::holds_alternative<std::int64_t>(v_); }
    bool is_real() const { return std::holds_alternative<double>(v_); }
    bool is_text() const { return std::holds_alternative<std::string>(v_); }
    const Variant& variant() const { return v_; }

    // The number it holds; text is read as a plain decimal number. Nothing for NULL or unreadable text.
    std::optional<double> as_number() const;
    // as_number(), with 0 for nothing.
    double num() const { return as_number().value_or(0.0); }
    // The whole number it holds (reals are truncated, text is read); 0 for NULL or unreadable text.
    std::int64_t i64() const;
    std::optional<std::int64_t> opt_i64() const;
    // The text form: text as is, integers in decimal, reals in their shortest form; "" for NULL.
    std::string str() const;
    std::optional<std::string> opt_str() const;

    bool operator==(const Value&) const = default;

  private:
    Variant v_;
};

}  // namespace core
