// The host calls of the drive: the root's descriptor, and every look at the host made
// relative to a directory descriptor and one host name at a time.
//
// An entry is on the drive when it is a regular file or a directory of the root's own
// file system and mount (same st_dev and mount id, not a mount root). Nothing else is
// ever opened, listed or followed: names are single components, every open uses
// O_NOFOLLOW (and for directories RESOLVE_BENEATH|RESOLVE_NO_SYMLINKS|RESOLVE_NO_XDEV
// when the kernel has openat2).
//
// Errors: this layer answers as the system calls it wraps do, -1 with errno set (or 0,
// a descriptor or a count on success). Above it everything answers DOS codes of
// drive::err; err_from_errno is the one crossing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc::drive::detail {

class unique_fd {
public:
    unique_fd() = default;
    explicit unique_fd(int fd) : fd_(fd) {}
    unique_fd(unique_fd&& o) noexcept : fd_(o.release()) {}
    unique_fd& operator=(unique_fd&& o) noexcept;
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    ~unique_fd() { reset(); }
    int get() const { return fd_; }
    int release() { int f = fd_; fd_ = -1; return f; }
    void reset(int fd = -1);
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

struct file_id {
    std::uint64_t dev = 0, ino = 0;
    bool operator==(const file_id&) const = default;
    bool operator<(const file_id& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

struct host_stat {
    enum kind_t : std::uint8_t { other, file, dir } kind = other;
    bool mount_root = false;
    std::uint32_t mode = 0;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    std::int64_t ctime_ns = 0;  // the last change of the entry itself, in nanoseconds
    std::uint32_t nlink = 0;  // 0 when the host did not say
    file_id id;
    std::uint64_t mnt_id = 0;
    bool has_mnt_id = false;
};

// statx without following links or automounting; 0, or -1 with errno.
int stat_at(int dir_fd, const char* name, host_stat& out);
int stat_fd(int fd, host_stat& out);

// The coarse real-time clock in nanoseconds, the one the host stamps change times with.
std::int64_t clock_ns();

// A directory's change time shows every later change of its entries only when it is
// older than the clock read just before the stat that saw it (clock_before): a change
// within the same clock tick could otherwise leave it as it was. The one rule for
// trusting what was seen of a directory, in resolution and in reading ahead.
inline bool ctime_trusted(std::int64_t ctime_ns, std::int64_t clock_before) { return ctime_ns < clock_before; }

struct root_state {
    unique_fd fd;  // O_PATH
    host_stat st;
    std::string host_path;  // as the host resolved it when mounted
    unique_fd mounts;       // the host's table of mounts, to see it change
    bool user_xattrs = true;  // false when its file system keeps none (dosattr.h)
};
// Set by mount and unmount only (mount.cpp), never while a thread reads ahead: the
// readers read it (ahead.h), unguarded, as forget_ahead orders it. Resolution, after it
// dropped all read ahead because the host's mounts moved, asks user_xattrs again.
root_state& root();

// Starts watching the host's mounts (at mount); watch.h asks whether any was made or
// undone since the last time asked (always yes when the host cannot tell).
void watch_mounts();

// A regular file or directory of the root's file system and mount, not a mount root.
bool on_drive(const host_stat& st);

// A regular file that may have host names besides this one (more than one link, or a
// count the host did not give): they may lie outside the drive and share its content,
// mode and extended attributes, so the drive reads it and moves or removes this name,
// but changes nothing of the file itself.
bool shared_file(const host_stat& st);

// Opens the subdirectory host_name of dir_fd as O_PATH: the descriptor, or -1 with
// errno (ENOENT for anything but a single component). With listable, open for reading
// its entries where the host lets it (*listable then true), else as O_PATH.
int open_dir_at(int dir_fd, const std::string& host_name, bool* listable = nullptr);

// Opens the directory that the host names lead to from dir_fd, in one call that the
// kernel keeps below dir_fd, on its file system, and off every link: the descriptor
// (O_PATH, or open for reading its entries when to_list), or -1 with errno; ENOSYS
// when the kernel cannot (no openat2), and the caller goes one name at a time with
// open_dir_at.
int open_dir_below(int dir_fd, const std::vector<std::string>& hosts, bool to_list = false);
// The same with the host names joined by '/' in rel (empty for dir_fd itself); ENOENT
// when one of them is no single component.
int open_path_below(int dir_fd, const std::string& rel, bool to_list = false);

// The DOS code for a host errno: missing -> not_found, refusals -> 05h, no descriptors
// left -> 04h, another device -> 11h, else 1Fh; 0 stays 0.
int err_from_errno(int host_errno, int not_found);

}  // namespace pc::drive::detail
