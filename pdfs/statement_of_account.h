#pragma once
// A customer's or supplier's statement of account, ready to send: every line of the period with the
// running balance, the balance due and what of it is overdue by age.
#include <cstdint>
#include <string>
#include <string_view>

namespace pdfs {

// Prints core::contact_statement for the same arguments and returns the path of the written file,
// "Statement_" followed by the contact's name. Fails as contact_statement does.
std::string statement_of_account_pdf(std::int64_t contact_id, std::string_view date_from, std::string_view date_to,
                                     std::string_view side = "");

}  // namespace pdfs
