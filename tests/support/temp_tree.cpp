// Temporary host trees for the tests, and the machine booted on one.
#include "tests/support/temp_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/dos/dos.h"
#include "pc/drive/drive.h"
#include "pc/machine.h"

namespace support {
namespace {

// Fails the current test when a host call refused, naming the call and the entry.
void host_ok(bool ok, const char* what, const std::string& rel) {
    // Reads errno, so it must follow the host call directly, before another call can change it.
    if (!ok) ADD_FAILURE() << what << " " << rel << ": " << std::strerror(errno);
}

std::string make_temp(const std::string& parent) {
    std::string tmpl = parent + "/vardolin-test-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp in " << parent << ": " << std::strerror(errno);
        // The empty name tells the destructor that there is no tree to remove.
        return {};
    }
    return tmpl;
}

// Whether name below dirfd is where another file system, or a bind mount, is mounted.
bool mount_root(int dirfd, const char* name) {
#ifdef STATX_ATTR_MOUNT_ROOT
    struct statx sx;
    // The mask tells whether the kernel reports this attribute at all. Where it does not, the
    // answer is false and only the device check in remove_entry remains.
    if (::statx(dirfd, name, AT_SYMLINK_NOFOLLOW, 0, &sx) == 0 &&
        (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#else
    (void)dirfd;
    (void)name;
#endif
    return false;
}

// Declared ahead because remove_entry and remove_entries call each other, once for each level of
// folders.
void remove_entries(int fd, dev_t dev);

// Removes name below dirfd with all it holds; links are removed, not followed, and a
// directory on another device or at a mount point is left alone.
void remove_entry(int dirfd, const char* name, dev_t dev) {
    struct stat st;
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlinkat(dirfd, name, 0);
        return;
    }
    // A bind mount from the same file system has the same device number, so comparing devices is
    // not enough to keep the removal inside the tree.
    if (st.st_dev != dev || mount_root(dirfd, name)) return;
    ::fchmodat(dirfd, name, 0700, 0);  // so that a locked folder's contents can go too
    int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) remove_entries(fd, dev);
    ::unlinkat(dirfd, name, AT_REMOVEDIR);
}

// Removes everything in the directory open as fd, and closes fd.
void remove_entries(int fd, dev_t dev) {
    // On success the stream owns fd and closedir closes it. Only when this fails does fd have to
    // be closed by hand.
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        ::close(fd);
        return;
    }
    // The names are collected first, because deleting entries during readdir can make it skip or
    // repeat some.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    for (const std::string& n : names) remove_entry(::dirfd(d), n.c_str(), dev);
    ::closedir(d);
}

bool set_immutable(const std::string& path, bool on) {
    // O_NONBLOCK keeps the open from hanging on a fifo that has no writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Changes one bit of the flags just read, so the others on the file survive. Setting or
        // clearing it takes a privilege and a file system that supports it, otherwise the result
        // is false.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

}  // namespace

temp_tree::temp_tree() {
    const char* t = std::getenv("TMPDIR");
    root_ = make_temp(t && *t ? t : "/tmp");
}

temp_tree::temp_tree(const std::string& parent) : root_(make_temp(parent)) {}

temp_tree::~temp_tree() {
    if (root_.empty()) return;
    // Immutable files cannot be deleted, so their flags are cleared before the removal starts.
    for (const std::string& rel : immutable_) set_immutable(at(rel), false);
    struct stat st;
    if (::lstat(root_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    ::chmod(root_.c_str(), 0700);
    int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The root's device number goes down through the whole removal as the limit it must not cross.
    if (fd >= 0) remove_entries(fd, st.st_dev);
    ::rmdir(root_.c_str());
}

namespace {

// Makes the folders above rel that are missing.
void make_parents(const temp_tree& t, const std::string& rel) {
    // Takes each prefix that ends before a slash: for "A/B/C.TXT" it makes "A", then "A/B", and
    // leaves the last part to the caller. A folder that exists already is accepted.
    for (std::size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1)) {
        const std::string part = rel.substr(0, slash);
        if (part.empty()) continue;
        host_ok(::mkdir(t.at(part).c_str(), 0755) == 0 || errno == EEXIST, "mkdir", part);
    }
}

}  // namespace

void temp_tree::file(const std::string& rel, const std::string& content, mode_t mode) const {
    make_parents(*this, rel);
    // Created as 0600 whatever mode is asked for. The wanted mode is set through the open
    // descriptor after the write, so a file without write permission can still be filled and the
    // umask does not alter the result.
    int fd = ::open(at(rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    host_ok(fd >= 0, "create", rel);
    if (fd < 0) return;
    host_ok(::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()),
            "write", rel);
    host_ok(::fchmod(fd, mode) == 0, "chmod", rel);
    ::close(fd);
}

void temp_tree::dir(const std::string& rel, mode_t mode) const {
    make_parents(*this, rel);
    struct stat st;
    // A folder that is already there is accepted and only gets the new mode. lstat does not follow
    // links, so a link to a folder is refused.
    bool made = ::mkdir(at(rel).c_str(), 0700) == 0 ||
                (errno == EEXIST && ::lstat(at(rel).c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    host_ok(made, "mkdir", rel);
    if (made) host_ok(::chmod(at(rel).c_str(), mode) == 0, "chmod", rel);
}

void temp_tree::symlink(const std::string& target, const std::string& rel) const {
    make_parents(*this, rel);
    host_ok(::symlink(target.c_str(), at(rel).c_str()) == 0, "symlink", rel);
}

void temp_tree::fifo(const std::string& rel) const {
    make_parents(*this, rel);
    host_ok(::mkfifo(at(rel).c_str(), 0644) == 0, "mkfifo", rel);
}

void temp_tree::sparse(const std::string& rel, std::uint64_t size) const {
    // Starts from an empty file and only extends its length, so a huge size takes next to no disk
    // space.
    file(rel);
    host_ok(::truncate(at(rel).c_str(), static_cast<off_t>(size)) == 0, "truncate", rel);
}

void temp_tree::mtime(const std::string& rel, std::time_t when) const {
    timespec ts[2] = {{when, 0}, {when, 0}};
    // Sets the access time along with the modification time. For a link, the link itself is
    // stamped and not its target.
    host_ok(::utimensat(AT_FDCWD, at(rel).c_str(), ts, AT_SYMLINK_NOFOLLOW) == 0, "utimensat", rel);
}

void temp_tree::mtime(const std::string& rel, int year, int month, int day, int hour, int minute,
                      int second) const {
    mtime(rel, utc(year, month, day, hour, minute, second));
}

void temp_tree::chmod(const std::string& rel, mode_t mode) const {
    host_ok(::chmod(at(rel).c_str(), mode) == 0, "chmod", rel);
}

void temp_tree::read_only(const std::string& rel) const {
    struct stat st;
    host_ok(::lstat(at(rel).c_str(), &st) == 0, "stat", rel);
    // Clears the three write bits and keeps the rest: 0644 becomes 0444 and 0755 becomes 0555.
    chmod(rel, st.st_mode & 07555);
}

bool temp_tree::immutable(const std::string& rel, bool on) {
    if (!set_immutable(at(rel), on)) return false;
    // Remembered so that the destructor can clear the flag. Clearing it earlier leaves the entry
    // in the list, which only means it is cleared once more.
    if (on) immutable_.push_back(rel);
    return true;
}

bool temp_tree::dosattrib(const std::string& rel, const std::string& bytes) const {
    return ::lsetxattr(at(rel).c_str(), "user.DOSATTRIB", bytes.data(), bytes.size(), 0) == 0;
}

std::string temp_tree::dosattrib_of(const std::string& rel) const {
    char buf[256];
    ssize_t n = ::lgetxattr(at(rel).c_str(), "user.DOSATTRIB", buf, sizeof buf);
    return n < 0 ? "<none>" : std::string(buf, static_cast<std::size_t>(n));
}

bool temp_tree::exists(const std::string& rel) const {
    struct stat st;
    // Looks at the entry itself, so a link whose target is gone still exists.
    return ::lstat(at(rel).c_str(), &st) == 0;
}

std::string temp_tree::content(const std::string& rel) const {
    // A link is refused and reads as "<missing>", and a fifo without a writer does not block.
    int fd = ::open(at(rel).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "<missing>";
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

mode_t temp_tree::mode(const std::string& rel) const {
    struct stat st;
    // A missing entry gives 0, the same as one with no permission bits, so use exists to tell them
    // apart.
    return ::lstat(at(rel).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void boot(const temp_tree& t, const std::string& start) {
    std::string error;
    // A refused mount or start directory is recorded but does not stop here: the machine is still
    // reset and the test body goes on.
    if (!pc::drive::mount(t.root(), error)) ADD_FAILURE() << "mount: " << error;
    if (!pc::dos::set_start_dir(start, error)) ADD_FAILURE() << "start directory: " << error;
    pc::machine_reset();
}

std::time_t utc(int year, int month, int day, int hour, int minute, int second) {
    // tm counts years from 1900 and months from 0, so July 2001 is stored as 101 and 6.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads the fields as UTC, so the result does not depend on a zone set with use_tz.
    return ::timegm(&tm);
}

// Changes the zone of the whole process, and it stays set for later tests until another call
// replaces it.
void use_tz(const char* tz) {
    ::setenv("TZ", tz, 1);
    ::tzset();
}

}  // namespace support
