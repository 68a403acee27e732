#pragma once
// Preparing a book file for use: its tables, the first data of a new book (chart of accounts, first
// administrator, tax register, settings), the column migrations, and the checks that a file from
// elsewhere holds nothing that would run as code. Sits above the modules whose first data it writes.
#include <string>
#include <utility>
#include <vector>

namespace core {

// Prepares the file in use: refuses a file that holds triggers or views (nothing written), removes
// leftovers of our own interrupted file writes beside it, then creates what is missing, in one commit.
// Safe to repeat; a file that has everything is left as it was.
void init_db();

// Closes the connection, switches files, prepares the file now current and returns its path.
std::string set_demo(bool on);

// The tables of a book and the columns each must have (those that the migrations add are left out:
// a file without them gains them at the next start).
std::vector<std::pair<std::string, std::vector<std::string>>> _book_tables();

// What a book must not hold: the program makes no trigger and no view, so any is foreign.
inline constexpr const char* FOREIGN_CODE_SQL =
    "SELECT type, name FROM sqlite_master WHERE type IN ('trigger', 'view') ORDER BY type, name";

}  // namespace core
