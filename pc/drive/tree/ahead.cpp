// The threads that read ahead, and the line of directories they work along.
//
// The line holds the directories in the order the walk is expected to ask for them:
// each is waiting, being read, read, or failed. A thread takes the first waiting one
// among the first `reach` of the line, reads it, and puts its subdirectories right
// behind it. The walk takes its directory out of the line with everything before it,
// which it passed over; a directory not in the line at all means the walk went another
// way, and the line starts again from what the walk lists next. forget_ahead empties
// the line and counts a new era, so a thread that finishes a read from an older era
// throws it away.
//
// What the walk's thread lets go of while readers run, a reader closes or frees: the
// descriptors of directories it no longer keeps (close_soon) and the nodes take drops,
// a bounded number at a time; forget and the reader's end close what is left.
#include "pc/drive/tree/ahead.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pc/drive/threads/fork.h"
#include "pc/drive/threads/pool.h"
#include "pc/drive/tree/ahead_node.h"
#include "pc/drive/tree/test_seams.h"

namespace pc::drive::detail {

namespace {

// Past a dozen, each reader more made a tree in memory slower, where a read costs
// little beside handing it over, for a few percent on a disk's tree.
constexpr unsigned most_threads = 12;
constexpr std::size_t reach_per_thread = 6;
// How long the walk waits for a read under way before it reads the directory itself,
// once nothing else in reach waits to be read.
constexpr auto read_wait = std::chrono::milliseconds(5);
// A sleeping thread is woken for this many waiting directories (or all within reach):
// a wake-up costs about what reading a small directory does, so one a directory would
// double the cost of a wide one.
constexpr std::size_t wake_batch = 8;
// At most this many descriptors and dropped nodes wait for a reader; past that the walk
// closes and frees its own, as when the readers sleep.
constexpr std::size_t tidy_most = 32;

// The line's lock, held for a few pointer moves by the walk and the readers: the C
// library's adaptive mutex tries a little before it sleeps, which spares the walk a
// sleep and a wake-up most times.
class line_lock {
public:
    line_lock() {
        pthread_mutexattr_t a;
        pthread_mutexattr_init(&a);
        pthread_mutexattr_settype(&a, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&m_, &a);
        pthread_mutexattr_destroy(&a);
    }
    ~line_lock() { pthread_mutex_destroy(&m_); }
    line_lock(const line_lock&) = delete;
    line_lock& operator=(const line_lock&) = delete;
    void lock() { pthread_mutex_lock(&m_); }
    bool try_lock() { return pthread_mutex_trylock(&m_) == 0; }
    void unlock() { pthread_mutex_unlock(&m_); }

private:
    pthread_mutex_t m_;
};

class reader;
reader* the_reader(bool start);
// The reader while it runs (its threads started, not yet told to stop), for
// close_soon on any thread; null before and after, and in a forked child.
std::atomic<reader*> running{nullptr};
void hold_reading();
void let_reading_go();

class reader {
public:
    reader() : walk_(pthread_self()) {
        // The pool before these threads, which may split their work, and so ended after
        // them; a fork then holds its splits before the line, and lets the line go first.
        start_pool();
        around_forks(hold_reading, let_reading_go);
        // One a CPU but the walk's, which reads what waits at the front of the line
        // itself and, while a thread reads the one it asks for, what waits beyond it.
        // On one CPU they would only take turns with the walk.
        const unsigned hw = usable_cpus();
        const unsigned n = hw > 1 ? std::min(hw - 1, most_threads) : 0;
        try {
            chains_.resize(n);
            for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this, i] { work(chains_[i]); });
        } catch (...) {
            // Fewer threads: less is read ahead.
        }
        reach_ = threads_.size() * reach_per_thread;
        if (!threads_.empty()) running.store(this);
    }
    // Never run in a forked child (the_reader).
    ~reader() {
        running.store(nullptr);
        {
            std::lock_guard<line_lock> lk(m_);
            stop_ = true;
            wake_.notify_all();
        }
        for (auto& t : threads_) t.join();
        kin_.clear();
        kin_gone_.clear();
        trash_.clear();
        close_binned();
    }
    reader(const reader&) = delete;
    reader& operator=(const reader&) = delete;

    bool idle() const { return threads_.empty(); }

    // Threads: any. Takes fd for a reader to close: true when called on the walk's
    // thread and there is room.
    bool bin(unique_fd& fd) {
        if (!pthread_equal(pthread_self(), walk_)) return false;
        std::lock_guard<std::mutex> lk(bin_m_);
        if (bin_.size() >= tidy_most) return false;
        bin_.push_back(fd.release());
        binned_.store(true, std::memory_order_relaxed);
        return true;
    }

    void queue_front(const dir_ref& root, const std::vector<std::string>& hosts, const dir_ref& dir,
                     const std::vector<scanned>& all, std::int64_t looked_from, const std::vector<std::size_t>& order) {
        line_t fresh;
        make_nodes(root, hosts, dir, all, looked_from, order, fresh);
        keep_kin(dir, std::vector<node_ptr>(fresh.begin(), fresh.end()));
        wakes w;
        {
            std::lock_guard<line_lock> lk(m_);
            to_trash(kin_gone_);
            put(line_.begin(), fresh);
            changed(w);
        }
        send(w);
        kin_gone_.clear();  // when no reader frees them
    }

    bool take(const dir_ref& dir, made_ahead& out) {
        line_t gone;  // freed once the lock is given back, when no reader frees it
        // The node asked for when a thread read it, out of the line: only the walk
        // reads it now, once the lock is given back. What a reader made goes back to a
        // reader with the node, as a free of another thread's block waits on that
        // thread's heap.
        node_ptr taken;
        // The places of its subdirectories in the line, which only the walk's thread
        // takes them out of: their nodes are read there once the lock is given back.
        std::vector<line_t::iterator>& kin_at = kin_at_;
        kin_at.clear();
        // The node the walk entered last, most often the one it asks for now: no need
        // to look for it by name.
        node_ptr hint = std::move(entered_last_);
        wakes w;
        {
            std::unique_lock<line_lock> lk(m_);
            auto it = line_.end();
            if (hint && hint->in_line && hint->parent == dir.parent.id && hint->host == dir.host)
                it = hint->where;
            else
                it = std::find_if(line_.begin(), line_.end(), [&](const node_ptr& nd) {
                    return nd->host == dir.host && nd->parent == dir.parent.id;
                });
            // The line holds it too, so this frees nothing; one out of the line goes
            // once the lock is given back.
            if (hint && hint->in_line) hint.reset();
            const bool found = it != line_.end();
            // While a thread reads the one asked for, the walk reads what waits beyond
            // it; then it waits a little: the thread runs on a CPU of its own (cpus.h),
            // so it is done sooner than the walk could read it again. After that the
            // walk reads it itself, as the thread may be far from running on a busy
            // host. Only the walk's thread drops nodes, so it stays.
            if (found) {
                for (;;) {
                    if ((*it)->state.load() != node::reading) break;
                    const auto next = next_waiting(std::next(it));
                    if (next == line_.end()) break;
                    read_node(lk, next, walk_chain_, w);
                }
            }
            if (found && (*it)->state.load() == node::reading) {
                send(w);  // under the lock: the wait gives it back only inside
                ++walk_waits_;
                done_.wait_for(lk, read_wait, [&] { return (*it)->state.load() != node::reading; });
                --walk_waits_;
            }
            // The walk passed over all before it, or went another way.
            drop_front(found ? std::next(it) : it, gone);
            changed(w);
            // Its subdirectories follow it when a thread read it; else the walk reads
            // it and queues them (queue_front).
            if (found && gone.back()->state.load() == node::read) {
                taken = gone.back();
                for (auto k = line_.begin(); k != line_.end() && (*k)->parent == dir.st.id; ++k)
                    kin_at.push_back(k);
            }
            // A reader frees them, as it would free the made of a node not served.
            to_trash(gone);
            to_trash(kin_gone_);
        }
        send(w);
        kin_gone_.clear();  // when no reader frees them
        if (!taken || !serves(*taken, dir)) return false;
        out.table = std::move(taken->made.table);
        out.zone = taken->made.zone;
        std::vector<node_ptr> kin;
        kin.reserve(kin_at.size());
        for (const auto& k : kin_at) kin.push_back(*k);
        keep_kin(dir, std::move(kin));
        out.entries.assign(taken->made.entries.begin(), taken->made.entries.end());
        handed_.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    std::uint64_t handed() const { return handed_.load(std::memory_order_relaxed); }

    // Threads: any.
    void close_binned() {
        std::vector<int> fds;
        {
            std::lock_guard<std::mutex> lk(bin_m_);
            fds.swap(bin_);
            binned_.store(false, std::memory_order_relaxed);
        }
        for (int fd : fds) unique_fd closing(fd);
    }

    // Threads: the walk's. Looks among the kin first, without the lock.
    bool entered(const file_id& parent, const std::string& host, std::int64_t parent_ctime,
                 const std::vector<file_id>& chain, dir_fd& fd, host_stat& st, int& wd,
                 std::uint64_t& news_before) {
        auto is_it = [&](const node_ptr& nd) { return nd->parent == parent && nd->host == host; };
        for (kin_of& of : kin_) {
            if (of.dir != parent) continue;
            // The walk enters them in their order: the next one first.
            const std::size_t n = of.nodes.size();
            for (std::size_t j = 0; j < n; ++j) {
                const std::size_t at = (of.next + j) % n;
                if (!is_it(of.nodes[at])) continue;
                of.next = at + 1;
                if (!entered_as(*of.nodes[at], parent_ctime, chain, fd, st, wd, news_before)) return false;
                entered_last_ = of.nodes[at];
                return true;
            }
        }
        std::lock_guard<line_lock> lk(m_);
        auto it = std::find_if(line_.begin(), line_.end(), is_it);
        return it != line_.end() && entered_as(**it, parent_ctime, chain, fd, st, wd, news_before);
    }

    // Holds the line, with no read under way, until release.
    void hold() {
        std::unique_lock<line_lock> lk(m_);
        idle_.wait(lk, [&] { return busy_ == 0; });
        lk.release();
    }
    void release() { m_.unlock(); }

    // Waits, up to a deadline, until nothing within reach waits to be read or is being read.
    // Fewer waiting than a sleeper is woken for are read too: one awake reads on while
    // anything waits in reach.
    void settle(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock<line_lock> lk(m_);
        if (sleepers_ > 0 && static_cast<std::size_t>(sleepers_) == threads_.size() && next_waiting() != line_.end())
            wake_.notify_one();
        ++watchers_;
        settle_.wait_until(lk, deadline, [&] { return settled(); });
        --watchers_;
    }

    void forget() {
        {
            line_t gone;  // freed once the lock is given back
            std::unique_lock<line_lock> lk(m_);
            ++era_;
            drop_front(line_.end(), gone);
            idle_.wait(lk, [&] { return busy_ == 0; });
            gone.splice(gone.end(), trash_);
            // No read under way: the descriptors the threads kept go too.
            for (entered_chain& c : chains_) c = entered_chain{};
            walk_chain_ = entered_chain{};
        }
        kin_.clear();
        kin_gone_.clear();
        entered_last_.reset();
        close_binned();
    }

private:
    // What to wake once the line lock is given back: a waiter woken under the lock
    // would only wait for it again, and the call itself lengthens the hold.
    struct wakes {
        bool one = false, settle = false, done = false, idle = false;
    };
    // Threads: any, without the line lock.
    void send(wakes& w) {
        if (w.one) wake_.notify_one();
        if (w.settle) settle_.notify_all();
        if (w.done) done_.notify_all();
        if (w.idle) idle_.notify_all();
        w = wakes{};
    }

    // Threads: the walk's; nd's state is read first, and what a read fills in after it.
    // Whether nd was entered while its parent stood as it does, along chain: true,
    // with the directory's descriptor and stat as the thread entered it.
    static bool entered_as(node& nd, std::int64_t parent_ctime, const std::vector<file_id>& chain,
                           dir_fd& fd, host_stat& st, int& wd, std::uint64_t& news_before) {
        if (nd.state.load() != node::read) return false;
        const std::vector<file_id>& went = nd.dir.chain;
        if (!ctime_trusted(parent_ctime, nd.entered_after) || went.size() != chain.size() + 1 ||
            !std::equal(chain.begin(), chain.end(), went.begin()))
            return false;
        fd = nd.dir.fd;
        st = nd.dir.st;
        wd = nd.wd.exchange(-1);
        news_before = nd.news_before;
        return true;
    }

    // Threads: the walk's.
    // Keeps nodes, dir's subdirectories as they entered the line, as its kin; the kin
    // of directories that are not dir's ancestors go to kin_gone_.
    void keep_kin(const dir_ref& dir, std::vector<node_ptr> nodes) {
        std::erase_if(kin_, [&](kin_of& of) {
            if (std::find(dir.chain.begin(), dir.chain.end(), of.dir) != dir.chain.end() && of.dir != dir.st.id)
                return false;
            for (node_ptr& nd : of.nodes) kin_gone_.push_back(std::move(nd));
            return true;
        });
        if (!nodes.empty()) kin_.push_back({dir.st.id, std::move(nodes)});
    }

    // Threads: the walk's, under the line lock.
    // Leaves gone to a reader to free, when there is room.
    void to_trash(line_t& gone) {
        if (trash_.size() < tidy_most) trash_.splice(trash_.end(), gone);
    }

    // Threads: the walk's, once it saw nd's state say read.
    // Whether nd, read, is what the walk would read of dir now.
    bool serves(const node& nd, const dir_ref& dir) const {
        const dir_ref& made = nd.dir;
        return made.st.id == dir.st.id && made.st.ctime_ns == dir.st.ctime_ns && made.chain == dir.chain &&
               std::chrono::steady_clock::now() - nd.read_at <= ahead_max_age;
    }

    // Threads: readers, the lock held on entry and on return.
    // Closes and frees what the walk let go of, counted as a read under way so that
    // a fork or forget waits for it.
    void tidy(std::unique_lock<line_lock>& lk, wakes& w) {
        line_t gone;
        gone.swap(trash_);
        ++busy_;
        lk.unlock();
        send(w);
        gone.clear();
        close_binned();
        lk.lock();
        if (--busy_ == 0) none_under_way(w);
    }

    // Threads: any, under the line lock. No read is under way any more: whoever waits
    // for that wakes, and so does a waiter of settle, as no change of the line may come
    // after to wake it.
    void none_under_way(wakes& w) {
        w.idle = true;
        if (watchers_ > 0) w.settle = true;
    }

    // Threads: any, under the line lock.
    bool settled() const {
        std::size_t k = 0;
        for (auto it = line_.begin(); it != line_.end() && k < reach_; ++it, ++k) {
            const node::state_t st = (*it)->state.load();
            if (st == node::waiting || st == node::reading) return false;
        }
        return busy_ == 0;
    }

    // Threads: any, under the line lock.
    // Moves the nodes of fresh in before `before`.
    void put(line_t::iterator before, line_t& fresh) {
        for (auto it = fresh.begin(); it != fresh.end(); ++it) {
            (*it)->where = it;
            (*it)->in_line = true;
            if ((*it)->state.load(std::memory_order_relaxed) == node::waiting) ++waiting_;
        }
        line_.splice(before, fresh);
        // They may wait before front_: the scans start again from the front.
        front_ = line_.begin();
        front_k_ = 0;
    }
    // Threads: any, under the line lock.
    // Moves the nodes before `to` out of the line, to gone.
    void drop_front(line_t::iterator to, line_t& gone) {
        std::size_t n = 0;
        for (auto it = line_.begin(); it != to; ++it, ++n) {
            (*it)->in_line = false;
            if ((*it)->state.load(std::memory_order_relaxed) == node::waiting) --waiting_;
        }
        const bool front_gone = front_ != line_.end() && !(*front_)->in_line;
        gone.splice(gone.end(), line_, line_.begin(), to);
        if (front_gone) {
            front_ = line_.begin();
            front_k_ = 0;
        } else {
            front_k_ -= n;
        }
    }
    // Threads: any, under the line lock.
    // The line changed: a sleeping thread is woken when there is something for it to
    // take and no thread is awake, and whoever waits for the line to settle looks
    // again. A thread awake looks at the line before it sleeps, and wakes the next as
    // it takes a directory (read_node), so a wake-up here would only be paid twice.
    void changed(wakes& w) {
        if (watchers_ > 0) w.settle = true;
        if (walk_waits_ > 0) w.done = true;
        if (static_cast<std::size_t>(sleepers_) == threads_.size() && sleepers_ > 0 && worth_waking())
            w.one = true;
    }

    // Threads: any, under the line lock.
    // Whether a sleeping thread is worth waking: enough waits within reach to pay for
    // the wake-up, or all within reach waits.
    bool worth_waking() {
        if (waiting_ == 0) return false;
        const std::size_t want = std::min(wake_batch, std::min(line_.size(), reach_));
        if (waiting_ < want) return false;
        std::size_t k = front_k_, w = 0;
        for (auto it = front_; it != line_.end() && k < reach_; ++it, ++k)
            if ((*it)->state.load(std::memory_order_relaxed) == node::waiting && ++w >= want) return true;
        return false;
    }

    // Threads: any, under the line lock.
    // The first waiting node within reach, or the end; front_ moves up to it.
    line_t::iterator next_waiting() {
        if (waiting_ == 0) return line_.end();
        auto it = front_;
        std::size_t k = front_k_;
        for (; it != line_.end() && k < reach_; ++it, ++k)
            if ((*it)->state.load(std::memory_order_relaxed) == node::waiting) break;
        front_ = it;
        front_k_ = k;
        return it != line_.end() && k < reach_ ? it : line_.end();
    }
    // Threads: any, under the line lock.
    // The first waiting node within reach from `from` on, or the end.
    line_t::iterator next_waiting(line_t::iterator from) {
        if (waiting_ == 0) return line_.end();
        std::size_t k = 0;
        for (auto it = line_.begin(); it != from && k < reach_; ++it) ++k;
        for (auto it = from; it != line_.end() && k < reach_; ++it, ++k)
            if ((*it)->state.load(std::memory_order_relaxed) == node::waiting) return it;
        return line_.end();
    }

    // Threads: readers, and the walk's while it waits for one.
    // Reads the waiting node at it, the lock held on entry and on return.
    void read_node(std::unique_lock<line_lock>& lk, line_t::iterator it, entered_chain& chain, wakes& w) {
        node_ptr nd = *it;
        nd->state.store(node::reading);
        --waiting_;
        const std::uint64_t era = era_;
        ++busy_;
        // One woken thread wakes the next while enough waits, so a change of the
        // line wakes at most one.
        if (sleepers_ > 0 && worth_waking()) w.one = true;
        lk.unlock();
        send(w);
        bool ok = false;
        line_t fresh;
        try {
            ok = read_one(*nd, chain, fresh);
        } catch (...) {
            ok = false;  // out of memory: the walk reads it itself
        }
        lk.lock();
        if (ok && era == era_ && nd->in_line) put(std::next(nd->where), fresh);
        nd->state.store(ok ? node::read : node::failed);
        changed(w);
        // What the read still holds (its node, which forget may have dropped from the
        // line, and children not wanted after all) is let go before the read stops
        // counting as under way: once forget or a fork sees no read under way, no
        // reader frees a node, closes its descriptor or ends its watch. A node still
        // in the line is held there too, so letting it go frees nothing; anything
        // else is let go without the lock.
        if (!fresh.empty() || !nd->in_line) {
            lk.unlock();
            send(w);
            fresh.clear();
            nd.reset();
            lk.lock();
        }
        nd.reset();
        if (--busy_ == 0) none_under_way(w);
    }

    // Threads: each reader's loop. What it has to wake goes out as it next gives the
    // lock back.
    void work(entered_chain& chain) {
        std::unique_lock<line_lock> lk(m_);
        wakes w;
        for (;;) {
            if (stop_) break;
            if (!trash_.empty() || binned_.load(std::memory_order_relaxed)) {
                tidy(lk, w);
                continue;
            }
            const auto it = next_waiting();
            if (it == line_.end()) {
                // Nothing in reach: asleep until the line brings something (changed).
                send(w);
                ++sleepers_;
                wake_.wait(lk);
                --sleepers_;
                continue;
            }
            read_node(lk, it, chain, w);
        }
        lk.unlock();
        send(w);
    }

    // Set by the constructor before the threads start, unchanged after: read by all.
    pthread_t walk_;  // the thread that made the line, the walk's
    std::vector<std::thread> threads_;
    std::size_t reach_ = 0;
    // chains_[i] is thread i's own, walk_chain_ the walk's: each used only by its thread
    // while it reads, and dropped by forget once no read is under way (under m_).
    std::vector<entered_chain> chains_;
    entered_chain walk_chain_;
    // The walk's alone: the nodes of the subdirectories of each directory it listed
    // on the way to the last one, as they entered the line (entered looks there first,
    // without the lock). Their fields but the state never change once in the line, and
    // what a read fills in is read only after the state says read, as anywhere.
    struct kin_of {
        file_id dir;
        std::vector<node_ptr> nodes;
        std::size_t next = 0;  // where the one entered last was, plus one
    };
    std::vector<kin_of> kin_;
    node_ptr entered_last_;  // the walk's alone: the node it entered last (entered)
    // The walk's alone: kin let go of, for a reader to free (to_trash) at its next
    // change of the line.
    line_t kin_gone_;
    std::vector<line_t::iterator> kin_at_;  // the walk's alone: take's, kept for its room
    line_lock m_;  // the line lock: guards every field below but handed_
    std::condition_variable_any wake_;    // a sleeping thread: something came into reach
    std::condition_variable_any settle_;  // a waiter of settle: the line changed
    std::condition_variable_any idle_;    // busy_ fell to 0
    line_t line_;       // under m_, and so is each node's in_line and where
    // Under m_: no node before front_, the first front_k_ of the line, waits, so the
    // scans for one start there (puts start them from the front again).
    line_t::iterator front_ = line_.begin();
    std::size_t front_k_ = 0;
    int sleepers_ = 0;  // under m_: threads asleep on wake_
    int watchers_ = 0;  // under m_: waiters on settle_
    std::condition_variable_any done_;    // the walk, waiting for a read under way
    int walk_waits_ = 0;       // under m_: the walk waiting on done_ (0 or 1)
    std::size_t waiting_ = 0;  // under m_: nodes in the line waiting to be read
    std::atomic<std::uint64_t> handed_{0};  // atomic, relaxed: a count for tests alone
    // What the walk's thread let go of, for a reader to close or free (tidy).
    line_t trash_;             // under m_: nodes take dropped
    std::mutex bin_m_;         // the bin lock, taken after m_ when both are held
    std::vector<int> bin_;     // under bin_m_: descriptors to close
    std::atomic<bool> binned_{false};  // relaxed: a hint that bin_ holds some
    std::uint64_t era_ = 0;    // under m_: forgets so far
    int busy_ = 0;             // under m_: reads under way
    bool stop_ = false;        // under m_
};

reader* the_reader(bool start) {
    // A forked child's copy is left as it is at its exit: its threads are not there,
    // and its condition variables count sleepers that are not there either, which
    // would be waited for.
    static struct slot {
        std::unique_ptr<reader> r;
        ~slot() {
            if (forked()) (void)r.release();
        }
    } s;
    if (!s.r && start) s.r = std::make_unique<reader>();
    return s.r.get();
}

}  // namespace

std::chrono::milliseconds ahead_max_age{100};

void wait_ahead() {
    reader* r = the_reader(false);
    if (r && !r->idle()) r->settle(std::chrono::steady_clock::now() + std::chrono::seconds(5));
}

namespace {

reader* held = nullptr;  // by a fork under way: the forking thread's alone

// A fork waits until no read is under way and holds the line.
void hold_reading() {
    held = the_reader(false);
    if (held) held->hold();
}

void let_reading_go() {
    if (held) held->release();
    held = nullptr;
}

}  // namespace

std::uint64_t ahead_handed() {
    reader* r = the_reader(false);
    return r ? r->handed() : 0;
}

void read_ahead(const dir_ref& dir, const dir_listing& listed, const std::vector<std::size_t>& order) {
    if (forked() || !root().mounts) return;  // no mounts watched: nothing may be kept
    reader* r = the_reader(true);
    if (r->idle()) return;
    dir_ref top;
    std::vector<std::string> hosts;
    if (!resolved_path(dir, top, hosts)) return;
    r->queue_front(top, hosts, dir, listed.all, listed.looked_from, order);
}

bool take_ahead(const dir_ref& dir, made_ahead& out) {
    if (forked() || dir.is_root) return false;
    reader* r = the_reader(false);
    return r && r->take(dir, out);
}

bool entered_ahead(const file_id& parent, const std::string& host, std::int64_t parent_ctime,
                   const std::vector<file_id>& chain, dir_fd& fd, host_stat& st, int& wd,
                   std::uint64_t& news_before) {
    if (forked()) return false;
    reader* r = the_reader(false);
    return r && r->entered(parent, host, parent_ctime, chain, fd, st, wd, news_before);
}

void close_soon(unique_fd fd) {
    if (!fd || forked()) return;  // closed here
    if (reader* r = running.load()) (void)r->bin(fd);
}

void close_handed() {
    if (reader* r = running.load()) r->close_binned();
}

namespace {
std::atomic<std::uint64_t> news_count{0};  // release by the walk, acquire by any
}  // namespace

void publish_news_read(std::uint64_t count) { news_count.store(count, std::memory_order_release); }

std::uint64_t news_read_so_far() { return news_count.load(std::memory_order_acquire); }

void forget_ahead() {
    if (forked()) return;
    if (reader* r = the_reader(false)) r->forget();
}

}  // namespace pc::drive::detail
