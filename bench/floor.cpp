// floor TREE [THREADS...]: the bare system calls a drive's first listing cannot do
// without, as fast as plain threads make them: every directory opened and read with
// getdents64, every entry given a statx, every file asked for user.DOSATTRIB
// (getxattrat where the kernel has it, else open, fgetxattr and close). Directories are
// shared out through one queue; a thread that finds a subdirectory queues it.
//
// For each thread count given (default 1, 2, 4, ... up to the CPUs this process may run
// on), the best of three walks; then one line "floor SECONDS threads N files F" for the
// best count, which is what bench/scale.sh reads. Nothing is kept of what is read.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif
struct xattr_args {
    std::uint64_t value;
    std::uint32_t size;
    std::uint32_t flags;
};
std::atomic<bool> have_xattrat{true};

struct queue {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::string> dirs;
    int busy = 0;  // threads holding a directory
};

struct dirent64_raw {
    std::uint64_t ino;
    std::int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[];
};

void get_attr(int dir_fd, const char* name) {
    char buf[64];
    if (have_xattrat.load(std::memory_order_relaxed)) {
        xattr_args a{reinterpret_cast<std::uintptr_t>(buf), sizeof buf, 0};
        long r = syscall(SYS_getxattrat, dir_fd, name, AT_SYMLINK_NOFOLLOW, "user.DOSATTRIB", &a,
                         sizeof a);
        if (r >= 0 || errno != ENOSYS) return;
        have_xattrat.store(false);
    }
    int fd = openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    (void)fgetxattr(fd, "user.DOSATTRIB", buf, sizeof buf);
    ::close(fd);
}

// One directory: its entries, their statx, the files' attribute; subdirectories
// queued. Returns the files seen.
std::size_t list(queue& q, const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t files = 0;
    alignas(8) char buf[64 * 1024];
    std::vector<std::string> found_dirs;
    for (;;) {
        long got = syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (got <= 0) break;
        for (long at = 0; at < got;) {
            auto* d = reinterpret_cast<dirent64_raw*>(buf + at);
            at += d->reclen;
            if (d->name[0] == '.' && (d->name[1] == 0 || (d->name[1] == '.' && d->name[2] == 0)))
                continue;
            struct statx sx;
            if (statx(fd, d->name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_SYNC_AS_STAT,
                      STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
                continue;
            if (S_ISDIR(sx.stx_mode)) {
                found_dirs.push_back(dir + "/" + d->name);
            } else if (S_ISREG(sx.stx_mode)) {
                get_attr(fd, d->name);
                ++files;
            }
        }
    }
    ::close(fd);
    if (!found_dirs.empty()) {
        std::lock_guard<std::mutex> l(q.m);
        for (std::string& d : found_dirs) q.dirs.push_back(std::move(d));
        q.cv.notify_all();
    }
    return files;
}

std::size_t walk(const std::string& root, int threads) {
    queue q;
    q.dirs.push_back(root);
    std::atomic<std::size_t> files{0};
    auto work = [&] {
        std::unique_lock<std::mutex> l(q.m);
        for (;;) {
            q.cv.wait(l, [&] { return !q.dirs.empty() || q.busy == 0; });
            if (q.dirs.empty()) {
                q.cv.notify_all();
                return;
            }
            std::string d = std::move(q.dirs.front());
            q.dirs.pop_front();
            ++q.busy;
            l.unlock();
            files += list(q, d);
            l.lock();
            --q.busy;
            if (q.busy == 0 && q.dirs.empty()) q.cv.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: floor TREE [THREADS...]\n");
        return 2;
    }
    const std::string root = argv[1];
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i) counts.push_back(std::max(1, std::atoi(argv[i])));
    if (counts.empty()) {
        cpu_set_t set;
        int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
        for (int t = 1; t < cpus; t *= 2) counts.push_back(t);
        counts.push_back(cpus);
    }
    double best = 1e300;
    int best_threads = 1;
    std::size_t files = 0;
    for (int t : counts) {
        for (int round = 0; round < 3; ++round) {
            const auto t0 = std::chrono::steady_clock::now();
            files = walk(root, t);
            const double s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (s < best) {
                best = s;
                best_threads = t;
            }
        }
    }
    std::printf("floor %.6f threads %d files %zu\n", best, best_threads, files);
    return 0;
}
