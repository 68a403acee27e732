#pragma once
// A child process that works on the test's book file and is killed at a chosen moment: the kill tests
// of the engine use it to show that no moment of a write leaves the books broken.
#include <functional>
#include <optional>
#include <random>

namespace testsupport {

// The seed of the random kill moments: the same kills on every run; set TAVELO_CRASH_SEED to try others.
unsigned kill_seed();

void sleep_us(long us);

// A random moment to kill at, up to max_us after the child is ready. Until the child has got through a
// first action (`progressed`), the moment comes later, so that a slow or busy machine still sees actions
// finish as well as be cut off.
long kill_delay(std::mt19937& rng, long max_us, bool progressed);

struct ChildEnd {
    bool killed = false;  // false: it ended by itself first
    int exit_code = 0;    // -1 when it did not exit by itself
    double seconds = 0;   // from ready to its end
};

// Runs `work` in a child process on the book of the test. The child says when it has opened the book;
// from then on the parent waits `delay_us` (none: for the child to finish) and kills it. The child
// never returns into the test framework: it leaves with _exit, 0 when `work` finished, 3 when it threw.
ChildEnd run_child(const std::function<void()>& work, std::optional<long> delay_us);

}  // namespace testsupport
