// The kept threads: started at the first split, each asleep on a futex (std::atomic
// wait) until a split is posted.
//
// A split is one job in the pool's single slot. Ranges are claimed by a compare-and-swap
// of one word holding the job's number, its count of ranges and the next range, so a
// thread that comes late can never take a range of a later job, nor one past the end.
// The caller claims ranges too and returns once every range is done (it waits on the
// count of ranges done); until then the slot is not filled again, so a waking thread
// that finds the job taken to its end goes back to sleep.
#include "pc/drive/threads/pool.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

#include "pc/drive/threads/fork.h"

namespace pc::drive::detail {

namespace {

constexpr unsigned most_workers = 6;

class pool;
std::atomic<pool*> live{nullptr};  // once made, for a fork to hold
void hold_splits();
void let_splits_go();

class pool {
public:
    pool() {
        around_forks(hold_splits, let_splits_go);
        const unsigned hw = usable_cpus();
        const unsigned n = hw > 1 ? std::min(hw - 1, most_workers) : 0;
        try {
            for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { work(); });
        } catch (...) {
            // Fewer threads than asked for: the caller's thread does the rest.
        }
        live.store(this, std::memory_order_release);
    }
    ~pool() {
        stop_.store(true);
        posted_.fetch_add(1, std::memory_order_release);
        posted_.notify_all();
        // A forked child's copies name threads it does not have.
        for (auto& t : threads_) forked() ? t.detach() : t.join();
    }
    pool(const pool&) = delete;
    pool& operator=(const pool&) = delete;

    unsigned threads() const { return static_cast<unsigned>(threads_.size()) + 1; }

    // Threads: the walk's or a reader's, whichever splits.
    // Runs range(k) for k in [0, count); false, with nothing run, when busy.
    bool run(std::size_t count, const std::function<void(std::size_t)>& range) {
        std::unique_lock<std::mutex> own(post_, std::try_to_lock);
        if (!own || forked() || count > field) return false;
        const std::uint32_t job = ++jobs_;
        range_.store(&range, std::memory_order_relaxed);
        done_.store(0, std::memory_order_relaxed);
        error_ = nullptr;
        word_.store(std::uint64_t{job} << 32 | std::uint64_t{count} << 16, std::memory_order_release);
        posted_.store(job, std::memory_order_release);
        posted_.notify_all();
        take(job);
        for (std::uint32_t d; (d = done_.load(std::memory_order_acquire)) < count;)
            done_.wait(d, std::memory_order_acquire);
        std::lock_guard<std::mutex> lk(error_lock_);
        if (error_) std::rethrow_exception(error_);
        return true;
    }

    std::mutex post_;  // the post lock: one job at a time; held by a fork too

private:
    static constexpr std::uint64_t field = 0xFFFF;

    // Threads: the kept threads and the split's caller.
    // Claims and runs ranges of job until none is left. The word says which job it is,
    // how many ranges it has and which is next, so one claim settles all three.
    void take(std::uint32_t job) {
        for (;;) {
            std::uint64_t w = word_.load(std::memory_order_acquire);
            if (w >> 32 != job || (w & field) >= (w >> 16 & field)) return;
            if (!word_.compare_exchange_weak(w, w + 1, std::memory_order_acq_rel)) continue;
            // Claimed: the job stays in the slot until this range is counted done.
            const std::function<void(std::size_t)>* range = range_.load(std::memory_order_relaxed);
            try {
                (*range)(static_cast<std::size_t>(w & field));
            } catch (...) {
                std::lock_guard<std::mutex> lk(error_lock_);
                if (!error_) error_ = std::current_exception();
            }
            done_.fetch_add(1, std::memory_order_release);
            done_.notify_one();
        }
    }

    // Threads: each kept thread's loop.
    void work() {
        std::uint32_t seen = 0;
        for (;;) {
            posted_.wait(seen, std::memory_order_acquire);
            if (stop_.load()) return;
            seen = posted_.load(std::memory_order_acquire);
            take(seen);
        }
    }

    std::vector<std::thread> threads_;  // set by the constructor, before any split
    std::uint32_t jobs_ = 0;  // under post_
    // Atomic, claimed by compare-and-swap (take): the job's number (high 32 bits), its
    // count of ranges and the next one (16 each). Stored with release by run, under post_.
    std::atomic<std::uint64_t> word_{0};
    // Atomic, release/acquire: the last job posted, what the threads sleep on.
    std::atomic<std::uint32_t> posted_{0};
    // Atomic, published by the store of word_ that follows it: the job's ranges.
    std::atomic<const std::function<void(std::size_t)>*> range_{nullptr};
    // Atomic, release/acquire: ranges of the job done, what the caller sleeps on.
    std::atomic<std::uint32_t> done_{0};
    std::mutex error_lock_;
    std::exception_ptr error_;  // under error_lock_: the first exception of the job
    std::atomic<bool> stop_{false};  // atomic, seq_cst: set once, by the destructor
};

// Threads: any; made on the first call, on the walk's thread (readers start after it).
pool& the_pool() {
    static pool p;
    return p;
}

pool* held = nullptr;  // by a fork under way: the forking thread's alone

// A fork waits for the split under way and holds off the next.
void hold_splits() {
    held = live.load(std::memory_order_acquire);
    if (held) held->post_.lock();
}

void let_splits_go() {
    if (held) held->post_.unlock();
    held = nullptr;
}

thread_local bool splits_off = false;  // each thread's own

}  // namespace

// Threads: any (as are the splits below, made on the walk's thread or a reader's).
no_splits::no_splits() : was_(splits_off) { splits_off = true; }
no_splits::~no_splits() { splits_off = was_; }

void start_pool() { the_pool(); }

bool beside(const std::function<void()>& side, const std::function<void()>& main) {
    std::thread t;
    if (!forked()) {
        try {
            // Threads: the namer.
            t = std::thread([&side] {
                no_splits alone;
                side();
            });
        } catch (...) {
            // No thread: main alone.
        }
    }
    if (!t.joinable()) {
        main();
        return false;
    }
    try {
        main();
    } catch (...) {
        t.join();
        throw;
    }
    t.join();
    return true;
}

// Threads: any.
void split_ranges(std::size_t n, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& fn) {
    grain = std::max<std::size_t>(grain, 1);
    if (splits_off) {
        fn(0, n);
        return;
    }
    pool& p = the_pool();
    const std::size_t count = std::min<std::size_t>(n / grain, std::size_t{p.threads()} * 4);
    if (count < 2 || p.threads() < 2) {
        fn(0, n);
        return;
    }
    const std::function<void(std::size_t)> range = [&](std::size_t k) { fn(n * k / count, n * (k + 1) / count); };
    if (!p.run(count, range)) fn(0, n);
}

}  // namespace pc::drive::detail
