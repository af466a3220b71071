// Attribute bytes from permissions and user.DOSATTRIB. Reads go through getxattrat on
// the directory descriptor (one system call, never following a link), a run's probes
// through listxattrat; kernels without them open the entry itself without following
// links or blocking and use fgetxattr, and a run then reads without probing. No call
// is made on a file system that keeps no user extended attributes.
#include "pc/drive/tree/dosattr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "pc/drive/types.h"

#ifndef SYS_getxattrat
#if defined(__x86_64__) || defined(__aarch64__) || defined(__riscv)
#define SYS_getxattrat 464
#endif
#endif
#ifndef SYS_listxattrat
#if defined(__x86_64__) || defined(__aarch64__) || defined(__riscv)
#define SYS_listxattrat 465
#endif
#endif

namespace pc::drive::detail {
namespace {

constexpr const char* xattr_name = "user.DOSATTRIB";
constexpr std::uint8_t stored_mask = attr::read_only | attr::hidden | attr::system | attr::archive;

struct xattr_args_v0 {
    std::uint64_t value;
    std::uint32_t size;
    std::uint32_t flags;
};

// Threads: any.
bool hidden_by_name(std::string_view host) { return !host.empty() && host[0] == '.'; }

// Threads: any.
// What an entry shows without a stored value, read-only aside.
std::uint8_t plain_attributes(std::string_view host, const host_stat& st) {
    return static_cast<std::uint8_t>((st.kind == host_stat::file ? attr::archive : 0) |
                                     (hidden_by_name(host) ? attr::hidden : 0));
}

// Threads: any.
// Opens the entry itself to reach its extended attributes; -1 unless it is still st.
// Now, when given, gets what the descriptor shows.
int open_entry(int dir_fd, const char* host, const host_stat& st, host_stat* now_out = nullptr) {
    int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (st.kind == host_stat::dir) flags |= O_DIRECTORY;
    int fd = ::openat(dir_fd, host, flags);
    if (fd < 0) return -1;
    host_stat now;
    if (stat_fd(fd, now) != 0 || now.kind != st.kind || !(now.id == st.id)) {
        ::close(fd);
        errno = ENOENT;
        return -1;
    }
    if (now_out) *now_out = now;
    return fd;
}

// Threads: any.
// -1 with errno, or the length read.
long get_raw(int dir_fd, const char* host, const host_stat& st, char* buf, std::size_t n) {
#ifdef SYS_getxattrat
    xattr_args_v0 args{reinterpret_cast<std::uintptr_t>(buf), static_cast<std::uint32_t>(n), 0};
    // Asked once for the run, by whichever thread comes first: older kernels lack it.
    static const bool have_at = syscall(SYS_getxattrat, AT_FDCWD, "", AT_SYMLINK_NOFOLLOW, xattr_name,
                                        &args, sizeof args) >= 0 || errno != ENOSYS;
    if (have_at)
        return syscall(SYS_getxattrat, dir_fd, host, AT_SYMLINK_NOFOLLOW, xattr_name, &args,
                       sizeof args);
#endif
    int fd = open_entry(dir_fd, host, st);
    if (fd < 0) return -1;
    long r = fgetxattr(fd, xattr_name, buf, n);
    int e = errno;
    ::close(fd);
    errno = e;
    return r;
}

// Threads: any.
// The names of host's extended attributes into buf: their length, or -1 with errno
// (ENOSYS without listxattrat: the run then reads at once).
long list_raw(int dir_fd, const char* host, char* buf, std::size_t n) {
#ifdef SYS_listxattrat
    static const bool have_at =
        syscall(SYS_listxattrat, AT_FDCWD, "", AT_SYMLINK_NOFOLLOW, nullptr, 0) >= 0 || errno != ENOSYS;
    if (have_at) return syscall(SYS_listxattrat, dir_fd, host, AT_SYMLINK_NOFOLLOW, buf, n);
#endif
    (void)dir_fd, (void)host, (void)buf, (void)n;
    errno = ENOSYS;
    return -1;
}

// Threads: any.
bool lists_ours(const char* names, std::size_t n) {
    const std::string_view want(xattr_name, std::char_traits<char>::length(xattr_name) + 1);  // with its NUL
    for (std::size_t at = 0; at < n;) {
        const std::size_t len = std::string_view(names + at, n - at).find('\0');
        if (len == std::string_view::npos) return true;  // cut short: read to be sure
        if (std::string_view(names + at, len + 1) == want) return true;
        at += len + 1;
    }
    return false;
}

// Threads: any.
std::optional<std::uint8_t> read_value(int dir_fd, const char* host, const host_stat& st, bool& had) {
    char buf[64];
    long n = get_raw(dir_fd, host, st, buf, sizeof buf);
    had = n >= 0 || errno == ERANGE;
    if (n < 0) return std::nullopt;  // none, too long for our form, or not readable
    return parse_dosattrib(std::string_view(buf, static_cast<std::size_t>(n)));
}

}  // namespace

bool keeps_user_xattrs(int dir_fd) {
    host_stat st;
    if (stat_fd(dir_fd, st) != 0) return true;
    st.kind = host_stat::dir;
    char buf[64];
    return get_raw(dir_fd, ".", st, buf, sizeof buf) >= 0 || errno != EOPNOTSUPP;
}

// Threads: any.
std::optional<std::uint8_t> parse_dosattrib(std::string_view v) {
    if (!v.empty() && v.back() == '\0') v.remove_suffix(1);
    if (v.size() < 3 || v.size() > 10 || v[0] != '0' || (v[1] != 'x' && v[1] != 'X'))
        return std::nullopt;
    unsigned value = 0;
    for (char c : v.substr(2)) {
        int d = c >= '0' && c <= '9' ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) return std::nullopt;  // also a NUL followed by a binary body
        value = value << 4 | static_cast<unsigned>(d);
    }
    return static_cast<std::uint8_t>(value & stored_mask);
}

std::string format_dosattrib(std::uint8_t bits) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(bits & stored_mask));
    return buf;
}

// Threads: readers and kept threads too; touches only its arguments and the host.
std::optional<std::uint8_t> read_stored(int dir_fd, const std::string& host, const host_stat& st) {
    if (!root().user_xattrs) return std::nullopt;
    bool had;
    return read_value(dir_fd, host.c_str(), st, had);
}

// Threads: readers and kept threads too, each with a run of its own.
std::optional<std::uint8_t> read_stored(int dir_fd, const char* host, const host_stat& st,
                                        stored_run& run) {
    if (!root().user_xattrs) return std::nullopt;
    if (!run.last_had && !run.no_list) {
        char names[256];
        const bool with_names = run.last_any;
        const long n = list_raw(dir_fd, host, with_names ? names : nullptr, with_names ? sizeof names : 0);
        run.last_any = n > 0 || (n < 0 && errno == ERANGE);
        if (n == 0) return std::nullopt;
        if (n > 0 && with_names && !lists_ours(names, static_cast<std::size_t>(n))) return std::nullopt;
        // Too many names for the buffer: read. A host that lists nothing here (no call,
        // or a file system that reads attributes but does not list them) is read
        // without asking, for the rest of the run.
        if (n < 0 && (errno == ENOSYS || errno == EOPNOTSUPP)) run.no_list = true;
    }
    return read_value(dir_fd, host, st, run.last_had);
}

// Threads: any.
std::uint8_t attributes_of(std::string_view host, const host_stat& st,
                           std::optional<std::uint8_t> stored) {
    std::uint8_t a = stored ? *stored : plain_attributes(host, st);
    if (st.kind == host_stat::dir) return static_cast<std::uint8_t>(a | attr::directory);
    if ((st.mode & 0222) == 0) a |= attr::read_only;
    return a;
}

int write_attributes(int dir_fd, const std::string& host, const host_stat& st, std::uint8_t value) {
    value &= stored_mask;
    host_stat now;
    int fd = open_entry(dir_fd, host.c_str(), st, &now);
    if (fd < 0) return err_from_errno(errno, err::file_not_found);
    unique_fd owned(fd);
    // Asked of the open file, so a link made since the look-up counts too.
    if (shared_file(now)) return err::access_denied;

    char old[4096];  // room for any stored form, so that it can be put back
    long old_len = fgetxattr(fd, xattr_name, old, sizeof old);
    if (old_len < 0 && errno == ERANGE) return err::access_denied;
    bool had_old = old_len >= 0;
    std::optional<std::uint8_t> old_bits =
        had_old ? parse_dosattrib(std::string_view(old, static_cast<std::size_t>(old_len)))
                : std::nullopt;

    // Without a stored value only the defaults and, for files, read-only can be shown.
    const std::uint8_t plain = plain_attributes(host, st);
    const std::uint8_t shown_by_mode = st.kind == host_stat::file ? attr::read_only : 0;
    const bool stored_differs = !had_old || !old_bits || *old_bits != value;
    bool needs_xattr = (value & ~shown_by_mode) != plain || (had_old && stored_differs);

    std::uint32_t mode = st.mode & 07777;
    std::uint32_t new_mode = mode;
    if (st.kind == host_stat::file) {
        if (value & attr::read_only)
            new_mode = mode & ~0222u;
        else if ((mode & 0222) == 0)
            new_mode = mode | 0200;
    }
    // A file without write bits refuses extended attributes to its owner (only root
    // passes), so clearing read-only makes it writable first, and undoes that if the
    // stored value cannot follow.
    const bool chmod_first = new_mode != mode && (mode & 0222) == 0;
    if (chmod_first && fchmod(fd, static_cast<mode_t>(new_mode)) != 0)
        return err_from_errno(errno, err::file_not_found);

    bool wrote = false;
    std::string text = format_dosattrib(value);
    if (stored_differs) {
        if (fsetxattr(fd, xattr_name, text.data(), text.size(), 0) == 0) {
            wrote = true;
        } else if (needs_xattr) {
            if (chmod_first) fchmod(fd, static_cast<mode_t>(mode));
            return err::access_denied;  // the file system keeps no stored attributes: change nothing
        }
    }

    if (!chmod_first && new_mode != mode && fchmod(fd, static_cast<mode_t>(new_mode)) != 0) {
        int e = errno;
        if (wrote) {
            if (had_old)
                fsetxattr(fd, xattr_name, old, static_cast<std::size_t>(old_len), 0);
            else
                fremovexattr(fd, xattr_name);
        }
        return err_from_errno(e, err::file_not_found);
    }
    return 0;
}

}  // namespace pc::drive::detail
