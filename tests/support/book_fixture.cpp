#include "tests/support/book_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/core.h"

namespace testsupport {

void BookTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavelo-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    core::close_db();
    if (core::in_demo()) core::set_demo(false);
    core::close_db();
    setenv("TAVELO_FIN_DB", book().c_str(), 1);
    unsetenv("ANDROID_ARGUMENT");
    core::pin_clock(PINNED_NOW);
    core::init_db();
}

void BookTest::TearDown() {
    core::close_db();
    core::pin_clock(std::nullopt);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::int64_t BookTest::count(const std::string& table) {
    return (*core::q1("SELECT count(*) FROM " + table))[0].i64();
}

void BookTest::restart() {
    core::close_db();
    core::init_db();
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (had_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace testsupport
