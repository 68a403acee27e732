/*
 * Makes a private working copy of a cached generated book for one benchmark and points the engine
 * at it. The constructor gets the cached file from cached_book, copies it into a new temporary
 * folder, and reopens the engine on the copy. The destructor closes the engine and deletes the
 * folder. Two environment switches choose the cache folder and whether the largest book runs.
 */
#include "bench/bench_support.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/book_gen.h"
#include "core/core.h"

namespace fs = std::filesystem;

namespace bench {

std::string books_dir() {
    const char* env = std::getenv("TAVELO_BENCH_BOOKS");
    // An unset or empty TAVELO_BENCH_BOOKS falls back to the build-time default folder.
    return env && *env ? env : TAVELO_BENCH_BOOKS_DEFAULT;
}

bool ten_million() {
    const char* env = std::getenv("TAVELO_BENCH_10M");
    return env && std::string(env) == "1";
}

WorkingBook::WorkingBook(std::int64_t lines, std::uint64_t seed) {
    BookSpec spec;
    spec.lines = lines;
    spec.seed = seed;
    std::string original = cached_book(books_dir(), spec);
    std::string pattern = (fs::temp_directory_path() / "tavelo-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw core::Error("Cannot make a temporary folder for the benchmark");
    dir_ = pattern;
    path_ = (fs::path(dir_) / "finance.db").string();
    fs::copy_file(original, path_);
    // The engine is closed before TAVELO_FIN_DB changes, so that init_db opens the copy and not
    // the book open before.
    core::close_db();
    setenv("TAVELO_FIN_DB", path_.c_str(), 1);
    core::init_db();
}

WorkingBook::~WorkingBook() {
    core::close_db();
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

}  // namespace bench
