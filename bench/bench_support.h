#pragma once
// A private copy of a generated book for one benchmark, so the cached original stays as generated.
#include <cstdint>
#include <string>

namespace bench {

// Where generated books are cached (TAVELO_BENCH_BOOKS, else a folder under the build tree).
std::string books_dir();

// Whether the runs include the book of 10,000,000 lines (TAVELO_BENCH_10M=1): it takes minutes to make
// and about 2 GB of disk, with as much again for its working copy.
bool ten_million();

class WorkingBook {
  public:
    explicit WorkingBook(std::int64_t lines, std::uint64_t seed = 42);
    ~WorkingBook();
    WorkingBook(const WorkingBook&) = delete;
    WorkingBook& operator=(const WorkingBook&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string dir_, path_;
};

}  // namespace bench
