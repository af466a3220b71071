// The run guard's watchdog thread. It sleeps until the armed deadline, or forever while
// nothing is armed; disarming wakes it to wait again.
#include "fuzz/guard.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "fuzz/scratch.h"

namespace fuzz {
namespace {

using clock = std::chrono::steady_clock;

struct watch {
    std::mutex m;
    std::condition_variable cv;
    bool armed = false;
    clock::time_point deadline;
    std::string what;
    int seconds = 0;
};

watch& the_watch() {
    static watch* w = [] {
        auto* made = new watch;  // lives as long as the detached thread that reads it
        std::thread([made] {
            std::unique_lock<std::mutex> lock(made->m);
            for (;;) {
                if (!made->armed) {
                    made->cv.wait(lock);
                } else if (made->cv.wait_until(lock, made->deadline) == std::cv_status::timeout &&
                           made->armed && clock::now() >= made->deadline) {
                    fail("hang: " + made->what + " still running after " +
                         std::to_string(made->seconds) + " s");
                }
            }
        }).detach();
        return made;
    }();
    return *w;
}

}  // namespace

run_guard::run_guard(std::string what, int seconds) {
    watch& w = the_watch();
    std::lock_guard<std::mutex> lock(w.m);
    w.armed = true;
    w.what = std::move(what);
    w.seconds = seconds;
    w.deadline = clock::now() + std::chrono::seconds(seconds);
    w.cv.notify_one();
}

run_guard::~run_guard() {
    watch& w = the_watch();
    std::lock_guard<std::mutex> lock(w.m);
    w.armed = false;
    w.cv.notify_one();
}

}  // namespace fuzz
