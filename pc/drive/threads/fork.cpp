// The fork rule of the kit, in one place: one set of fork handlers, one flag, and the
// owners' holds in the order they registered.
#include "pc/drive/threads/fork.h"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace pc::drive::detail {

namespace {

std::atomic<bool> child{false};  // set by the child's handler, before any let-go

struct owner {
    void (*hold)();
    void (*let_go)();
};
constexpr int most_owners = 4;
// Written under around_forks' lock; the handlers, on the forking thread, read the first
// `owners` slots (the count stored with release, loaded with acquire).
owner slots[most_owners];
std::atomic<int> owners{0};

// Threads: the forking thread, as are let_all_go and the child's handler.
void hold_all() {
    const int n = owners.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i) slots[i].hold();
}

void let_all_go() {
    for (int i = owners.load(std::memory_order_acquire); i-- > 0;) slots[i].let_go();
}

// Threads: any (the first call installs, once).
void install() {
    static std::once_flag once;
    std::call_once(once, [] {
        pthread_atfork(hold_all, let_all_go, [] {
            child.store(true, std::memory_order_relaxed);
            let_all_go();
        });
    });
}

}  // namespace

// Threads: any.
bool forked() {
    install();
    return child.load(std::memory_order_relaxed);
}

void around_forks(void (*hold)(), void (*let_go)()) {
    install();
    static std::mutex adding;
    std::lock_guard<std::mutex> lk(adding);
    const int n = owners.load(std::memory_order_relaxed);
    if (n == most_owners) std::abort();  // a fixed few owners: more is a fault of this program
    slots[n] = {hold, let_go};
    owners.store(n + 1, std::memory_order_release);
}

}  // namespace pc::drive::detail
