#pragma once
// Secrets (the EFRIS integration token, the online push token) in the desktop's protected credential
// storage, never in the book file.
#include <optional>
#include <string>
#include <string_view>

namespace core {
}  // namespace core
