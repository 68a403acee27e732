/*
 * Gives the engine its local date and time, from the system clock or from a timestamp that
 * pin_clock has stored; a mutex guards that stored value because workers read it too, and today()
 * and current_year() cut their result from now()'s text.
 */
#include "core/clock.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/error.h"

namespace core {
namespace {

// Workers that compute figures read the clock too.
std::mutex g_mutex;
std::optional<std::string> g_pinned;  // full timestamp when pinned

std::string system_now() {
    std::time_t t = std::time(nullptr);
    std::tm lt{};
    localtime_r(&t, &lt);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &lt);
    return buf;
}

bool digits_at(const std::string& s, std::initializer_list<int> positions) {
    for (int p : positions)
        if (static_cast<size_t>(p) >= s.size() || s[p] < '0' || s[p] > '9') return false;
    return true;
}

}  // namespace

std::string now() {
    {
        std::lock_guard lock(g_mutex);
        // The pinned text is copied out under the lock, and the system clock is read after the
        // lock is released.
        if (g_pinned) return *g_pinned;
    }
    return system_now();
}

std::string today() {
    return now().substr(0, 10);
}

int current_year() {
    return std::stoi(now().substr(0, 4));
}

void pin_clock(std::optional<std::string> local_timestamp) {
    if (!local_timestamp) {
        std::lock_guard lock(g_mutex);
        g_pinned.reset();
        return;
    }
    std::string t = *local_timestamp;
    // A bare 10-character date gets noon added, so it then passes the 19-character shape check
    // below.
    if (t.size() == 10) t += "T12:00:00";
    bool ok = t.size() == 19 && t[4] == '-' && t[7] == '-' && t[10] == 'T' && t[13] == ':' && t[16] == ':' &&
              digits_at(t, {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18});
    if (!ok) throw Error("Clock time must be YYYY-MM-DDTHH:MM:SS");
    std::lock_guard lock(g_mutex);
    g_pinned = t;
}

}  // namespace core
