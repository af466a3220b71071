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
#include "pc/drive/tree/ahead/ahead.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "pc/drive/tree/ahead/fork.h"
#include "pc/drive/tree/ahead/pool.h"
#include "pc/drive/tree/ahead/zone.h"
#include "pc/drive/tree/entries.h"
#include "pc/drive/tree/names.h"

namespace pc::drive::detail {

namespace {

constexpr unsigned most_threads = 6;
constexpr std::size_t reach_per_thread = 6;
// A bigger directory is left to the walk, which splits its reading over the kept
// threads; it keeps its place in the line all the same.
constexpr std::uint64_t most_bytes = 64 * 1024;
// How long the walk waits for a read under way before it reads the directory itself,
// once nothing else in reach waits to be read.
constexpr auto read_wait = std::chrono::milliseconds(5);
// A sleeping thread is woken for this many waiting directories (or all within reach):
// a wake-up costs about what reading a small directory does, so one a directory would
// double the cost of a wide one.
constexpr std::size_t wake_batch = 8;

std::int64_t clock_ns() {
    timespec ts;
    ::clock_gettime(CLOCK_REALTIME_COARSE, &ts);
    return ts.tv_sec * 1000000000ll + ts.tv_nsec;
}

struct node;
using node_ptr = std::shared_ptr<node>;
using line_t = std::list<node_ptr>;

struct node {
    enum state_t { waiting, reading, read, failed };
    // Where it was found: entered afresh from the root, one host name at a time, when
    // it is read, so what another process moved meanwhile takes no read out of the drive.
    dir_ref root;
    std::vector<std::string> hosts;
    file_id parent;
    std::vector<file_id> parent_chain;  // the ids from the root down to the parent, as read
    std::atomic<state_t> state{waiting};
    bool in_line = false;  // and where it stands there (both under the line's lock)
    line_t::iterator where;
    // Filled by the thread that read it, before it is marked read.
    dir_ref dir;
    made_ahead made;
    std::chrono::steady_clock::time_point read_at;
    std::int64_t entered_after = 0;  // the coarse clock before it was entered
};

node_ptr make_node(const dir_ref& root, const std::vector<std::string>& parent_hosts, const dir_ref& parent,
                   const scanned& s) {
    auto nd = std::make_shared<node>();
    nd->root = root;
    nd->hosts.reserve(parent_hosts.size() + 1);
    nd->hosts = parent_hosts;
    nd->hosts.push_back(s.host);
    nd->parent = parent.st.id;
    nd->parent_chain = parent.chain;
    if (s.st.size > most_bytes) nd->state.store(node::failed);
    return nd;
}

// Reads nd's directory: false when it cannot be entered or read, or changed meanwhile.
// children gets a node for each of its subdirectories, in DOS order.
// The directories a reader entered last, from the root down: each with the change
// time its parent had when looked at just before the reader entered it, or `unsure`
// when that look came within the clock tick of a change. A parent with that change
// time still has that entry under that host name (as in resolve.cpp), so the next
// read entering the same way looks at the parent instead of entering again.
struct entered_chain {
    static constexpr std::int64_t unsure = INT64_MIN;
    struct level {
        std::string host;
        dir_ref dir;
        std::int64_t parent_ctime = unsure;
    };
    file_id root;
    std::vector<level> levels;
};

// Enters the directory of nd from the root, one host name at a time, by way of what
// chain kept: false when it cannot be entered.
bool enter_by_levels(const node& nd, entered_chain& chain, dir_ref& out) {
    if (!(chain.root == nd.root.st.id)) chain.levels.clear();
    chain.root = nd.root.st.id;
    dir_ref at = nd.root;
    for (std::size_t k = 0; k < nd.hosts.size(); ++k) {
        const std::int64_t before = clock_ns();
        host_stat parent;
        if (stat_fd(at.fd.get(), parent) != 0) return false;
        const std::int64_t seen = parent.ctime_ns < before ? parent.ctime_ns : entered_chain::unsure;
        if (k < chain.levels.size() && chain.levels[k].host == nd.hosts[k] &&
            chain.levels[k].parent_ctime != entered_chain::unsure && chain.levels[k].parent_ctime == seen) {
            at = chain.levels[k].dir;
            continue;
        }
        chain.levels.resize(k);
        dir_ref next;
        if (enter_dir(at, nd.hosts[k], next) != 0) return false;
        chain.levels.push_back({nd.hosts[k], next, seen});
        at = std::move(next);
    }
    out = std::move(at);
    return true;
}

// Enters the directory of nd from the root: in one call that the kernel keeps below the
// root (host.h), or one name at a time where it cannot. Its chain is its parent's as
// read, and its own id: should an ancestor have been swapped meanwhile, the walk finds
// another chain and reads the directory itself. to_list: its descriptor was opened
// for reading its entries, and has not been read.
bool enter_node(const node& nd, entered_chain& chain, dir_ref& out, bool& to_list) {
    to_list = false;
    unique_fd fd(open_dir_below(nd.root.fd.get(), nd.hosts, true));
    if (!fd) return errno == ENOSYS && enter_by_levels(nd, chain, out);
    host_stat st;
    if (stat_fd(fd.get(), st) != 0 || st.kind != host_stat::dir || !on_drive(st) ||
        std::find(nd.parent_chain.begin(), nd.parent_chain.end(), st.id) != nd.parent_chain.end())
        return false;
    out.fd = dir_fd(std::move(fd));
    out.parent = host_stat{};
    out.parent.id = nd.parent;
    out.st = st;
    out.chain = nd.parent_chain;
    out.chain.push_back(st.id);
    out.host = nd.hosts.back();
    out.is_root = false;
    to_list = true;
    return true;
}

bool read_one(node& nd, entered_chain& chain, line_t& children) {
    nd.read_at = std::chrono::steady_clock::now();
    const std::int64_t before = clock_ns();
    nd.entered_after = before;
    bool fresh = false;
    if (!enter_node(nd, chain, nd.dir, fresh)) return false;
    host_names listed;
    if (read_names(nd.dir, 0, listed, fresh ? nd.dir.fd.get() : -1) != 0) return false;
    std::vector<scanned> all;
    std::vector<char> keep;
    look_at(nd.dir, listed.names, true, false, all, keep);
    keep_only(all, keep);
    host_stat after;
    if (stat_fd(nd.dir.fd.get(), after) != 0 || after.ctime_ns != nd.dir.st.ctime_ns ||
        nd.dir.st.ctime_ns >= before)
        return false;
    made_ahead& m = nd.made;
    std::vector<std::string_view> dos;
    name_scanned(m.table, all, dos);
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!dos[i].empty()) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return dos[a] < dos[b]; });
    m.zone = zone_now();
    m.entries.reserve(order.size() + 2);
    m.entries.resize(2);  // "." and "..", which the walk fills in
    for (std::size_t i : order) {
        if (all[i].st.kind == host_stat::dir) children.push_back(make_node(nd.root, nd.hosts, nd.dir, all[i]));
        m.entries.push_back(make_entry(dos[i], all[i]));
    }
    if (zone_now() != m.zone) m.zone = 0;  // a new zone came meanwhile: the walk reads it again
    return true;
}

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

class reader {
public:
    reader() {
        watch_forks();
        start_pool();  // before these threads, which may split their work, and so ended after them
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
    }
    // Never run in a forked child (the_reader).
    ~reader() {
        {
            std::lock_guard<line_lock> lk(m_);
            stop_ = true;
            wake_.notify_all();
        }
        for (auto& t : threads_) t.join();
    }
    reader(const reader&) = delete;
    reader& operator=(const reader&) = delete;

    bool idle() const { return threads_.empty(); }

    void queue_front(const dir_ref& root, const std::vector<std::string>& hosts, const dir_ref& dir,
                     const std::vector<scanned>& all, const std::vector<std::size_t>& order) {
        line_t fresh;
        for (std::size_t i : order)
            if (all[i].st.kind == host_stat::dir) fresh.push_back(make_node(root, hosts, dir, all[i]));
        std::lock_guard<line_lock> lk(m_);
        put(line_.begin(), fresh);
        changed();
    }

    bool take(const dir_ref& dir, made_ahead& out) {
        line_t gone;  // freed once the lock is given back
        {
            std::unique_lock<line_lock> lk(m_);
            auto it = std::find_if(line_.begin(), line_.end(), [&](const node_ptr& nd) {
                return nd->hosts.back() == dir.host && nd->parent == dir.parent.id;
            });
            const bool found = it != line_.end();
            // While a thread reads the one asked for, the walk reads what waits beyond
            // it; then it waits a little: the thread runs on a CPU of its own (cpus.h),
            // so it is done sooner than the walk could read it again. After that the
            // walk reads it itself, as the thread may be far from running on a busy
            // host. Only the walk's thread drops nodes, so it stays.
            if (found) {
                for (;;) {
                    if ((*it)->state.load() != node::reading) break;
                    const auto w = next_waiting(std::next(it));
                    if (w == line_.end()) break;
                    read_node(lk, w, walk_chain_);
                }
            }
            if (found && (*it)->state.load() == node::reading) {
                ++walk_waits_;
                done_.wait_for(lk, read_wait, [&] { return (*it)->state.load() != node::reading; });
                --walk_waits_;
            }
            // The walk passed over all before it, or went another way.
            drop(line_.begin(), found ? std::next(it) : it, gone);
            changed();
            if (!found) return false;
        }
        node& nd = *gone.back();
        if (nd.state.load() != node::read) return false;
        const dir_ref& made = nd.dir;
        if (!(made.st.id == dir.st.id) || made.st.ctime_ns != dir.st.ctime_ns || made.chain != dir.chain ||
            std::chrono::steady_clock::now() - nd.read_at > ahead_max_age)
            return false;
        out = std::move(nd.made);
        handed_.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    std::uint64_t handed() const { return handed_.load(std::memory_order_relaxed); }

    bool entered(const file_id& parent, const std::string& host, std::int64_t parent_ctime,
                 const std::vector<file_id>& chain, dir_ref& out) {
        std::lock_guard<line_lock> lk(m_);
        for (const node_ptr& nd : line_) {
            if (nd->parent != parent || nd->hosts.back() != host) continue;
            const std::vector<file_id>& went = nd->dir.chain;
            if (nd->state.load() != node::read || nd->entered_after <= parent_ctime ||
                went.size() != chain.size() + 1 || !std::equal(chain.begin(), chain.end(), went.begin()))
                return false;
            out = nd->dir;
            return true;
        }
        return false;
    }

    // Holds the line, with no read under way, until release.
    void hold() {
        std::unique_lock<line_lock> lk(m_);
        idle_.wait(lk, [&] { return busy_ == 0; });
        lk.release();
    }
    void release() { m_.unlock(); }

    // Waits, up to a deadline, until nothing within reach waits to be read or is being read.
    void settle(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock<line_lock> lk(m_);
        ++watchers_;
        settle_.wait_until(lk, deadline, [&] { return settled(); });
        --watchers_;
    }

    void forget() {
        line_t gone;  // freed once the lock is given back
        std::unique_lock<line_lock> lk(m_);
        ++era_;
        drop(line_.begin(), line_.end(), gone);
        idle_.wait(lk, [&] { return busy_ == 0; });
        // No read under way: the descriptors the threads kept go too.
        for (entered_chain& c : chains_) c = entered_chain{};
        walk_chain_ = entered_chain{};
    }

private:
    // Under the lock.
    bool settled() const {
        std::size_t k = 0;
        for (auto it = line_.begin(); it != line_.end() && k < reach_; ++it, ++k) {
            const node::state_t st = (*it)->state.load();
            if (st == node::waiting || st == node::reading) return false;
        }
        return busy_ == 0;
    }

    // Moves the nodes of fresh in before `before`.
    void put(line_t::iterator before, line_t& fresh) {
        for (auto it = fresh.begin(); it != fresh.end(); ++it) {
            (*it)->where = it;
            (*it)->in_line = true;
        }
        line_.splice(before, fresh);
    }
    void drop(line_t::iterator from, line_t::iterator to, line_t& gone) {
        for (auto it = from; it != to; ++it) (*it)->in_line = false;
        gone.splice(gone.end(), line_, from, to);
    }
    // The line changed: a sleeping thread is woken when there is something for it to
    // take, and whoever waits for the line to settle looks again.
    void changed() {
        if (watchers_ > 0) settle_.notify_all();
        if (walk_waits_ > 0) done_.notify_all();
        if (sleepers_ > 0 && worth_waking()) wake_.notify_one();
    }

    // Whether a sleeping thread is worth waking: enough waits within reach to pay for
    // the wake-up, or all within reach waits.
    bool worth_waking() {
        std::size_t k = 0, w = 0;
        for (auto it = line_.begin(); it != line_.end() && k < reach_; ++it, ++k)
            if ((*it)->state.load(std::memory_order_relaxed) == node::waiting) ++w;
        return w > 0 && w >= std::min(wake_batch, k);
    }

    // The first waiting node within reach, from `from` on, or the end.
    line_t::iterator next_waiting() { return next_waiting(line_.begin()); }
    line_t::iterator next_waiting(line_t::iterator from) {
        std::size_t k = 0;
        for (auto it = line_.begin(); it != from && k < reach_; ++it) ++k;
        for (auto it = from; it != line_.end() && k < reach_; ++it, ++k)
            if ((*it)->state.load(std::memory_order_relaxed) == node::waiting) return it;
        return line_.end();
    }

    // Reads the waiting node at it, the lock held on entry and on return.
    void read_node(std::unique_lock<line_lock>& lk, line_t::iterator it, entered_chain& chain) {
        const node_ptr nd = *it;
        nd->state.store(node::reading);
        const std::uint64_t era = era_;
        ++busy_;
        // One woken thread wakes the next while enough waits, so a change of the
        // line wakes at most one.
        if (sleepers_ > 0 && worth_waking()) wake_.notify_one();
        lk.unlock();
        bool ok = false;
        line_t fresh;
        try {
            ok = read_one(*nd, chain, fresh);
        } catch (...) {
            ok = false;  // out of memory: the walk reads it itself
        }
        lk.lock();
        if (--busy_ == 0) idle_.notify_all();
        if (ok && era == era_ && nd->in_line) put(std::next(nd->where), fresh);
        nd->state.store(ok ? node::read : node::failed);
        changed();
        if (!fresh.empty()) {  // not wanted after all: freed without the lock
            lk.unlock();
            fresh.clear();
            lk.lock();
        }
    }

    void work(entered_chain& chain) {
        std::unique_lock<line_lock> lk(m_);
        for (;;) {
            if (stop_) return;
            const auto it = next_waiting();
            if (it == line_.end()) {
                // Nothing in reach: asleep until the line brings something (changed).
                ++sleepers_;
                wake_.wait(lk);
                --sleepers_;
                continue;
            }
            read_node(lk, it, chain);
        }
    }

    std::vector<std::thread> threads_;
    std::vector<entered_chain> chains_;  // each thread's own; all dropped by forget
    entered_chain walk_chain_;
    std::size_t reach_ = 0;
    line_lock m_;
    std::condition_variable_any wake_;    // a sleeping thread: something came into reach
    std::condition_variable_any settle_;  // a waiter of settle: the line changed
    std::condition_variable_any idle_;    // busy_ fell to 0
    line_t line_;
    int sleepers_ = 0;  // threads asleep on wake_
    int watchers_ = 0;  // waiters on settle_
    std::condition_variable_any done_;    // the walk, waiting for a read under way
    int walk_waits_ = 0;
    std::atomic<std::uint64_t> handed_{0};
    std::uint64_t era_ = 0;
    int busy_ = 0;
    bool stop_ = false;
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
reader* held = nullptr;  // by a fork under way
}  // namespace

void hold_reading() {
    held = the_reader(false);
    if (held) held->hold();
}

void let_reading_go() {
    if (held) held->release();
    held = nullptr;
}

std::uint64_t ahead_handed() {
    reader* r = the_reader(false);
    return r ? r->handed() : 0;
}

void read_ahead(const dir_ref& dir, const std::vector<scanned>& all, const std::vector<std::size_t>& order) {
    if (forked() || !root().mounts) return;  // no mounts watched: nothing may be kept
    reader* r = the_reader(true);
    if (r->idle()) return;
    dir_ref top;
    std::vector<std::string> hosts;
    if (!resolved_path(dir, top, hosts)) return;
    r->queue_front(top, hosts, dir, all, order);
}

bool take_ahead(const dir_ref& dir, made_ahead& out) {
    if (forked() || dir.is_root) return false;
    reader* r = the_reader(false);
    return r && r->take(dir, out);
}

bool entered_ahead(const file_id& parent, const std::string& host, std::int64_t parent_ctime,
                   const std::vector<file_id>& chain, dir_ref& out) {
    if (forked()) return false;
    reader* r = the_reader(false);
    return r && r->entered(parent, host, parent_ctime, chain, out);
}

bool forked_child() {
    watch_forks();
    return forked();
}

void forget_ahead() {
    if (forked()) return;
    if (reader* r = the_reader(false)) r->forget();
}

}  // namespace pc::drive::detail
