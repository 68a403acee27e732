// The engine run by itself: prepares the books and prints where they are and what they hold.
#include <cstdio>
#include <exception>

#include "core/core.h"

int main() {
    try {
        core::init_db();
        std::printf("%s %s \u00b7 db: %s\n", core::APP_NAME, core::APP_VERSION, core::books_label().c_str());
        auto accounts = core::q1("SELECT count(*) FROM accounts WHERE active = 1");
        auto users = core::q1("SELECT count(*) FROM users");
        std::printf("accounts: %lld \u00b7 users: %lld\n", static_cast<long long>((*accounts)[0].i64()),
                    static_cast<long long>((*users)[0].i64()));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
