/*
 * Turns doubles into the texts the books show, and reads typed numbers back. Rounding goes through
 * printf's decimal text. Comma grouping is layered on "%.*f", and quantities and money build on
 * that grouping. The shortest round-trip text comes from to_chars in scientific form and is laid
 * out again in fixed notation within a range. Parsing filters characters first, then requires
 * strtod to consume the whole text.
 */
#include "core/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/db.h"
#include "core/text.h"

namespace core {

// Printing and reading back rounds the exact binary value: 2.675 is stored slightly below itself,
// so it gives 2.67.
double round_to(double x, int places) {
    if (!std::isfinite(x)) return x;
    char buf[400];  // the widest double printed with a few decimals fits easily
    std::snprintf(buf, sizeof buf, "%.*f", places, x);
    return std::strtod(buf, nullptr);
}

std::string fmt_comma(double x, int decimals) {
    std::string s = strf("%.*f", decimals, x);
    bool negative = !s.empty() && s[0] == '-';
    if (negative) s.erase(0, 1);
    size_t point = s.find('.');
    std::string whole = s.substr(0, point);
    std::string rest = point == std::string::npos ? "" : s.substr(point);
    std::string grouped;
    grouped.reserve(whole.size() + whole.size() / 3);
    for (size_t i = 0; i < whole.size(); ++i) {
        // A comma goes before each digit whose remaining count is a multiple of three: "1234567"
        // gets one at i=1 (6 left) and one at i=4 (3 left), giving "1,234,567".
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
        grouped += whole[i];
    }
    // The sign stays only if a nonzero digit remains, so -0.001 at two decimals gives "0.00".
    std::string out = negative && s.find_first_not_of("0.") != std::string::npos ? "-" : "";
    out += grouped;
    out += rest;
    return out;
}

std::string quantity_text(double qty) {
    if (!std::isfinite(qty)) return "n/a";
    std::string text = fmt_comma(qty, 6);
    // The text always has a point here, so only decimal zeros go: "1,000.000000" becomes "1,000."
    // and then "1,000".
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
}

std::string fmt_g(double x) {
    return strf("%g", x);
}

std::string real_text(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string sci(buf, res.ptr);  // shortest round-trip digits, such as "-1.2345e+17"
    std::string sign;
    if (sci[0] == '-') {
        sign = "-";
        sci.erase(0, 1);
    }
    size_t e = sci.find('e');
    int exp10 = std::atoi(sci.c_str() + e + 1);
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (sci[i] != '.') digits += sci[i];
    int n = static_cast<int>(digits.size());
    // For "1.2345e+02" the digits are "12345" and point is 3, giving "123.45".
    int point = exp10 + 1;  // position of the decimal point within the digits

    if (point > 16 || point <= -4) {
        std::string out = sign + digits.substr(0, 1);
        if (n > 1) out += "." + digits.substr(1);
        return out + strf("e%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
    }
    // For 0.00123, exp10 is -3 and point is -2, giving "0.00123".
    if (point <= 0) return sign + "0." + std::string(-point, '0') + digits;
    // For 1500, the digits are "15" and point is 4, giving "1500.0".
    if (point >= n) return sign + digits + std::string(point - n, '0') + ".0";
    return sign + digits.substr(0, point) + "." + digits.substr(point);
}

std::optional<double> parse_number(std::string_view text) {
    std::string t = trim(text);
    // This rejects commas and words like "inf", "nan" or hex, which strtod alone would accept.
    if (t.empty() || t.find_first_not_of("0123456789+-.eE") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    // Partial reads such as "1.2.3" or "1e" fail here.
    if (end != t.c_str() + t.size()) return std::nullopt;
    return v;
}

std::optional<double> parse_amount(std::string_view text) {
    std::string t(text);
    std::erase(t, ',');
    return parse_number(t);
}

std::string money(const Value& amount, bool with_code) {
    double x = amount.num();
    std::string number;
    if (!std::isfinite(x))
        number = "n/a";
    else
        number = fmt_comma(x, std::fabs(x - std::nearbyint(x)) < 0.005 ? 0 : 2);
    if (!with_code) return number;
    return get_setting("currency", "UGX") + " " + number;
}

}  // namespace core
