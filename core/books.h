#pragma once
// Preparing a book file for use: its tables, the first data of a new book (chart of accounts, first
// administrator, tax register, settings), the column migrations, and the checks that a file from
// elsewhere holds nothing that would run as code. Sits above the modules whose first data it writes.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core {

// Prepares the file in use: refuses a file that holds triggers or views (nothing written), removes
// leftovers of our own interrupted file writes beside it and in the backup folders, then creates what is
// missing, in one commit.
// Safe to repeat; a file that has everything is left as it was.
void init_db();

// Creates the tables, indexes and later columns in the books in use without a new book's first data
// (chart, administrator, taxes, settings): what books copied from elsewhere are written into. Part of
// the caller's transaction scope when one is open.
void _prepare_empty_books();

// The folder beside the books that the backups go into (core/backups.h), and the setting that names a
// second one. The start clears both of the half-written copies that a killed backup leaves.
inline constexpr const char* BACKUPS_FOLDER = "backups";
inline constexpr const char* BACKUP_SECOND_FOLDER_KEY = "backup_second_folder";

// Closes the connection, switches files, prepares the file now current and returns its path.
std::string set_demo(bool on);

// The tables of a book and the columns each must have (those that the migrations add are left out:
// a file without them gains them at the next start).
std::vector<std::pair<std::string, std::vector<std::string>>> _book_tables();

// What the checks and the replacement add to every refusal: nothing was touched.
inline constexpr const char* BOOKS_KEPT = " Your books were left as they were.";

class ReplacingFile;

// Refuses (core::Error, naming `subject`, e.g. "The backup") a file that is not an SQLite database
// passing its integrity check, lacks the book tables or their columns, defines a book table or an index
// on one otherwise than this program does once the start's migrations have run (constraints, conflict
// clauses, extra columns or indexes), or holds a trigger or a view. A file missing a table, an index or
// a column that a start adds passes.
// The file may come from anywhere: it is read with SQLite's defences for untrusted databases on.
void _check_book_file(const std::string& path, std::string_view subject);

// Puts a checked file (written beside the books, not yet committed) in the place of the books in one
// rename: the connection is closed first, and the books in use are kept beside them with
// ".before-restore" appended. Refuses, with the books as they were, while a change is in progress or
// while another program holds a journal beside the books. The caller reopens.
void _replace_books(ReplacingFile& incoming);

// What a book must not hold: the program makes no trigger and no view, so any is foreign.
inline constexpr const char* FOREIGN_CODE_SQL =
    "SELECT type, name FROM sqlite_master WHERE type IN ('trigger', 'view') ORDER BY type, name";

}  // namespace core
