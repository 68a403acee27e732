#pragma once
// "Today" and "now" for the whole engine. Nothing else reads the system clock, so tests can pin time.
#include <optional>
#include <string>

namespace core {

// Local date "YYYY-MM-DD".
std::string today();
// Local time to the second, "YYYY-MM-DDTHH:MM:SS".
std::string now();
// The current local year.
int current_year();

// Pins the clock to a local timestamp "YYYY-MM-DDTHH:MM:SS" (or a date "YYYY-MM-DD", taken at noon);
// std::nullopt goes back to the system clock. Throws core::Error for text of another shape.
void pin_clock(std::optional<std::string> local_timestamp);

}  // namespace core
