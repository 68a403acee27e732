#pragma once
// Small text helpers shared by the engine.
#include <string>
#include <string_view>

namespace core {

// printf-style formatting into a std::string (C's own conversions, so "%.2f" rounds exactly).
std::string strf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The text without blanks (spaces, tabs, line ends) on either side.
std::string trim(std::string_view s);

// ASCII capitals; other bytes (UTF-8 included) are kept as they are.
std::string upper(std::string_view s);

// The character that starts at byte `i` of UTF-8 text, and its length in bytes. The length is 0 where the
// bytes are not a well-formed character: a stray or missing continuation byte, an overlong form, a
// surrogate, or a value past U+10FFFF.
struct Utf8Char {
    char32_t cp = 0;
    std::size_t len = 0;
};
Utf8Char utf8_at(std::string_view s, std::size_t i);

}  // namespace core
