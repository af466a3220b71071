// Small helpers for the timing benchmarks: a clock, the best of several runs, the wall
// time of a host command run through the shell, and a host folder made the drive.
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "pc/drive/drive.h"
#include "pc/machine.h"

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

// Mounts root as the drive of a freshly reset machine; false, with the reason on
// stderr, when the drive refuses it.
inline bool mount_drive(const std::string& root) {
    std::string error;
    if (!pc::drive::mount(root, error)) {
        std::fprintf(stderr, "mount: %s\n", error.c_str());
        return false;
    }
    pc::machine_reset();
    return true;
}

}  // namespace bench
