// The fork rule of the speed room, in one place: one set of handlers, one flag.
#include "pc/drive/tree/ahead/fork.h"

#include <pthread.h>

#include <atomic>
#include <mutex>

namespace pc::drive::detail {

namespace {

std::atomic<bool> child{false};

}  // namespace

bool forked() { return child.load(std::memory_order_relaxed); }

void watch_forks() {
    static std::once_flag once;
    std::call_once(once, [] {
        pthread_atfork(
            [] {
                hold_reading();
                hold_splits();
            },
            [] {
                let_splits_go();
                let_reading_go();
            },
            [] {
                child.store(true, std::memory_order_relaxed);
                let_splits_go();
                let_reading_go();
            });
    });
}

}  // namespace pc::drive::detail
