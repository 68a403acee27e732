#pragma once
// Moving books between a file and a PostgreSQL server (either way, or file to file), and checking what a
// place of books holds: the engine's own tools, run from tavelo-core.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace core {

// What a copy wrote: every book table with its number of rows, in the order they were copied.
using CopiedTables = std::vector<std::pair<std::string, std::int64_t>>;

// Copies every table of the books at `source` into `dest` (each a book file path or a postgresql:// URI),
// ids and all, and then compares every table of both, value by value. `dest` must be empty: a file that
// does not exist (or holds no book tables) or a database without book tables; otherwise it is refused
// with nothing touched. The copy is written in one transaction: a failure leaves `dest` without books.
// A server's password comes from its URI, PGPASSWORD or ~/.pgpass. Afterwards the books of TAVELO_FIN_DB
// are the ones in use again. core::Error for every refusal and for a copy that differs (naming the table).
CopiedTables copy_books(const std::string& source, const std::string& dest);

// Every table of two places of books equal, row by row and value by value (reals exactly); otherwise
// core::Error naming the first table that differs.
void compare_books(const std::string& a, const std::string& b);

// What a place of books holds, as lines to print: for a server its version, database, user, TLS, the book
// tables present or missing and the counts of accounts, users, entries and lines; for a file the same
// from the file, after the checks a backup passes. Writes nothing. core::Error when it cannot be reached
// or read.
std::vector<std::string> check_books(const std::string& location);

}  // namespace core
