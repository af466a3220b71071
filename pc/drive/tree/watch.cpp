// Watches on kept directories (inotify) and the one poll a call makes for news of the
// host: the table of mounts and the watches together.
//
// Only file systems whose every change passes through this kernel are watched (local
// disks, memory): on a network or stacked file system a change made elsewhere would
// go unreported, and the caller looks at each directory instead.
#include "pc/drive/tree/watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "pc/drive/threads/fork.h"
#include "pc/drive/tree/host.h"

namespace pc::drive::detail {

namespace {

constexpr std::uint32_t changes = IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

unique_fd& queue() {
    static unique_fd q;
    return q;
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

}  // namespace

void start_watches(int root_fd) {
    queue().reset();
    struct statfs fs;
    if (::fstatfs(root_fd, &fs) != 0 || !reported_here(static_cast<long>(fs.f_type))) return;
    queue().reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
}

void stop_watches() {
    retired().clear();
    if (forked()) (void)queue().release();  // the parent's still: not closed here
    queue().reset();
}

int watch_dir(int fd) {
    const int q = usable_queue();
    if (q < 0) return -1;
    char at[40];
    std::snprintf(at, sizeof at, "/proc/self/fd/%d", fd);
    const int wd = ::inotify_add_watch(q, at, changes);
    if (wd < 0) return -1;
    std::vector<int>& r = retired();
    r.erase(std::remove(r.begin(), r.end(), wd), r.end());
    return wd;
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

void read_news(host_news& out) {
    out.mounts_moved = false;
    out.all_dirs = false;
    out.dirs.clear();
    const int q = usable_queue();
    pollfd p[2] = {{root().mounts.get(), POLLPRI, 0}, {q, POLLIN, 0}};
    // The kernel marks the table of mounts changed (POLLERR|POLLPRI) once per change,
    // to each reader; a negative descriptor is left out of the poll.
    if (::poll(p, 2, 0) < 0) {
        out.mounts_moved = out.all_dirs = true;
        return;
    }
    out.mounts_moved = !root().mounts || p[0].revents != 0;
    if (q < 0 || p[1].revents == 0) return;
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

}  // namespace pc::drive::detail
