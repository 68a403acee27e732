// The tests' fixture itself: each test gets books of its own, on a file or on the test server, and
// nothing of them outlives it.
#include <libpq-fe.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

namespace fs = std::filesystem;

// Two tests in a row, set up and torn down by hand.
struct OneTest : testsupport::BookTest {
    void TestBody() override {}
    using BookTest::dir;
    using BookTest::SetUp;
    using BookTest::TearDown;
};

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "(unset)";
}

TEST(Fixture, EachTestHasBooksOfItsOwnAndNothingOfThemIsLeft) {
    const std::string home = env("HOME");
    OneTest first;
    first.SetUp();
    const std::string books = env("TAVELO_FIN_DB");
    const fs::path folder = first.dir();
    const std::string data = core::data_dir();
    core::set_setting("left_by", "the first test");
    first.TearDown();

    OneTest second;
    second.SetUp();
    EXPECT_NE(env("TAVELO_FIN_DB"), books);
    EXPECT_FALSE(core::get_setting("left_by"));
    second.TearDown();

    EXPECT_EQ(env("HOME"), home);
    EXPECT_FALSE(fs::exists(folder));
    const bool server = !env("TAVELO_TEST_PG").empty() && env("TAVELO_TEST_PG") != "(unset)";
    EXPECT_EQ(core::is_server_uri(books), server) << books;
    if (server) {
        // The data folder of server books (backups, exports) is the test's, never the real home's.
        EXPECT_EQ(data, (folder / ".tavelo-finance").string());
        PGconn* gone = PQconnectdb(books.c_str());
        EXPECT_NE(PQstatus(gone), CONNECTION_OK) << "the test's database is still there";
        PQfinish(gone);
    } else {
        EXPECT_EQ(books, (folder / "finance.db").string());
    }
}

}  // namespace
