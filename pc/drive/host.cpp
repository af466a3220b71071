// Safe host access: statx, component-wise directory opens, directory scans and the
// per-directory name tables kept for the run (keyed by the directory's dev and ino).
#include "pc/drive/host.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <map>
#include <thread>

#include "pc/drive/dosattr.h"
#include "pc/drive/parallel.h"

namespace pc::drive::detail {

// release() empties the source before reset() closes what this object held, so a descriptor number
// has one owner throughout.
unique_fd& unique_fd::operator=(unique_fd&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
}

// Closes the old descriptor before taking the new one, so fd must not be the number already held;
// the default of -1 just lets go, as the destructor does.
void unique_fd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

namespace {

// The kernel may leave a requested field out, so fill() checks stx_mask before the mount id counts
// as known.
constexpr unsigned stat_mask =
    STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_INO | STATX_MNT_ID;

void fill(const struct statx& sx, host_stat& out) {
    out.kind = S_ISREG(sx.stx_mode) ? host_stat::file
               : S_ISDIR(sx.stx_mode) ? host_stat::dir
                                      : host_stat::other;
    out.mode = sx.stx_mode;
    out.size = sx.stx_size;
    out.mtime = sx.stx_mtime.tv_sec;
    out.id.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    out.id.ino = sx.stx_ino;
    // The attributes mask tells whether this attribute is reported at all; where it is not,
    // mount_root stays false and the device and mount id comparisons in on_drive() have to catch
    // other mounts.
    out.mount_root = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
                     (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    out.has_mnt_id = (sx.stx_mask & STATX_MNT_ID) != 0;
    out.mnt_id = sx.stx_mnt_id;
}

// A std::map keeps its elements in place when others are added, so the reference scan_dir() holds
// survives tables made for other directories, but not forget_names().
std::map<file_id, dir_names>& tables() {
    static std::map<file_id, dir_names> t;
    return t;
}

// The chain ends with dir itself, so an entry that is the very directory being listed counts as an
// ancestor too.
bool is_ancestor(const dir_ref& dir, const host_stat& st) {
    return st.kind == host_stat::dir &&
           std::find(dir.chain.begin(), dir.chain.end(), st.id) != dir.chain.end();
}

}  // namespace

int stat_at(int dir_fd, const char* name, host_stat& out) {
    struct statx sx;
    if (statx(dir_fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_SYNC_AS_STAT,
              stat_mask, &sx) != 0)
        return errno;
    fill(sx, out);
    return 0;
}

// An empty name with AT_EMPTY_PATH examines the descriptor itself, which works for O_PATH
// descriptors as well.
int stat_fd(int fd, host_stat& out) {
    struct statx sx;
    if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, stat_mask, &sx) != 0)
        return errno;
    fill(sx, out);
    return 0;
}

root_state& root() {
    static root_state r;
    return r;
}

bool on_drive(const host_stat& st) {
    const host_stat& r = root().st;
    if (st.kind == host_stat::other || st.mount_root || st.id.dev != r.id.dev) return false;
    // A bind mount of the same file system shares st_dev and differs only in mount id. The ids are
    // compared only when both are known; otherwise the device check above decides alone.
    return !(st.has_mnt_id && r.has_mnt_id && st.mnt_id != r.mnt_id);
}

// Returns a descriptor or a negative errno, unlike stat_at() and stat_fd(), whose errno is
// positive.
int open_dir_at(int dir_fd, const std::string& host_name) {
    if (host_name.empty() || host_name == "." || host_name == ".." ||
        host_name.find('/') != std::string::npos)
        return -ENOENT;
    static bool have_openat2 = true;
    if (have_openat2) {
        open_how how{};
        how.flags = O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS;
        // EAGAIN means the kernel could not rule out a concurrent rename or mount change, so the
        // call is repeated, four attempts at most; a last EAGAIN goes back to the caller.
        for (int attempt = 0; attempt < 4; ++attempt) {
            long fd = syscall(SYS_openat2, dir_fd, host_name.c_str(), &how, sizeof how);
            if (fd >= 0) return static_cast<int>(fd);
            if (errno != EAGAIN) break;
        }
        if (errno != ENOSYS) return -errno;
        have_openat2 = false;  // an older kernel: O_NOFOLLOW on one component does the same
    }
    int fd = ::openat(dir_fd, host_name.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
}

// Creates an empty table on first use; keyed by dev and ino, it is found again whichever dir_ref
// leads to the directory.
dir_names& names_of(const dir_ref& dir) { return tables()[dir.st.id]; }

void forget_names() { tables().clear(); }

int scan_dir(const dir_ref& dir, std::vector<scanned>& out, std::vector<const std::string*>& dos,
             bool with_stored) {
    out.clear();
    dos.clear();
    // dir.fd is O_PATH and cannot be read from, so "." is opened again for reading. Once
    // fdopendir() succeeds, closedir() closes this descriptor.
    int rfd = ::openat(dir.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (rfd < 0) return errno;
    DIR* d = fdopendir(rfd);
    if (!d) {
        int e = errno;
        ::close(rfd);
        return e;
    }
    // The names go to one flat buffer first (the loop then costs hardly more than the
    // reading itself); the strings are made on the threads that look at the entries.
    std::vector<char> flat;
    std::vector<std::size_t> starts;
    // Only a guess for reserving: an empty table and a directory size of 4096 give 128, so room
    // for 144 names and at least 3456 bytes. The cap keeps a huge reported size from reserving
    // without bound.
    std::size_t expect = std::max<std::size_t>(names_of(dir).size(), dir.st.size / 32);
    starts.reserve(std::min<std::size_t>(expect + 16, 1u << 22));
    flat.reserve(starts.capacity() * 24);
    // readdir() returns null both at the end and on an error; only errno tells them apart.
    errno = 0;
    while (dirent* de = readdir(d)) {
        const char* n = de->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
        // Links and special files are never on the drive; no need to look closer.
        if (de->d_type != DT_UNKNOWN && de->d_type != DT_REG && de->d_type != DT_DIR) continue;
        starts.push_back(flat.size());
        flat.insert(flat.end(), n, n + std::strlen(n) + 1);
    }
    int read_error = errno;
    closedir(d);
    if (read_error) return read_error;

    std::size_t n = starts.size();
    std::vector<std::string_view> names(n);
    // The views are made once flat has stopped growing, since a reallocation would leave them
    // dangling. Each ends at the NUL stored with its name.
    for (std::size_t i = 0; i < n; ++i) names[i] = std::string_view(flat.data() + starts[i]);
    out.resize(n);
    // char, not bool: vector<bool> packs flags into shared bytes, which threads could not write
    // independently.
    std::vector<char> keep(n, 0);
    auto look = [&](std::size_t begin, std::size_t end) {
        // A descriptor of each thread's own: threads sharing one would all bump the same
        // reference count on every call.
        unique_fd own(::openat(dir.fd.get(), ".", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        host_stat same;
        // The private descriptor is used only if it proves to be the same directory; otherwise the
        // shared one serves.
        int dfd = own && stat_fd(own.get(), same) == 0 && same.id == dir.st.id ? own.get() : dir.fd.get();
        for (std::size_t i = begin; i < end; ++i) {
            scanned& s = out[i];
            s.host.assign(names[i]);
            // An entry that vanished since it was read fails its stat and is dropped without
            // failing the scan.
            keep[i] = stat_at(dfd, s.host.c_str(), s.st) == 0 && on_drive(s.st) && !is_ancestor(dir, s.st);
            if (keep[i] && with_stored) s.stored = read_stored(dfd, s.host, s.st);
        }
    };
    dir_names& table = names_of(dir);

    // A big directory is named while its entries are looked at, on the guess that all
    // it listed as files and directories are on the drive; if the guess was wrong, the
    // names given are taken back and given again to those that are.
    std::thread looker;
    if (n >= 8192) {
        try {
            looker = std::thread([&] { parallel_ranges(n, look); });
        } catch (...) {
        }
    }
    // While the helper fills out and keep, this thread touches only the table and dos; both merely
    // read names. If the thread could not be started, the plain path below does the work.
    if (looker.joinable()) {
        std::vector<std::uint32_t> added;
        update_names(table, names, dos, &added);
        looker.join();
        if (std::all_of(keep.begin(), keep.end(), [](char k) { return k != 0; })) return 0;
        undo_names(table, added);
    } else {
        parallel_ranges(n, look);
    }

    std::size_t w = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i]) {
            // Closes the gaps in order: with keep 1, 0, 1 the third entry moves to the second
            // place and w ends at 2.
            if (w != i) out[w] = std::move(out[i]);
            ++w;
        }
    out.resize(w);
    // Views into out are taken only after the entries have reached their final places, as moving a
    // string can move its characters.
    std::vector<std::string_view> kept(w);
    for (std::size_t i = 0; i < w; ++i) kept[i] = out[i].host;
    update_names(table, kept, dos);
    return 0;
}

bool find_host(const dir_ref& dir, const std::string& dos, std::string& host, host_stat& st) {
    if (!valid_83(dos)) return false;
    // The first pass trusts the table; a missing name or an entry that no longer passes the checks
    // causes one rescan, and the second pass decides.
    for (int pass = 0; pass < 2; ++pass) {
        dir_names& t = names_of(dir);
        dir_names::named* n = t.find_dos(dos);
        if (n && stat_at(dir.fd.get(), std::string(n->host).c_str(), st) == 0 && on_drive(st) &&
            !is_ancestor(dir, st)) {
            host = n->host;
            return true;
        }
        if (pass == 0) {
            std::vector<scanned> all;
            std::vector<const std::string*> names;
            if (scan_dir(dir, all, names) != 0) return false;
        }
    }
    return false;
}

int enter(const dir_ref& parent, const std::string& host, dir_ref& out) {
    int fd = open_dir_at(parent.fd.get(), host);
    if (fd < 0) return 0x03;
    unique_fd owned(fd);
    host_stat st;
    // Checked on the opened descriptor, since the name may have come to mean another directory
    // after find_host() looked at it. The descriptor already has an owner, so a refusal closes it.
    if (stat_fd(fd, st) != 0 || st.kind != host_stat::dir || !on_drive(st) ||
        std::find(parent.chain.begin(), parent.chain.end(), st.id) != parent.chain.end())
        return 0x03;
    out.fd = std::move(owned);
    out.parent = parent.st;
    out.st = st;
    out.chain = parent.chain;
    out.chain.push_back(st.id);
    out.is_root = false;
    return 0;
}

int resolve(const std::vector<std::string>& dos_path, dir_ref& out) {
    root_state& r = root();
    if (!r.fd) return 0x03;
    dir_ref cur;
    // A duplicate, because cur closes its descriptor when replaced and the root's must stay open.
    // An empty path returns this duplicate as the root.
    int fd = ::fcntl(r.fd.get(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return dos_error(errno, 0x03);
    cur.fd.reset(fd);
    cur.st = cur.parent = r.st;
    cur.chain = {r.st.id};
    cur.is_root = true;
    for (const std::string& comp : dos_path) {
        std::string host;
        host_stat st;
        if (!find_host(cur, comp, host, st) || st.kind != host_stat::dir) return 0x03;
        dir_ref next;
        if (int e = enter(cur, host, next)) return e;
        // Closes the directory just left, so depth does not add open descriptors. out is assigned
        // only after the last component succeeds.
        cur = std::move(next);
    }
    out = std::move(cur);
    return 0;
}

// The caller picks the code for a missing name: resolve() passes 03h, so ENOENT gives 03h there,
// while EMFILE gives 04h regardless.
int dos_error(int e, int not_found) {
    switch (e) {
        case 0: return 0;
        case ENOENT: case ENOTDIR: case ELOOP: case ENAMETOOLONG: return not_found;
        case EACCES: case EPERM: case EROFS: case EEXIST: case EISDIR: case ENOTEMPTY:
        case EBUSY: case ETXTBSY: return 0x05;
        case EMFILE: case ENFILE: return 0x04;
        case EXDEV: return 0x11;
        default: return 0x1F;
    }
}

}  // namespace pc::drive::detail
