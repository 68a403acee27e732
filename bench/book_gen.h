#pragma once
// Deterministic books of any size for benchmarks and tests: the same spec gives the same file.
#include <cstdint>
#include <string>

namespace bench {

struct BookSpec {
    std::int64_t lines = 1'000'000;  // posting lines to write (the last entry may add one or two more)
    std::uint64_t seed = 42;
    int years = 3;  // spread evenly over this many years
    int first_year = 2024;
};

// Writes a new book file at `path` (replacing one that is there) through the engine's own start-up
// and direct SQL, leaving the engine's connection closed.
void generate_book(const std::string& path, const BookSpec& spec);

// A generated book kept under `cache_dir` and made only when missing; returns its path.
std::string cached_book(const std::string& cache_dir, const BookSpec& spec);

}  // namespace bench
