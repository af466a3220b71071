// Safe host access for the drive: the root's descriptor, and every look at the host
// made relative to a directory descriptor and one host name at a time.
//
// An entry is on the drive when it is a regular file or a directory of the root's own
// file system and mount (same st_dev and mount id, not a mount root), and, for a
// directory, not the same (dev, ino) as one of its ancestors. Nothing else is ever
// opened, listed or followed: names are single components, every open uses O_NOFOLLOW
// (and for directories RESOLVE_BENEATH|RESOLVE_NO_SYMLINKS|RESOLVE_NO_XDEV when the
// kernel has openat2).
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/drive/names.h"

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
    file_id id;
    std::uint64_t mnt_id = 0;
    bool has_mnt_id = false;
};

// statx without following links or automounting; the errno on failure.
int stat_at(int dir_fd, const char* name, host_stat& out);
int stat_fd(int fd, host_stat& out);

struct root_state {
    unique_fd fd;  // O_PATH
    host_stat st;
    std::string host_path;  // as the host resolved it when mounted
};
root_state& root();

// A regular file or directory of the root's file system and mount, not a mount root.
bool on_drive(const host_stat& st);

// Opens the subdirectory host_name of dir_fd as O_PATH; -errno on failure.
int open_dir_at(int dir_fd, const std::string& host_name);

// A directory of the drive, resolved from the root.
struct dir_ref {
    unique_fd fd;                 // O_PATH
    host_stat st, parent;          // parent == st at the root
    std::vector<file_id> chain;    // the ids from the root down to this one
    bool is_root = true;
};

// One directory entry that is on the drive.
struct scanned {
    std::string host;
    host_stat st;
    std::optional<std::uint8_t> stored;  // user.DOSATTRIB, when asked for
};

// Reads all entries of dir that are on the drive (not ancestors of it) and brings its
// name table up to date; dos[i] is the DOS name of out[i] (null when it has none).
// With_stored also reads each entry's stored attributes. The errno on failure.
int scan_dir(const dir_ref& dir, std::vector<scanned>& out, std::vector<const std::string*>& dos,
             bool with_stored = false);

dir_names& names_of(const dir_ref& dir);

// The host entry behind a DOS name of dir, on the drive: false when there is none.
bool find_host(const dir_ref& dir, const std::string& dos, std::string& host, host_stat& st);

// Resolves a DOS path from the root; 0 or a DOS error code (03h when not a directory
// of the drive).
int resolve(const std::vector<std::string>& dos_path, dir_ref& out);

// Enters subdirectory host (a name of parent with stat st) as a dir_ref; 0 or 03h.
int enter(const dir_ref& parent, const std::string& host, dir_ref& out);

// The DOS error for a host errno: missing -> not_found, refusals -> 05h, else 1Fh.
int dos_error(int host_errno, int not_found);

// Forgets every table (a new mount).
void forget_names();

}  // namespace pc::drive::detail
