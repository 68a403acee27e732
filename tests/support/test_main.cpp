// The engine's tests run twice: on book files, and on a PostgreSQL server (registered with
// TAVELO_TEST_ON_SERVER=1). Without a server to run on, the second run is skipped as a whole with
// SKIPPED_NO_SERVER rather than failed, or run on files a second time.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {
constexpr int SKIPPED_NO_SERVER = 77;

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}
}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (set("TAVELO_TEST_ON_SERVER") && !set("TAVELO_TEST_PG")) {
        std::printf("Skipped: no PostgreSQL server for the tests (TAVELO_TEST_PG is not set; "
                    "scripts/with-postgres.sh starts one).\n");
        return SKIPPED_NO_SERVER;
    }
    return RUN_ALL_TESTS();
}
