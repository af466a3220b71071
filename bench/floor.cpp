// floor [--modes M,M...] TREE [THREADS...]: the bare system calls a drive's first
// listing cannot do without, as fast as plain threads make them. Every directory is
// opened and read with getdents64; then, by mode:
//   dents  nothing more (what a plain name listing costs);
//   stat   a statx of every entry;
//   get    and getxattrat("user.DOSATTRIB") of every regular file, 64-byte buffer;
//   get0   and instead a size-0 getxattrat (the length only) first, the value read
//          only where there is one;
//   list0  and instead a size-0 listxattrat first, user.DOSATTRIB read only where the
//          file has any extended attribute;
//   list   and instead a listxattrat of the names first (256 bytes), user.DOSATTRIB
//          read only where it is among them or they do not fit.
// Kernels without the *at calls open the file and use the f* calls. Directories are
// shared out through one queue; a thread that finds a subdirectory queues it.
//
// For each mode, each thread count given (default: the CPUs this process may run on,
// and the powers of two from a quarter of them up) is walked three times; one line a
// mode, "floor MODE SECONDS threads N files F xattr_calls C", gives its best. The
// last line, "floor SECONDS threads N files F", is the best of the modes that read the
// stored attributes (get, get0, list0, list): the least a drive that must show them could
// take. Nothing is kept of what is read.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif
#ifndef SYS_listxattrat
#define SYS_listxattrat 465
#endif
struct xattr_args {
    std::uint64_t value;
    std::uint32_t size;
    std::uint32_t flags;
};
constexpr const char* attr_name = "user.DOSATTRIB";
std::atomic<bool> have_at{true};

enum class mode { dents, stat, get, get0, list0, list };
struct mode_name {
    mode m;
    const char* name;
    bool answers;  // reads the stored attributes
};
constexpr mode_name modes[] = {{mode::dents, "dents", false}, {mode::stat, "stat", false},
                               {mode::get, "get", true},      {mode::get0, "get0", true},
                               {mode::list0, "list0", true},  {mode::list, "list", true}};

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

struct counts {
    std::size_t files = 0, xattr_calls = 0;
};

long fallback(int dir_fd, const char* name, bool list, char* buf, std::size_t n) {
    int fd = openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    long r = list ? flistxattr(fd, buf, n) : fgetxattr(fd, attr_name, buf, n);
    ::close(fd);
    return r;
}

long get_attr(int dir_fd, const char* name, char* buf, std::size_t n) {
    if (have_at.load(std::memory_order_relaxed)) {
        xattr_args a{reinterpret_cast<std::uintptr_t>(buf), static_cast<std::uint32_t>(n), 0};
        long r = syscall(SYS_getxattrat, dir_fd, name, AT_SYMLINK_NOFOLLOW, attr_name, &a, sizeof a);
        if (r >= 0 || errno != ENOSYS) return r;
        have_at.store(false);
    }
    return fallback(dir_fd, name, false, buf, n);
}

long list_attrs(int dir_fd, const char* name, char* buf, std::size_t n) {
    if (have_at.load(std::memory_order_relaxed)) {
        long r = syscall(SYS_listxattrat, dir_fd, name, AT_SYMLINK_NOFOLLOW, buf, n);
        if (r >= 0 || errno != ENOSYS) return r;
        have_at.store(false);
    }
    return fallback(dir_fd, name, true, buf, n);
}

bool names_it(const char* list, long n) {
    for (long at = 0; at < n; at += static_cast<long>(std::strlen(list + at)) + 1)
        if (std::strcmp(list + at, attr_name) == 0) return true;
    return false;
}

// The stored attributes of one file, as mode m reads them.
void read_attr(mode m, int dir_fd, const char* name, counts& c) {
    char buf[64];
    ++c.xattr_calls;
    if (m == mode::get) {
        (void)get_attr(dir_fd, name, buf, sizeof buf);
        return;
    }
    if (m == mode::list) {
        char names[256];
        long got = list_attrs(dir_fd, name, names, sizeof names);
        if (got == 0 || (got > 0 && !names_it(names, got)) || (got < 0 && errno != ERANGE)) return;
    } else {
        long probe = m == mode::get0 ? get_attr(dir_fd, name, nullptr, 0) : list_attrs(dir_fd, name, nullptr, 0);
        if (probe <= 0) return;
    }
    ++c.xattr_calls;
    (void)get_attr(dir_fd, name, buf, sizeof buf);
}

// One directory: its entries, and what mode m asks of them; subdirectories queued.
counts list(queue& q, const std::string& dir, mode m) {
    counts c;
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return c;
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
            bool is_dir = d->type == DT_DIR, is_file = d->type == DT_REG;
            if (m != mode::dents) {
                struct statx sx;
                if (statx(fd, d->name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_SYNC_AS_STAT,
                          STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
                    continue;
                is_dir = S_ISDIR(sx.stx_mode);
                is_file = S_ISREG(sx.stx_mode);
            }
            if (is_dir) {
                found_dirs.push_back(dir + "/" + d->name);
            } else if (is_file) {
                if (m != mode::dents && m != mode::stat) read_attr(m, fd, d->name, c);
                ++c.files;
            }
        }
    }
    ::close(fd);
    if (!found_dirs.empty()) {
        std::lock_guard<std::mutex> l(q.m);
        for (std::string& d : found_dirs) q.dirs.push_back(std::move(d));
        q.cv.notify_all();
    }
    return c;
}

counts walk(const std::string& root, int threads, mode m) {
    queue q;
    q.dirs.push_back(root);
    std::atomic<std::size_t> files{0}, calls{0};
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
            counts c = list(q, d, m);
            files += c.files;
            calls += c.xattr_calls;
            l.lock();
            --q.busy;
            if (q.busy == 0 && q.dirs.empty()) q.cv.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    return {files.load(), calls.load()};
}

struct best {
    double secs = 1e300;
    int threads = 1;
    counts c;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<mode_name> chosen(std::begin(modes), std::end(modes));
    int a = 1;
    if (argc > 2 && std::strcmp(argv[1], "--modes") == 0) {
        chosen.clear();
        std::stringstream list(argv[2]);
        for (std::string part; std::getline(list, part, ',');) {
            auto it = std::find_if(std::begin(modes), std::end(modes),
                                   [&](const mode_name& n) { return part == n.name; });
            if (it == std::end(modes)) {
                std::fprintf(stderr, "floor: no mode %s\n", part.c_str());
                return 2;
            }
            chosen.push_back(*it);
        }
        a = 3;
    }
    if (argc <= a) {
        std::fprintf(stderr, "usage: floor [--modes dents,stat,get,get0,list0,list] TREE [THREADS...]\n");
        return 2;
    }
    const std::string root = argv[a];
    std::vector<int> threads;
    for (int i = a + 1; i < argc; ++i) threads.push_back(std::max(1, std::atoi(argv[i])));
    if (threads.empty()) {
        cpu_set_t set;
        int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
        for (int t = 1; t < cpus; t *= 2)
            if (t * 4 >= cpus) threads.push_back(t);
        threads.push_back(cpus);
    }
    best answer;
    bool any_answer = false;
    for (const mode_name& mn : chosen) {
        best b;
        for (int t : threads)
            for (int round = 0; round < 3; ++round) {
                const auto t0 = std::chrono::steady_clock::now();
                counts c = walk(root, t, mn.m);
                const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                if (s < b.secs) b = {s, t, c};
            }
        std::printf("floor %s %.6f threads %d files %zu xattr_calls %zu\n", mn.name, b.secs, b.threads,
                    b.c.files, b.c.xattr_calls);
        if (mn.answers && b.secs < answer.secs) answer = b;
        any_answer |= mn.answers;
    }
    if (any_answer)
        std::printf("floor %.6f threads %d files %zu\n", answer.secs, answer.threads, answer.c.files);
    return 0;
}
