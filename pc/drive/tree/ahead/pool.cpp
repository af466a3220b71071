// The kept threads: started at the first split, each waiting for the next one, first
// spinning a little (splits come one a directory while a walk goes on, and waking a
// sleeping thread costs more than the small ones take), then asleep.
//
// A split is one job in the pool's single slot. Ranges are claimed by a compare-and-swap
// of one word holding the job's number, its count of ranges and the next range, so a
// thread that comes late can never take a range of a later job, nor one past the end.
// The caller claims ranges too and returns once every range is done; until then the
// slot is not filled again. A forked child has no kept threads and does its splits alone.
#include "pc/drive/tree/ahead/pool.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

namespace pc::drive::detail {

namespace {

constexpr unsigned most_workers = 6;
constexpr auto spin_time = std::chrono::microseconds(50);

std::atomic<bool> forked{false};

class pool;
pool& the_pool();

class pool {
public:
    pool() {
        // A fork waits for a split under way to end, so no kept thread is in its range.
        pthread_atfork([] { the_pool().post_.lock(); }, [] { the_pool().post_.unlock(); },
                       [] {
                           forked.store(true);
                           the_pool().post_.unlock();
                       });
        const unsigned hw = hardware_threads();
        const unsigned n = hw > 1 ? std::min(hw - 1, most_workers) : 0;
        try {
            for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { work(); });
        } catch (...) {
            // Fewer threads than asked for: the caller's thread does the rest.
        }
    }
    ~pool() {
        {
            std::lock_guard<std::mutex> lk(sleep_);
            stop_.store(true);
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }
    pool(const pool&) = delete;
    pool& operator=(const pool&) = delete;

    unsigned threads() const { return static_cast<unsigned>(threads_.size()) + 1; }

    // Runs range(k) for k in [0, count); false, with nothing run, when busy.
    bool run(std::size_t count, const std::function<void(std::size_t)>& range) {
        std::unique_lock<std::mutex> own(post_, std::try_to_lock);
        if (!own || forked.load() || count > field) return false;
        const std::uint64_t job = ++jobs_ & field32;
        range_.store(&range, std::memory_order_relaxed);
        done_.store(0, std::memory_order_relaxed);
        error_ = nullptr;
        word_.store(job << 32 | std::uint64_t{count} << 16, std::memory_order_seq_cst);
        if (sleeping_.load(std::memory_order_seq_cst) > 0) {
            std::lock_guard<std::mutex> lk(sleep_);
            wake_.notify_all();
        }
        take(job);
        while (done_.load(std::memory_order_acquire) < count) spin_pause();
        std::lock_guard<std::mutex> lk(error_lock_);
        if (error_) std::rethrow_exception(error_);
        return true;
    }

private:
    static constexpr std::uint64_t field = 0xFFFF, field32 = 0xFFFFFFFF;

    // Claims and runs ranges of job until none is left. The word says which job it is,
    // how many ranges it has and which is next, so one claim settles all three.
    void take(std::uint64_t job) {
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
        }
    }

    void work() {
        std::uint64_t seen = 0;
        for (;;) {
            auto until = std::chrono::steady_clock::now() + spin_time;
            std::uint64_t job;
            for (int k = 0;; ++k) {
                job = word_.load(std::memory_order_acquire) >> 32;
                if (job != seen || stop_.load(std::memory_order_relaxed)) break;
                if ((k & 63) == 63 && std::chrono::steady_clock::now() > until) {
                    std::unique_lock<std::mutex> lk(sleep_);
                    sleeping_.fetch_add(1, std::memory_order_seq_cst);
                    wake_.wait(lk, [&] { return stop_.load() || word_.load(std::memory_order_seq_cst) >> 32 != seen; });
                    sleeping_.fetch_sub(1, std::memory_order_relaxed);
                    until = std::chrono::steady_clock::now() + spin_time;
                }
                spin_pause();
            }
            if (stop_.load()) return;
            seen = job;
            take(job);
        }
    }

    std::vector<std::thread> threads_;

public:
    std::mutex post_;  // one job at a time

private:
    std::uint64_t jobs_ = 0;
    // The job's number (high 32 bits), its count of ranges and the next one (16 each).
    std::atomic<std::uint64_t> word_{0};
    std::atomic<const std::function<void(std::size_t)>*> range_{nullptr};
    std::atomic<std::size_t> done_{0};
    std::mutex error_lock_;
    std::exception_ptr error_;
    std::mutex sleep_;
    std::condition_variable wake_;
    std::atomic<int> sleeping_{0};
    std::atomic<bool> stop_{false};
};

pool& the_pool() {
    static pool p;
    return p;
}

thread_local bool splits_off = false;

}  // namespace

no_splits::no_splits() : was_(splits_off) { splits_off = true; }
no_splits::~no_splits() { splits_off = was_; }

void start_pool() { the_pool(); }

unsigned hardware_threads() {
    static const unsigned n = std::thread::hardware_concurrency();
    return n;
}

bool beside(const std::function<void()>& side, const std::function<void()>& main) {
    std::thread t;
    if (!forked.load()) {
        try {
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

void parallel_ranges(std::size_t n, std::size_t grain,
                     const std::function<void(std::size_t, std::size_t)>& fn) {
    grain = std::max<std::size_t>(grain, 1);
    if (n < 2 * grain || splits_off) {
        if (n) fn(0, n);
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

void parallel_for(std::size_t n, std::size_t grain, const std::function<void(std::size_t)>& fn) {
    parallel_ranges(n, grain, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) fn(i);
    });
}

}  // namespace pc::drive::detail
