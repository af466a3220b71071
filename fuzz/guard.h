// The run guard: a watchdog over one run of a target at a time. A run still going when
// its time is up is taken for a hang, and the process aborts with what was running, so
// the fuzzer keeps the input; the limit is far above any honest run's time.
//
// Invariant: at most one guard is armed at a time; one thread watches, made at the
// first guard and kept for the life of the process.
#pragma once
#include <string>

namespace fuzz {

class run_guard {
public:
    run_guard(std::string what, int seconds);
    ~run_guard();
    run_guard(const run_guard&) = delete;
    run_guard& operator=(const run_guard&) = delete;
};

}  // namespace fuzz
