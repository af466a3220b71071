// Scratch trees: the private folder, filling a tree, removing one, and snapshots.
//
// Every look goes by lstat and O_NOFOLLOW, and the walk descends only into entries that
// lstat calls directories, so a link planted in a tree is recorded as a link and never
// read through.
#include "fuzz/scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz {
namespace {

// Gives a test target one lazily made temporary folder per process, builds entries inside it, and
// compares trees before and after a run. A failing system call in the helpers goes through
// fail_errno to fail, which aborts, so callers get no error codes back. A snapshot maps paths
// relative to the walked folder to the state of each entry, and first_difference turns two of them
// into one line of text, empty when they match. The folder's path is kept in base_dir, where empty
// means not made yet; private_dir fills it and registers its removal at exit.
std::string base_dir;

void remove_base() {
    if (!base_dir.empty()) remove_tree(base_dir);
}

// Reads errno, so it has to be called straight after the call that failed, with no other library
// call between.
[[noreturn]] void fail_errno(const std::string& call, const std::string& path) {
    fail(call + " " + path + ": " + std::strerror(errno));
}

int open_up(const char* path, const struct stat*, int type, struct FTW*) {
    if (type == FTW_D) ::chmod(path, 0700);  // so that what is inside can go
    return 0;
}

// Returns 0 so that nftw goes on; an entry already gone counts as removed, while another error
// aborts.
int remove_one(const char* path, const struct stat*, int, struct FTW*) {
    if (::remove(path) != 0 && errno != ENOENT) fail_errno("remove", path);
    return 0;
}

char kind_of(mode_t m) {
    if (S_ISREG(m)) return 'f';
    if (S_ISDIR(m)) return 'd';
    if (S_ISLNK(m)) return 'l';
    return '?';
}

// O_NONBLOCK keeps the open from hanging should the path have become a FIFO since lstat saw a
// regular file.
std::string read_content(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fail_errno("open", path);
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail_errno("read", path);
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

std::map<std::string, std::string> read_xattrs(const std::string& path) {
    std::map<std::string, std::string> out;
    ssize_t n = ::llistxattr(path.c_str(), nullptr, 0);
    // A filesystem without extended attributes, or one that denies the listing, counts as having
    // none.
    if (n < 0 && (errno == ENOTSUP || errno == EPERM)) return out;
    if (n < 0) fail_errno("llistxattr", path);
    std::vector<char> names(static_cast<std::size_t>(n) + 1);
    n = ::llistxattr(path.c_str(), names.data(), names.size());
    if (n < 0) fail_errno("llistxattr", path);
    // The list is names ended by NUL, one after another: "user.a" and "user.bc" make n = 7 + 8 =
    // 15, and i goes 0, 7, 15 and stops.
    for (ssize_t i = 0; i < n; i += static_cast<ssize_t>(std::strlen(&names[i])) + 1) {
        const char* name = &names[i];
        ssize_t len = ::lgetxattr(path.c_str(), name, nullptr, 0);
        if (len < 0) fail_errno(std::string("lgetxattr ") + name, path);
        std::string value(static_cast<std::size_t>(len), '\0');
        len = ::lgetxattr(path.c_str(), name, value.data(), value.size());
        if (len < 0) fail_errno(std::string("lgetxattr ") + name, path);
        value.resize(static_cast<std::size_t>(len));
        out[name] = value;
    }
    return out;
}

// Fills out with what lies below dir; rel is dir's path from the top, empty at the top itself.
// Names are gathered and the stream closed before descending, so deep trees do not pile up open
// descriptors.
void walk(const std::string& dir, const std::string& rel, const std::set<std::string>& skip,
          snapshot& out) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) fail_errno("opendir", dir);
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // skip applies at the top level only: with "a" in it, "a" and its subtree are left out,
        // but "b/a" is still recorded.
        if (rel.empty() && skip.count(name)) continue;
        names.push_back(name);
    }
    ::closedir(d);

    for (const std::string& name : names) {
        std::string path = dir + "/" + name;
        std::string key = rel.empty() ? name : rel + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) fail_errno("lstat", path);
        entry_state s;
        s.kind = kind_of(st.st_mode);
        // Drops the file type bits, which kind already holds: 0100644 becomes 0644.
        s.mode = st.st_mode & 07777;
        s.size = static_cast<std::uint64_t>(st.st_size);
        if (s.kind == 'f') s.bytes = read_content(path);
        if (s.kind == 'l') {
            std::vector<char> target(static_cast<std::size_t>(st.st_size) + 1);
            // readlink writes no terminator, so the target's length comes from n.
            ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
            if (n < 0) fail_errno("readlink", path);
            s.bytes.assign(target.data(), static_cast<std::size_t>(n));
        }
        if (s.kind == 'f' || s.kind == 'd') s.xattrs = read_xattrs(path);
        out[key] = std::move(s);
        // s has been moved from, so the kind is read from the stored entry.
        if (out[key].kind == 'd') walk(path, key, skip, out);
    }
}

std::string describe(const entry_state& s) {
    // Large enough: a 4-digit mode and a 20-digit size come to 37 characters and the terminator.
    char head[64];
    std::snprintf(head, sizeof head, "%c mode %04o size %llu", s.kind, static_cast<unsigned>(s.mode),
                  static_cast<unsigned long long>(s.size));
    std::string out = head;
    for (const auto& [name, value] : s.xattrs) out += " " + name + "=" + value;
    return out;
}

}  // namespace

void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz: %s\n", what.c_str());
    std::fflush(stderr);
    // abort runs no atexit handlers, so the private folder stays on disk after a failure.
    std::abort();
}

const std::string& private_dir() {
    if (base_dir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vardolin-fuzz-XXXXXX";
        // mkdtemp overwrites the X's in place, so it needs a writable, terminated copy.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) fail_errno("mkdtemp", pattern);
        base_dir = buf.data();
        std::atexit(remove_base);
    }
    return base_dir;
}

void remove_tree(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return;
        fail_errno("lstat", path);
    }
    // Two passes, since a folder needs its permissions before its contents can be removed, while
    // FTW_DEPTH visits the contents first. FTW_PHYS keeps both from following links.
    if (S_ISDIR(st.st_mode)) ::nftw(path.c_str(), open_up, 16, FTW_PHYS);
    ::nftw(path.c_str(), remove_one, 16, FTW_PHYS | FTW_DEPTH);
}

void make_dir(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0) fail_errno("mkdir", path);
}

// O_EXCL makes an existing path a failure, never an overwrite.
void write_file(const std::string& path, const std::string& content, mode_t mode) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) fail_errno("create", path);
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail_errno("write", path);
        done += static_cast<std::size_t>(n);
    }
    // Set by fchmod because the umask would trim a mode given to open: 0666 under umask 022 would
    // become 0644. Coming after the writes, it also allows modes without write permission.
    if (::fchmod(fd, mode) != 0) fail_errno("chmod", path);
    ::close(fd);
}

void make_symlink(const std::string& target, const std::string& path) {
    if (::symlink(target.c_str(), path.c_str()) != 0) fail_errno("symlink", path);
}

void make_hard_link(const std::string& existing, const std::string& path) {
    if (::link(existing.c_str(), path.c_str()) != 0) fail_errno("link", path);
}

// Flags of 0 create the attribute or replace its value.
void set_xattr(const std::string& path, const std::string& name, const std::string& value) {
    if (::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
        fail_errno("lsetxattr " + name, path);
}

void set_mtime(const std::string& path, std::int64_t seconds) {
    // The first slot is the access time, left as it is; the second is the modification time.
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        fail_errno("utimensat", path);
}

snapshot take_snapshot(const std::string& dir, const std::set<std::string>& skip) {
    snapshot out;
    walk(dir, "", skip, out);
    return out;
}

// Entries gone or changed are reported ahead of new ones, so a rename shows as the old name being
// gone.
std::string first_difference(const snapshot& before, const snapshot& after) {
    for (const auto& [path, was] : before) {
        auto it = after.find(path);
        if (it == after.end()) return path + " is gone (was " + describe(was) + ")";
        if (it->second == was) continue;
        // describe prints no content, so without this case a file going from "ab" to "ac" would be
        // reported with the same text on both sides.
        if (it->second.bytes != was.bytes && it->second.kind == was.kind)
            return path + " holds other bytes (" + describe(it->second) + ")";
        return path + " changed: " + describe(was) + " -> " + describe(it->second);
    }
    for (const auto& [path, now] : after)
        if (!before.count(path)) return path + " appeared (" + describe(now) + ")";
    return "";
}

}  // namespace fuzz
