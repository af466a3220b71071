// The thread that makes pages resident: asleep on the count of ranges asked (a futex
// wait, std::atomic::wait) until there is one, then madvise(MADV_POPULATE_WRITE) over
// it. The slot holds one range in a word: its first page's address, and below it (in
// the bits a page address leaves clear) its count of pages; 0 when empty.
//
// It holds no lock of its own or of the C library, so a fork has nothing to hold.
#include "pc/drive/threads/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

#include "pc/drive/threads/cpus.h"
#include "pc/drive/threads/fork.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace pc::drive::detail {

namespace {

const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));

class populator;
// Made at the first ask, on the asker's thread, and gone at exit; for settle, which makes none.
std::atomic<populator*> made{nullptr};

class populator {
public:
    populator() {
        made.store(this, std::memory_order_release);
        if (usable_cpus() < 2) return;
        try {
            thread_ = std::thread([this] { work(); });
        } catch (...) {
            // No thread: every asker populates for itself.
        }
    }
    ~populator() {
        made.store(nullptr, std::memory_order_release);
        if (!thread_.joinable()) return;
        stop_.store(true);
        asked_.fetch_add(1, std::memory_order_release);
        asked_.notify_one();
        // A forked child's copy names a thread it does not have.
        forked() ? thread_.detach() : thread_.join();
    }
    populator(const populator&) = delete;
    populator& operator=(const populator&) = delete;

    bool running() const { return thread_.joinable(); }

    // Threads: the asker's.
    void ask(std::uintptr_t from, std::uintptr_t pages) {
        std::uint64_t w = slot_.load(std::memory_order_relaxed);
        for (;;) {
            std::uint64_t want = from | pages;
            const std::uintptr_t at = w & ~(page - 1), count = w & (page - 1);
            if (w && at + count * page == from && count + pages < page) want = at | (count + pages);
            if (slot_.compare_exchange_weak(w, want)) break;
        }
        asked_.fetch_add(1, std::memory_order_release);
        asked_.notify_one();
    }

    // Threads: the asker's.
    void settle() {
        slot_.exchange(0);
        while (busy_.load()) busy_.wait(1);
    }

private:
    // Threads: the populating thread's loop. busy_ is raised before the slot is taken, so
    // a settle that empties the slot after it sees the range being made resident.
    void work() {
        for (;;) {
            const std::uint32_t seen = asked_.load(std::memory_order_acquire);
            if (stop_.load()) return;
            busy_.store(1);
            const std::uint64_t w = slot_.exchange(0);
            if (w) {
                const std::uintptr_t at = w & ~(page - 1), count = w & (page - 1);
                // Where the kernel cannot (an older one), the pages fault in when written.
                ::madvise(reinterpret_cast<void*>(at), count * page, MADV_POPULATE_WRITE);
            }
            busy_.store(0);
            busy_.notify_all();
            if (!w) asked_.wait(seen, std::memory_order_acquire);
        }
    }

    std::thread thread_;  // set by the constructor, before any ask
    // Atomic, seq_cst: the range waiting (see the file's head); filled by ask, emptied
    // by the thread and by settle.
    std::atomic<std::uint64_t> slot_{0};
    // Atomic, release/acquire: ranges asked, what the thread sleeps on.
    std::atomic<std::uint32_t> asked_{0};
    // Atomic, seq_cst: 1 while the thread may hold a range taken from the slot.
    std::atomic<std::uint32_t> busy_{0};
    std::atomic<bool> stop_{false};  // atomic, seq_cst: set once, by the destructor
};

populator& the_populator() {
    static populator p;
    return p;
}

}  // namespace

// Threads: the heap's (the walk's).
bool populate_soon(void* from, std::size_t bytes) {
    if (forked()) return false;
    populator& p = the_populator();
    if (!p.running()) return false;
    const auto first = reinterpret_cast<std::uintptr_t>(from) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(from) + bytes + page - 1) & ~(page - 1);
    // What the slot's count cannot hold faults in when written.
    if (end > first) p.ask(first, std::min((end - first) / page, page - 1));
    return true;
}

void populate_settle() {
    populator* p = made.load(std::memory_order_acquire);
    if (p && p->running() && !forked()) p->settle();
}

}  // namespace pc::drive::detail
