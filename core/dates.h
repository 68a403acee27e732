#pragma once
// Calendar arithmetic on ISO date text "YYYY-MM-DD".
#include <optional>
#include <string>
#include <string_view>

namespace core {

// Days since 1970-01-01 of a real calendar date in exactly the form YYYY-MM-DD; nothing otherwise.
std::optional<long> parse_iso_date(std::string_view text);
// Refuses with "Enter the date as YYYY-MM-DD." text that parse_iso_date does not take; a date that is
// stored must be one, or it falls outside every period compared as text. With may_be_empty, empty text
// (an optional date left blank) passes.
void require_iso_date(std::string_view text, bool may_be_empty = false);
// The ISO text of a day number.
std::string iso_date(long days);
// The day before; empty text stays empty, and text that is not an ISO date comes back unchanged.
std::string _prev_day(std::string_view d);
// Days from a to b (negative when b is earlier); nothing when either is not an ISO date.
std::optional<long> days_between(std::string_view a, std::string_view b);

}  // namespace core
