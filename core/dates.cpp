/*
 * Converts between ISO date text and day counts since 1970-01-01 through std::chrono.
 * parse_iso_date is the strict check the rest relies on. read_date splits looser forms into day,
 * month and year, and real_date accepts them only when their ISO text passes parse_iso_date.
 * iso_date, _prev_day and days_between work on the day numbers.
 */
#include "core/dates.h"

#include <array>
#include <cctype>
#include <chrono>
#include <vector>

#include "core/error.h"
#include "core/text.h"

namespace core {

std::optional<long> parse_iso_date(std::string_view t) {
    // Shape first: exactly ten characters with dashes at positions 4 and 7, then digits everywhere
    // else.
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
    auto num = [&](size_t from, size_t len) {
        int v = 0;
        for (size_t i = from; i < from + len; ++i) v = v * 10 + (t[i] - '0');
        return v;
    };
    std::chrono::year_month_day ymd{std::chrono::year(num(0, 4)),
                                    std::chrono::month(static_cast<unsigned>(num(5, 2))),
                                    std::chrono::day(static_cast<unsigned>(num(8, 2)))};
    // ok() refuses days the month lacks (2026-02-29, since 2026 is no leap year); year 0 is
    // refused on its own, as chrono takes it as a valid year.
    if (!ymd.ok() || num(0, 4) == 0) return std::nullopt;
    return static_cast<long>(std::chrono::sys_days(ymd).time_since_epoch().count());
}

void require_iso_date(std::string_view text, bool may_be_empty) {
    if (may_be_empty && text.empty()) return;
    if (!parse_iso_date(text)) throw Error("Enter the date as YYYY-MM-DD.");
}

namespace {

// The ISO text of year, month and day when they name a real date.
std::optional<std::string> real_date(long year, long month, long day) {
    // Bounds the parts so that %04ld and %02ld give exactly ten characters; a year_of result of -1
    // ends here, and a 31st in a 30-day month is caught by parse_iso_date.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    std::string iso = strf("%04ld-%02ld-%02ld", year, month, day);
    if (!parse_iso_date(iso)) return std::nullopt;
    return iso;
}

// 1 to 12 for an English month name or its first three letters (any case, "Sept" too); 0 otherwise.
int month_of(std::string word) {
    static constexpr std::array<const char*, 12> NAMES{"january", "february", "march",     "april",
                                                       "may",     "june",     "july",      "august",
                                                       "september", "october", "november", "december"};
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word == "sept") return 9;
    for (std::size_t i = 0; i < NAMES.size(); ++i) {
        std::string_view name = NAMES[i];
        // Takes the full name or its exact first three letters: "jul" and "july" give 7, while
        // "ju" gives 0.
        if (word == name || (word.size() == 3 && name.substr(0, 3) == word)) return static_cast<int>(i) + 1;
    }
    return 0;
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

long number(std::string_view s) {
    long v = 0;
    // Callers pass only digits checked by all_digits, at most four of them, so the value cannot
    // overflow.
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}

// A year of four digits, or of two meaning 20YY; -1 for anything else.
long year_of(std::string_view s) {
    if (!all_digits(s)) return -1;
    if (s.size() == 4) return number(s);
    // "26" gives 2026.
    if (s.size() == 2) return 2000 + number(s);
    return -1;
}

// The text cut at the separators, or nothing when the parts are not three.
std::optional<std::vector<std::string>> three_parts(std::string_view t, std::string_view separators) {
    std::vector<std::string> parts(1);
    for (char c : t) {
        if (separators.find(c) != std::string_view::npos) {
            // Two separators in a row, or one at the start, make an empty part and refuse the
            // text; an empty last part is refused below.
            if (parts.back().empty()) return std::nullopt;
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    if (parts.size() != 3 || parts.back().empty()) return std::nullopt;
    return parts;
}

}  // namespace

std::optional<std::string> read_date(std::string_view text) {
    const std::string t = trim(text);
    if (t.empty()) return std::nullopt;
    // Numbers only: ISO when the year comes first, day first otherwise; one separator throughout.
    for (char sep : {'-', '/', '.'}) {
        if (t.find(sep) == std::string::npos) continue;
        auto parts = three_parts(t, std::string_view(&sep, 1));
        if (!parts) return std::nullopt;
        const auto& p = *parts;
        // Leaves for the month-name reading when either of the first two parts is not digits:
        // "5-Jul-2026" has "Jul".
        if (!all_digits(p[0]) || !all_digits(p[1])) break;  // perhaps 5-Jul-2026
        if (p[0].size() == 4) {
            if (!all_digits(p[2]) || p[1].size() > 2 || p[2].size() > 2) return std::nullopt;
            return real_date(number(p[0]), number(p[1]), number(p[2]));
        }
        if (p[0].size() > 2 || p[1].size() > 2) return std::nullopt;
        // Day first: "5/7/26" gives day 5, month 7 and year 2026, so "2026-07-05"; a three-digit
        // year gets -1 from year_of and is refused.
        return real_date(year_of(p[2]), number(p[1]), number(p[0]));
    }
    // Day, month name, year: "5 Jul 2026", "5 July, 2026", "05-Jul-26".
    auto parts = three_parts(t, " -,/.");
    if (!parts) {
        // Blanks may come in runs ("5  July, 2026"): read the words alone.
        std::vector<std::string> words;
        std::string word;
        // The blank added at the end flushes the last word.
        for (char c : t + " ") {
            if (c == ' ' || c == ',' || c == '-' || c == '/' || c == '.') {
                if (!word.empty()) words.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        if (words.size() != 3) return std::nullopt;
        parts = words;
    }
    const auto& p = *parts;
    // The month-name forms must start with a day of one or two digits.
    if (!all_digits(p[0]) || p[0].size() > 2) return std::nullopt;
    int month = month_of(p[1]);
    if (month == 0) return std::nullopt;
    return real_date(year_of(p[2]), month, number(p[0]));
}

void require_period(std::string_view date_from, std::string_view date_to) {
    require_iso_date(date_from, true);
    require_iso_date(date_to, true);
}

std::string iso_date(long days) {
    // Day 0 gives "1970-01-01"; negative counts give earlier dates.
    std::chrono::year_month_day ymd{std::chrono::sys_days(std::chrono::days(days))};
    return strf("%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
}

std::string _prev_day(std::string_view d) {
    auto days = parse_iso_date(d);
    if (!days) return std::string(d);
    // "2026-03-01" gives "2026-02-28".
    return iso_date(*days - 1);
}

std::optional<long> days_between(std::string_view a, std::string_view b) {
    auto da = parse_iso_date(a), db = parse_iso_date(b);
    if (!da || !db) return std::nullopt;
    // From 2026-01-01 to 2026-01-31 gives 30.
    return *db - *da;
}

}  // namespace core
