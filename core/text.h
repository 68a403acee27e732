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

}  // namespace core
