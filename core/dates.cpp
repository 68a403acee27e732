#include "core/dates.h"

#include <chrono>

#include "core/error.h"
#include "core/text.h"

namespace core {

std::optional<long> parse_iso_date(std::string_view t) {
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
    if (!ymd.ok() || num(0, 4) == 0) return std::nullopt;
    return static_cast<long>(std::chrono::sys_days(ymd).time_since_epoch().count());
}

void require_iso_date(std::string_view text, bool may_be_empty) {
    if (may_be_empty && text.empty()) return;
    if (!parse_iso_date(text)) throw Error("Enter the date as YYYY-MM-DD.");
}

std::string iso_date(long days) {
    std::chrono::year_month_day ymd{std::chrono::sys_days(std::chrono::days(days))};
    return strf("%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
}

std::string _prev_day(std::string_view d) {
    auto days = parse_iso_date(d);
    if (!days) return std::string(d);
    return iso_date(*days - 1);
}

std::optional<long> days_between(std::string_view a, std::string_view b) {
    auto da = parse_iso_date(a), db = parse_iso_date(b);
    if (!da || !db) return std::nullopt;
    return *db - *da;
}

}  // namespace core
