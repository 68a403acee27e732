#pragma once
// Users, roles, PINs and the audit log.
#include <string>
#include <string_view>

namespace core {

// The lowercase hexadecimal SHA-256 digest of the UTF-8 text, the stored form of passwords and PINs.
std::string hash_pw(std::string_view text);

}  // namespace core
