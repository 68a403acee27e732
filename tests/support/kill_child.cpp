/*
 * Runs work in a forked child, optionally kills it with SIGKILL after a delay, and reports how it
 * ended. The child opens its own connection and then writes one byte into a pipe. The parent
 * blocks on that byte, so the delay counts from readiness, then sleeps, kills and reaps the child.
 */
#include "tests/support/kill_child.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "core/db.h"

namespace testsupport {

unsigned kill_seed() {
    const char* s = std::getenv("TAVELO_CRASH_SEED");
    return s ? static_cast<unsigned>(std::strtoul(s, nullptr, 10)) : 20260315u;
}

void sleep_us(long us) {
    timespec t{us / 1'000'000, (us % 1'000'000) * 1000};
    // When a signal interrupts nanosleep, it writes the remaining time back into t, so the loop
    // sleeps only the rest.
    while (nanosleep(&t, &t) != 0) {
    }
}

long kill_delay(std::mt19937& rng, long max_us, bool progressed) {
    std::uniform_int_distribution<long> delay(0, max_us);
    long us = delay(rng);
    // With max_us 1000 and a draw of 300, the delay is 300 once progressed, otherwise 5300.
    return progressed ? us : us + 5 * max_us;
}

ChildEnd run_child(const std::function<void()>& work, std::optional<long> delay_us) {
    core::close_db();  // the child opens its own connection; one must never cross a fork
    std::fflush(nullptr);
    int ready[2];
    if (pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        close(ready[0]);
        int code = 0;
        try {
            core::connect();
            char c = 'r';
            if (write(ready[1], &c, 1) != 1) _exit(4);
            work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child failed: %s\n", e.what());
            code = 3;
        } catch (...) {
            code = 3;
        }
        _exit(code);
    }
    close(ready[1]);
    char c;
    // If the child dies before writing, read sees end of file and returns 0, so no kill is sent
    // and the parent simply waits.
    ssize_t n = read(ready[0], &c, 1);
    close(ready[0]);
    auto start = std::chrono::steady_clock::now();
    if (n == 1 && delay_us) {
        sleep_us(*delay_us);
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ChildEnd end;
    end.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    end.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    end.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return end;
}

}  // namespace testsupport
