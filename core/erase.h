#pragma once
// Erasing the recorded activity (and optionally the master lists) before going live, after a safety copy.
#include <string>
#include <string_view>

namespace core {

// Copies the book file to "before-erase-YYYYMMDD-HHMMSS.db" in the data folder, then clears the activity
// (and, when keep_masters is false, the customers, items, staff, assets, recurring rows and budgets).
// Settings, users, the chart and the tax register stay. Returns the safety copy's path.
std::string erase_data(bool keep_masters = true, std::string_view username = "");

}  // namespace core
