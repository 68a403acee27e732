/*
 * Keeps the date up to which the books are closed as a setting and checks entry dates against it.
 * Closing writes the setting and its audit line in one transaction. Checking compares a date with
 * the setting as text, and requiring an open period turns a closed answer into an error naming the
 * date.
 */
#include "core/periods.h"

#include "core/dates.h"
#include "core/db.h"
#include "core/error.h"
#include "core/text.h"

namespace core {
namespace {

constexpr const char* CLOSED_KEY = "books_closed_up_to";

}  // namespace

std::string books_closed_up_to() {
    return trim(get_setting(CLOSED_KEY, ""));
}

void set_books_closed_up_to(std::string_view date, const SignedInUser& user) {
    if (user.role != "Admin") throw Error("Only an Admin can close the books.");
    std::string d = trim(date);
    require_iso_date(d, true);
    std::string old = books_closed_up_to();
    tx([&] {
        set_setting(CLOSED_KEY, d);
        log_audit(user.username, "Set books closed up to",
                  strf("from %s to %s", old.empty() ? "open" : old.c_str(), d.empty() ? "open" : d.c_str()));
    });
}

// With the books closed up to 2026-06-30, the entry date 2026-06-30 is not greater, so it is
// refused, while 2026-07-01 passes.
bool period_is_open(std::string_view entry_date) {
    std::string closed = books_closed_up_to();
    // ISO dates compare as text.
    return closed.empty() || entry_date > std::string_view(closed);
}

void require_open_period(std::string_view entry_date) {
    if (!period_is_open(entry_date))
        throw Error(
            strf("The books are closed up to %s. Choose a later date.", books_closed_up_to().c_str()));
}

}  // namespace core
