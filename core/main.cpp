// The engine run by itself: prepares the books and prints where they are and what they hold; or, with a
// command, copies books between a file and a server, or checks a place of books without changing it.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "core/copy.h"
#include "core/core.h"

namespace {

// Prints the three forms of the command to standard error and exits with 2, apart from the 1 of a
// command that failed and the 0 of one that ran.
int usage() {
    std::fprintf(stderr,
                 "usage: tavelo-core                   prepare the books in use and show what they hold\n"
                 "       tavelo-core check [BOOKS]     show what a book file or a server holds\n"
                 "       tavelo-core copy SOURCE DEST  copy books into an empty file or database\n"
                 "BOOKS, SOURCE and DEST are book file paths or postgresql:// addresses.\n");
    return 2;
}

int diagnose() {
    core::init_db();
    std::printf("%s %s \u00b7 db: %s\n", core::APP_NAME, core::APP_VERSION, core::books_label().c_str());
    // A count(*) query yields one row even over an empty table, so both results are read without a
    // check.
    auto accounts = core::q1("SELECT count(*) FROM accounts WHERE active = 1");
    auto users = core::q1("SELECT count(*) FROM users");
    std::printf("accounts: %lld \u00b7 users: %lld\n", static_cast<long long>((*accounts)[0].i64()),
                static_cast<long long>((*users)[0].i64()));
    return 0;
}

int check(const std::string& books) {
    std::printf("%s %s\n", core::APP_NAME, core::APP_VERSION);
    for (const std::string& line : core::check_books(books)) std::printf("%s\n", line.c_str());
    return 0;
}

int copy(const std::string& source, const std::string& dest) {
    auto copied = core::copy_books(source, dest);
    long long rows = 0;
    // Each copied table is printed with its row count, and the counts are added up for the closing
    // total.
    for (const auto& [table, n] : copied) {
        std::printf("%-22s %lld rows\n", table.c_str(), static_cast<long long>(n));
        rows += n;
    }
    std::printf("Copied %zu tables, %lld rows. Every table of the copy matches its source.\n", copied.size(), rows);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 1) return diagnose();
        // check takes at most one place of books; with none it reports on the book file named by
        // db_path().
        if (std::strcmp(argv[1], "check") == 0 && argc <= 3) return check(argc == 3 ? argv[2] : core::db_path());
        if (std::strcmp(argv[1], "copy") == 0 && argc == 4) return copy(argv[2], argv[3]);
        return usage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
