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
// The ISO text of a date as people type it: day first (05/07/2026, 5/7/26, 5-7-2026, 5.7.2026, one
// separator throughout), ISO (2026-07-05) or with an English month name (5 Jul 2026, 5 July 2026).
// A two-digit year is 20YY. Nothing for text that names no real calendar date, empty text included.
std::optional<std::string> read_date(std::string_view text);
// Refuses, as require_iso_date does, a non-empty bound of a period that is not an ISO date: compared as
// text, "05/07/2026" would take in entries of every year.
void require_period(std::string_view date_from, std::string_view date_to = "");
// The ISO text of a day number.
std::string iso_date(long days);
// The day before; empty text stays empty, and text that is not an ISO date comes back unchanged.
std::string _prev_day(std::string_view d);
// Days from a to b (negative when b is earlier); nothing when either is not an ISO date.
std::optional<long> days_between(std::string_view a, std::string_view b);

}  // namespace core
