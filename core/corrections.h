#pragma once
// Corrections the way accountants make them: nothing recorded is deleted; an entry is voided, with the
// reason kept beside it (who, when, why) and in the audit log.
#include <cstdint>
#include <string_view>

#include "core/users.h"

namespace core {

// Voids a manual entry with its reason, in one commit. Refused for a Viewer ("A Viewer cannot void
// entries."), without a reason ("Give the reason for voiding this entry."), for an entry already void
// ("This entry is already void.") and for an entry that something else owns (an invoice or bill, a
// payment, a payroll run, a depreciation run, a commission, a stock movement), whose message names the
// owner to correct instead.
void void_entry(std::int64_t journal_id, std::string_view reason, const SignedInUser& user);

}  // namespace core
