// Watches on kept directories (inotify) and the one question a call asks for news of
// the host: the table of mounts and the watches together. Whatever changed before the
// call is in its answer: the table and the queue are marked in the call that changes
// them. Asked first of the ring (news_ring.h), which answers "nothing" from memory;
// where there is none (a kernel without it, a sandbox, a call on another thread than
// the mount's), of one epoll set without waiting. A forked child, which shares the
// ring, the set and the queue with its parent, polls the table alone.
//
// Only file systems whose every change passes through this kernel are watched (local
// disks, memory): on a network or stacked file system a change made elsewhere would
// go unreported, and the caller looks at each directory instead.
#include "pc/drive/tree/watch.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "pc/drive/threads/fork.h"
#include "pc/drive/tree/ahead.h"
#include "pc/drive/tree/host.h"
#include "pc/drive/tree/news_ring.h"

namespace pc::drive::detail {

namespace {

constexpr std::uint32_t changes = IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

unique_fd& queue() {
    static unique_fd q;
    return q;
}

// The epoll set of the table of mounts (tag 0) and the queue (tag 1), made at mount
// when there is no ring, or when the ring gives way.
unique_fd& news_set() {
    static unique_fd e;
    return e;
}
constexpr std::uint32_t mounts_tag = 0, queue_tag = 1;

bool add_to_set(int set, int fd, std::uint32_t events, std::uint32_t tag) {
    epoll_event ev{};
    ev.events = events;
    ev.data.u32 = tag;
    return ::epoll_ctl(set, EPOLL_CTL_ADD, fd, &ev) == 0;
}

// Makes the set once the table and the queue are open: none (and a poll instead)
// when the table is not open or the set cannot be made. Adding the table reads its
// mark of a change, which only a change since it was opened moments ago would have
// (mount asks what the mounts decide only after this), or one that came while the ring
// gave way (that call reports all).
void make_news_set(int mounts, int q) {
    news_set().reset();
    if (mounts < 0) return;
    unique_fd e(::epoll_create1(EPOLL_CLOEXEC));
    if (!e || !add_to_set(e.get(), mounts, EPOLLPRI, mounts_tag) ||
        (q >= 0 && !add_to_set(e.get(), q, EPOLLIN, queue_tag)))
        return;
    news_set() = std::move(e);
}

// Watches let go but not yet removed: each removal queues a report of its own, so
// they are removed a batch at a time, read back in one go. A directory watched again
// meanwhile gets the same watch back (one a directory) and leaves the batch.
constexpr std::size_t batch = 64;
std::vector<int>& retired() {
    static std::vector<int> r;
    return r;
}

bool reported_here(long type) {
    switch (type) {
    case 0xEF53:       // ext2, ext3, ext4
    case 0x01021994:   // tmpfs
    case 0x858458F6:   // ramfs
    case 0x9123683E:   // btrfs
    case 0x58465342:   // xfs
    case 0xF2F52010:   // f2fs
        return true;
    default:
        return false;
    }
}

// The queue, unless this is a child forked from the process that made it: the two
// share it, and what one read the other would miss.
int usable_queue() { return forked() ? -1 : queue().get(); }

// News read so far (published for the readers, which read it before they start a
// watch: ahead.h), and for each watch the count that it last reported in, up to a
// bound on the watch number past which every watch counts as reported; lost is the
// last count in which reports were lost. The walk's alone.
std::uint64_t news_read = 0;
constexpr std::size_t reports_most = std::size_t{1} << 22;
std::vector<std::uint64_t>& reported_in() {
    static std::vector<std::uint64_t> r;
    return r;
}
std::uint64_t lost = 0;

// Whether the news come from the ring (made at mount, until it gives way). The walk's.
bool by_ring = false;

int add_watch(int q, int fd) {
    char at[40];
    std::snprintf(at, sizeof at, "/proc/self/fd/%d", fd);
    return ::inotify_add_watch(q, at, changes);
}

}  // namespace

void start_watches(int root_fd) {
    close_news_ring();
    queue().reset();
    reported_in().clear();  // a new queue numbers its watches afresh
    struct statfs fs;
    if (::fstatfs(root_fd, &fs) == 0 && reported_here(static_cast<long>(fs.f_type)))
        queue().reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    by_ring = open_news_ring(root().mounts.get(), queue().get());
    if (!by_ring) make_news_set(root().mounts.get(), queue().get());
}

void stop_watches() {
    retired().clear();
    close_news_ring();  // first: its polls hold the table and the queue
    by_ring = false;
    if (forked()) {  // the parent's still: not closed here
        (void)news_set().release();
        (void)queue().release();
    }
    news_set().reset();
    queue().reset();
}

int watch_dir(int fd) {
    const int q = usable_queue();
    if (q < 0) return -1;
    const int wd = add_watch(q, fd);
    if (wd < 0) return -1;
    std::vector<int>& r = retired();
    r.erase(std::remove(r.begin(), r.end(), wd), r.end());
    return wd;
}

// Threads: any; the queue is set only by mount and unmount, while no reader reads.
int watch_ahead(int fd, std::uint64_t& news_before) {
    const int q = usable_queue();
    if (q < 0) return -1;
    news_before = news_read_so_far();
    const int wd = add_watch(q, fd);
    return wd < 0 ? -1 : wd;
}

// Threads: any. Should the walk have the same watch (one a directory), its removal is
// reported to it as a change.
void unwatch_ahead(int wd) {
    const int q = usable_queue();
    if (q >= 0 && wd >= 0) ::inotify_rm_watch(q, wd);
}

bool take_watch(int wd, std::uint64_t news_before) {
    std::vector<int>& r = retired();
    r.erase(std::remove(r.begin(), r.end(), wd), r.end());
    const std::vector<std::uint64_t>& in = reported_in();
    if (lost > news_before || static_cast<std::size_t>(wd) >= reports_most) return false;
    return static_cast<std::size_t>(wd) >= in.size() || in[static_cast<std::size_t>(wd)] <= news_before;
}

void unwatch(int wd) {
    const int q = usable_queue();
    if (q < 0 || wd < 0) return;
    std::vector<int>& r = retired();
    r.push_back(wd);
    if (r.size() < batch) return;
    for (int w : r) ::inotify_rm_watch(q, w);
    r.clear();
}

namespace {

// Whether the table of mounts and the queue have news: false when the kernel could not
// be asked.
bool ask(bool& mounts, bool& reports) {
    mounts = reports = false;
    const int set = forked() ? -1 : news_set().get();
    if (set >= 0) {
        epoll_event ev[2];
        const int n = ::epoll_wait(set, ev, 2, 0);
        if (n < 0) return false;
        for (int i = 0; i < n; ++i) (ev[i].data.u32 == mounts_tag ? mounts : reports) = true;
        return true;
    }
    // The kernel marks the table of mounts changed (POLLERR|POLLPRI) once per change,
    // to each reader; a negative descriptor is left out of the poll.
    pollfd p[2] = {{root().mounts.get(), POLLPRI, 0}, {usable_queue(), POLLIN, 0}};
    if (::poll(p, 2, 0) < 0) return false;
    mounts = p[0].revents != 0;
    reports = p[1].revents != 0;
    return true;
}

}  // namespace

namespace {

// Reads the reports waiting in the queue into out.
void read_reports(int q, host_news& out) {
    alignas(inotify_event) char buf[4096];
    for (;;) {
        const ssize_t got = ::read(q, buf, sizeof buf);
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN) out.all_dirs = true;
            return;
        }
        if (got == 0) return;
        for (ssize_t at = 0; at < got;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            if (ev->mask & IN_Q_OVERFLOW) out.all_dirs = true;
            if (ev->wd >= 0) out.dirs.push_back(ev->wd);
        }
    }
}

// Counts one news read, noting it for every watch that reported in it.
void count_news(const host_news& news) {
    const std::uint64_t now = news_read + 1;
    std::vector<std::uint64_t>& in = reported_in();
    for (int wd : news.dirs) {
        const auto w = static_cast<std::size_t>(wd);
        if (w >= reports_most) continue;
        if (w >= in.size()) in.resize(std::max(w + 1, 2 * in.size()), 0);
        in[w] = now;
    }
    if (news.all_dirs) lost = now;
    news_read = now;
    publish_news_read(now);
}

}  // namespace

namespace {

// The ring gave way, or cannot be asked on this thread: the set takes over, and this
// call reports all, as what changed since the ring last answered is not known.
void leave_ring(host_news& out) {
    close_news_ring();
    by_ring = false;
    make_news_set(root().mounts.get(), queue().get());
    out.mounts_moved = out.all_dirs = true;
}

// The ring's answer, when it may have news: what it reported read, then its polls
// armed again.
void read_news_by_ring(host_news& out) {
    bool mounts = false, reports = false;
    if (!take_news_ring(mounts, reports)) return leave_ring(out);
    out.mounts_moved = mounts;
    if (reports && queue()) read_reports(queue().get(), out);
    if (!rearm_news_ring()) leave_ring(out);
}

}  // namespace

void read_news(host_news& out) {
    out.mounts_moved = false;
    out.all_dirs = false;
    out.dirs.clear();
    if (by_ring && !forked()) {
        if (!news_ring_here()) {
            leave_ring(out);
        } else {
            if (!news_ring_stirred()) return;  // most calls: nothing asked of the kernel
            read_news_by_ring(out);
        }
    } else {
        bool mounts = false, reports = false;
        if (!ask(mounts, reports)) {
            out.mounts_moved = out.all_dirs = true;
        } else {
            out.mounts_moved = !root().mounts || mounts;
            const int q = usable_queue();
            if (q >= 0 && reports) read_reports(q, out);
        }
    }
    if (out.all_dirs || !out.dirs.empty()) count_news(out);
}

}  // namespace pc::drive::detail
