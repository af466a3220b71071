// Host calls: statx into host_stat, the root, whether an entry is on the drive, the
// component-wise directory open, and the one translation of errno into DOS codes.
#include "pc/drive/tree/host.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "pc/drive/types.h"

namespace pc::drive::detail {

// Threads: any, on descriptors of its own (so is reset).
unique_fd& unique_fd::operator=(unique_fd&& o) noexcept {
    // The descriptor held before is closed here, so a walk like below_root's frees each level as
    // it climbs.
    if (this != &o) reset(o.release());
    return *this;
}

// A negative number means nothing is held. Passing the descriptor already held would close it and
// keep its dead number.
void unique_fd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

namespace {

constexpr unsigned stat_mask =
    STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_INO | STATX_MNT_ID;

// Threads: any.
void from_statx(const struct statx& sx, host_stat& out) {
    out.kind = S_ISREG(sx.stx_mode) ? host_stat::file
               : S_ISDIR(sx.stx_mode) ? host_stat::dir
                                      : host_stat::other;
    out.mode = sx.stx_mode;
    out.size = sx.stx_size;
    out.mtime = sx.stx_mtime.tv_sec;
    out.ctime_ns = sx.stx_ctime.tv_sec * 1000000000ll + sx.stx_ctime.tv_nsec;
    out.nlink = (sx.stx_mask & STATX_NLINK) ? sx.stx_nlink : 0;
    // Major above minor: a device id is only ever compared with others made here.
    out.id.dev = std::uint64_t{sx.stx_dev_major} << 32 | sx.stx_dev_minor;
    out.id.ino = sx.stx_ino;
    out.mount_root = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
                     (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    out.has_mnt_id = (sx.stx_mask & STATX_MNT_ID) != 0;
    out.mnt_id = sx.stx_mnt_id;
}

}  // namespace

// Threads: any; as every host call here, it touches only its arguments and root().
int stat_at(int dir_fd, const char* name, host_stat& out) {
    struct statx sx;
    if (statx(dir_fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_SYNC_AS_STAT,
              stat_mask, &sx) != 0)
        return -1;
    from_statx(sx, out);
    return 0;
}

// Threads: any.
int stat_fd(int fd, host_stat& out) {
    struct statx sx;
    if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, stat_mask, &sx) != 0)
        return -1;
    from_statx(sx, out);
    return 0;
}

// Threads: any, to read (ahead.h says when it may change).
// Constant-initialized, so there before any code runs (and gone after every thread of
// the drive): each entry looked at asks for it, and a function's static would be asked
// whether it was made yet on every call.
namespace {
constinit root_state the_root;
}  // namespace

root_state& root() { return the_root; }

void watch_mounts() {
    root().mounts.reset(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
}

// Threads: any.
bool on_drive(const host_stat& st) {
    const host_stat& r = root().st;
    if (st.kind == host_stat::other || st.mount_root || st.id.dev != r.id.dev) return false;
    return !(st.has_mnt_id && r.has_mnt_id && st.mnt_id != r.mnt_id);
}

// Threads: any.
std::int64_t clock_ns() {
    timespec ts;
    ::clock_gettime(CLOCK_REALTIME_COARSE, &ts);
    return ts.tv_sec * 1000000000ll + ts.tv_nsec;
}

// Directories are left out because their link count says nothing about other names.
bool shared_file(const host_stat& st) { return st.kind == host_stat::file && st.nlink != 1; }

namespace {

// Threads: any.
bool one_component(const std::string& host_name) {
    return !host_name.empty() && host_name != "." && host_name != ".." &&
           host_name.find('/') == std::string::npos;
}

// openat2 kept below dir_fd, on its file system, off links: the descriptor, -1 with
// errno, or -2 when the kernel has no openat2.
// Threads: any.
long open_below(int dir_fd, const char* rel, bool to_list = false) {
    open_how how{};
    how.flags = (to_list ? O_RDONLY : O_PATH) | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;
    // RESOLVE_NO_SYMLINKS covers every component of rel, where O_NOFOLLOW covers only the last.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS;
    // Asked once for the run (the language makes the first call the only one that asks,
    // whichever thread makes it): an older kernel has no openat2.
    static const bool have_openat2 = syscall(SYS_openat2, AT_FDCWD, "", &how, sizeof how) >= 0 || errno != ENOSYS;
    if (!have_openat2) return -2;
    // EAGAIN means a rename or mount elsewhere disturbed the resolution, so it is worth repeating;
    // after four tries the caller gets -1 with errno still EAGAIN.
    for (int attempt = 0; attempt < 4; ++attempt) {
        long fd = syscall(SYS_openat2, dir_fd, rel, &how, sizeof how);
        if (fd >= 0) return fd;
        if (errno != EAGAIN) return -1;
    }
    return -1;
}

}  // namespace

// Threads: any.
int open_dir_at(int dir_fd, const std::string& host_name, bool* listable) {
    if (!one_component(host_name)) {
        errno = ENOENT;
        return -1;
    }
    for (const bool to_list : {listable != nullptr, false}) {
        if (listable) *listable = to_list;
        long fd = open_below(dir_fd, host_name.c_str(), to_list);
        // O_NOFOLLOW on one component does the same.
        if (fd == -2)
            fd = ::openat(dir_fd, host_name.c_str(),
                          (to_list ? O_RDONLY : O_PATH) | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
        // A directory that may be entered but not read is entered all the same.
        if (fd >= 0 || !to_list || errno != EACCES) return static_cast<int>(fd);
    }
    return -1;
}

// Threads: readers.
int open_dir_below(int dir_fd, const std::vector<std::string>& hosts, bool to_list) {
    std::string rel;
    for (const std::string& h : hosts) {
        if (!one_component(h)) {
            errno = ENOENT;
            return -1;
        }
        if (!rel.empty()) rel.push_back('/');
        rel += h;
    }
    return open_path_below(dir_fd, rel, to_list);
}

// Threads: readers.
int open_path_below(int dir_fd, const std::string& rel, bool to_list) {
    for (std::size_t at = 0; !rel.empty();) {
        const std::size_t slash = std::min(rel.find('/', at), rel.size());
        const std::string_view part = std::string_view(rel).substr(at, slash - at);
        if (part.empty() || part == "." || part == "..") {
            errno = ENOENT;
            return -1;
        }
        if (slash == rel.size()) break;
        at = slash + 1;
    }
    const long fd = open_below(dir_fd, rel.empty() ? "." : rel.c_str(), to_list);
    if (fd == -2) {
        errno = ENOSYS;
        return -1;
    }
    return static_cast<int>(fd);
}

// Threads: any.
int err_from_errno(int host_errno, int not_found) {
    switch (host_errno) {
    case 0:
        return err::none;
    case ENOENT: case ENOTDIR: case ELOOP: case ENAMETOOLONG:
        return not_found;
    case EACCES: case EPERM: case EROFS: case EEXIST: case EISDIR: case ENOTEMPTY:
    case EBUSY: case ETXTBSY:
        return err::access_denied;
    case EMFILE: case ENFILE:
        return err::too_many_open;
    case EXDEV:
        return err::not_same_device;
    default:
        return err::general_failure;
    }
}

}  // namespace pc::drive::detail
