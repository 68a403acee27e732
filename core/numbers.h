#pragma once
// The number texts and rounding that every part of the system shares.
#include <optional>
#include <string>
#include <string_view>

#include "core/value.h"

namespace core {

// Rounds to `places` decimals: to nearest, ties to even, on the exact binary value (as "%.*f" prints it).
// Non-finite values come back unchanged.
double round_to(double x, int places);
inline double round2(double x) {
    return round_to(x, 2);
}

// "%.*f" with commas between groups of three digits; a value that prints as zero has no minus sign.
std::string fmt_comma(double x, int decimals);

// A quantity as people read it: thousands commas, up to six decimals and no trailing zeros
// ("1,250,000", "12.5", "0.001"); "n/a" for the non-finite.
std::string quantity_text(double qty);

// C's "%g".
std::string fmt_g(double x);

// The shortest text that reads back to the same double: ".0" after a whole value, exponent form
// ("1e+16", "1.5e-05") from 1e16 up and below 1e-4; "inf", "-inf", "nan" for the non-finite.
std::string real_text(double x);

// Reads a decimal number from text (blanks around it allowed); nothing for empty text, letters,
// thousands commas or anything else that is not a plain decimal number.
std::optional<double> parse_number(std::string_view text);

// Reads an amount that a user typed: thousands commas are removed first.
std::optional<double> parse_amount(std::string_view text);

// The money text: the `currency` setting's code, a blank and the number with thousands commas,
// no decimals within 0.005 of a whole number, else two; the number alone when with_code is false.
// Missing values and text that does not read as a number count as 0; infinities and not-a-number
// show as "n/a".
std::string money(const Value& amount, bool with_code = true);

}  // namespace core
