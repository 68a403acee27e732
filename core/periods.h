#pragma once
// Closed periods: once the books up to a date are filed, nothing dated on or before it is posted, voided
// or reversed. Posting and voiding check it themselves, so every recorder, document and run is held to it.
#include <string>
#include <string_view>

#include "core/users.h"

namespace core {

// The setting "books_closed_up_to" as YYYY-MM-DD; empty while the books are open.
std::string books_closed_up_to();

// Closes the books up to `date`, or opens them with an empty date. An Admin's: anyone else is refused with
// "Only an Admin can close the books.", and a date that is not YYYY-MM-DD is refused. The change is in the
// audit log with the old and the new date.
void set_books_closed_up_to(std::string_view date, const SignedInUser& user);

// Refuses an entry dated on or before the closed date: "The books are closed up to 2026-06-30. Choose a
// later date."
void require_open_period(std::string_view entry_date);

// Whether an entry dated `entry_date` may be posted or voided.
bool period_is_open(std::string_view entry_date);

}  // namespace core
