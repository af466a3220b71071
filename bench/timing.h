// Small helpers for the timing benchmarks: a clock, the best of several runs, and the
// wall time of a host command run through the shell.
#pragma once
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace bench {

inline double seconds_of(const std::function<void()>& work) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The best of n runs, so a cold cache or a busy moment does not decide.
inline double best_of(int n, const std::function<void()>& work) {
    double best = 1e300;
    for (int i = 0; i < n; ++i) best = std::min(best, seconds_of(work));
    return best;
}

// Wall time of a shell command; false in ok when it failed.
inline double command_seconds(const std::string& command, bool& ok) {
    int status = 0;
    const double s = seconds_of([&] { status = std::system(command.c_str()); });
    ok = status == 0;
    return s;
}

// Single-quoted for the shell.
inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace bench
