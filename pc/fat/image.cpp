// Opening, locking and closing an image, and the raw reads and writes under everything.
//
// The file is opened without following a link and without blocking, then taken only if
// it is a regular file or a block device that no one else holds locked (flock, POSIX or
// OFD locks; a device also exclusively, so not while mounted), and only with every other
// name of the same medium held too (medium.cpp). Opening reads and never
// writes. A device is used as an image of its size, read and written past its page
// cache (O_DIRECT) in whole sectors.
// Every write goes through write_at, which counts the steps of a change for the test
// seam and has each step on the disk before the next one is written.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pc/fat/internal.h"

namespace pc::fat {

using namespace detail;

namespace {

bool fail(volume& v, std::string& error, const std::string& file, const std::string& why) {
    error = file + ": " + why;
    close(v);
    return false;
}

}  // namespace

volume::volume() = default;
volume::~volume() { close(*this); }

bool open(volume& v, const std::string& file, int partition, std::string& error) {
    close(v);
    // A block device is opened exclusively: the kernel then refuses one that is mounted
    // or that another program holds open exclusively.
    struct stat pre {};
    const bool found = ::lstat(file.c_str(), &pre) == 0;
    const bool block = found && S_ISBLK(pre.st_mode);
    // No write bit for anyone: read-only, even for root, whom the kernel would let write.
    const bool may_write = !found || (pre.st_mode & 0222) != 0;
    const int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (block ? O_EXCL | O_DIRECT : 0);
    // Without an access time where the owner may ask for that: a file found to be no
    // image keeps even its times.
    auto open_as = [&](int mode) {
        int fd = ::open(file.c_str(), mode | flags | O_NOATIME);
        if (fd < 0 && errno == EPERM) fd = ::open(file.c_str(), mode | flags);
        return fd;
    };
    v.fd = may_write ? open_as(O_RDWR) : -1;
    v.writable = v.fd >= 0;
    if (!may_write || (v.fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY)))
        v.fd = open_as(O_RDONLY);
    if (v.fd < 0) {
        const int e = errno;
        return fail(v, error, file,
                    e == ELOOP    ? "is a symbolic link"
                    : e == EISDIR ? "is not a regular file or a block device"
                    : e == EBUSY && block
                        ? "is in use: mounted, or held open exclusively by another program"
                        : std::strerror(e));
    }
    struct stat st {};
    if (::fstat(v.fd, &st) != 0) return fail(v, error, file, std::strerror(errno));
    v.device = block && S_ISBLK(st.st_mode);
    if (!S_ISREG(st.st_mode) && !v.device) return fail(v, error, file, "is not a regular file or a block device");
    if ((st.st_mode & 0222) == 0) v.writable = false;
    v.path = file;
    v.node_dev = st.st_dev;
    v.node_ino = st.st_ino;
    // Locks of every kind another program may take: flock, and an OFD lock on the whole
    // file, which the kernel refuses while another process holds a POSIX or OFD lock on
    // any part of it. A writer locks for writing; a run that only reads locks for
    // reading, so that a locking writer stays out too. Both go with the descriptor.
    if (!lock_file(v.fd, v.writable, v.writable)) {
        const int e = errno;
        return fail(v, error, file,
                    e == EWOULDBLOCK || e == EAGAIN || e == EACCES ? "is in use by another program" : std::strerror(e));
    }
    std::string why;
    if (!hold_medium(v, why)) return fail(v, error, file, why);
    ::fcntl(v.fd, F_SETFL, ::fcntl(v.fd, F_GETFL) & ~O_NONBLOCK);

    std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    if (v.device) {
        if (::ioctl(v.fd, BLKGETSIZE64, &size) != 0) return fail(v, error, file, std::strerror(errno));
        int logical = 512;
        if (::ioctl(v.fd, BLKSSZGET, &logical) == 0 && logical > 0) v.io_sector = static_cast<std::uint32_t>(logical);
    }
    std::uint8_t sector[512];
    if (size < sizeof sector || read_at(v, 0, sector, sizeof sector))
        return fail(v, error, file, "too short for a FAT volume");
    if (partition == 0 && parse_layout(sector, size, v.geo, why)) {
        read_fsinfo(v);
        v.seen = state_of(v);
        return true;
    }
    std::string boot_why = why;
    if (partition != 0 && parse_layout(sector, size, v.geo, why))
        return fail(v, error, file, "is a FAT volume, not a partitioned disk");
    std::uint64_t start = 0, bytes = 0;
    int taken = partition;
    if (!pick_partition(sector, taken, start, bytes, why)) {
        // Without a table, with an empty one, or with a jump where a boot sector begins,
        // the boot sector is what was meant.
        bool meant_boot = sector[510] != 0x55 || sector[511] != 0xAA || sector[0] == 0xEB || sector[0] == 0xE9 ||
                          (sector[446 + 4] | sector[462 + 4] | sector[478 + 4] | sector[494 + 4]) == 0;
        return fail(v, error, file, partition == 0 && meant_boot ? boot_why : why);
    }
    const std::string which = "partition " + std::to_string(taken);
    if (start + sizeof sector > size) return fail(v, error, file, which + " lies beyond the end of the image");
    v.base = start;
    if (read_at(v, 0, sector, sizeof sector)) return fail(v, error, file, which + " cannot be read");
    if (!parse_layout(sector, std::min(bytes, size - start), v.geo, why))
        return fail(v, error, file, which + ": " + why);
    read_fsinfo(v);
    v.seen = state_of(v);
    return true;
}

int flush(volume& v) {
    if (v.fd < 0 || !v.wrote) return 0;
    if (::fsync(v.fd) != 0) return err::general_failure;
    v.wrote = false;
    return 0;
}

void close(volume& v) {
    if (v.fd >= 0) {
        flush(v);
        ::close(v.fd);  // and the lock with it
    }
    let_medium_go(v);
    v.fd = -1;
    v.writable = false;
    v.device = false;
    v.io_sector = 512;
    v.base = 0;
    v.geo = layout{};
    v.fat_cache.clear();
    v.last_fat_data = nullptr;
    v.fat_dirty.clear();
    v.fsinfo_ok = false;
    v.free_count = v.next_free = 0xFFFFFFFF;
    v.search_from = 2;
    v.wrote = false;
    v.step = 0;
    v.seen = {};
    v.path.clear();
    v.node_dev = v.node_ino = 0;
    v.replaced = false;
    drop_kept(v);
}

namespace detail {

namespace {

// All n bytes at byte abs of the file, or 1Fh: a short transfer is as bad as a failed one.
int transfer(int fd, std::uint64_t abs, char* p, std::size_t n, bool writing) {
    while (n > 0) {
        const off_t at = static_cast<off_t>(abs);
        const ssize_t done = writing ? ::pwrite(fd, p, n, at) : ::pread(fd, p, n, at);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return err::general_failure;
        p += done;
        abs += static_cast<std::uint64_t>(done);
        n -= static_cast<std::size_t>(done);
    }
    return 0;
}

// A device is opened O_DIRECT: every read and write goes to the device itself, past the
// page cache of its node, which a write made through the file behind a loop device, or
// through another loop device, never reaches. Such transfers are of whole logical
// sectors from aligned memory, so the bytes pass through a buffer of whole sectors: read
// first where a write covers part of one.
int direct(volume& v, std::uint64_t off, char* p, std::size_t n, bool writing) {
    constexpr std::size_t align = 4096, most = std::size_t{1} << 20;
    const std::uint64_t unit = v.io_sector;
    while (n > 0) {
        const std::uint64_t abs = v.base + off, at = abs / unit * unit;
        const std::uint64_t end = std::min<std::uint64_t>((abs + n + unit - 1) / unit * unit, at + most);
        const auto span = static_cast<std::size_t>(end - at), within = static_cast<std::size_t>(abs - at);
        const std::size_t take = std::min(n, span - within);
        const std::unique_ptr<char, void (*)(void*)> buf(
            static_cast<char*>(std::aligned_alloc(align, (span + align - 1) / align * align)), std::free);
        if (!buf) return err::general_failure;
        if ((!writing || within != 0 || take != span) && transfer(v.fd, at, buf.get(), span, false))
            return err::general_failure;
        if (!writing) {
            std::memcpy(p, buf.get() + within, take);
        } else {
            std::memcpy(buf.get() + within, p, take);
            if (transfer(v.fd, at, buf.get(), span, true)) return err::general_failure;
        }
        p += take;
        off += take;
        n -= take;
    }
    return 0;
}

int move_bytes(volume& v, std::uint64_t off, char* p, std::size_t n, bool writing) {
    return v.device ? direct(v, off, p, n, writing) : transfer(v.fd, v.base + off, p, n, writing);
}

}  // namespace

int read_at(volume& v, std::uint64_t off, void* buf, std::size_t n) {
    return move_bytes(v, off, static_cast<char*>(buf), n, false);
}

int write_at(volume& v, std::uint64_t off, const void* buf, std::size_t n) {
    if (!v.writable) return err::access_denied;
    v.wrote = true;
    if (int e = move_bytes(v, off, static_cast<char*>(const_cast<void*>(buf)), n, true)) return e;
    // On the disk before the next step is written: the order of the steps is what
    // keeps an interrupted change harmless, after a power cut too.
    if (::fdatasync(v.fd) != 0) return err::general_failure;
    v.seen = state_of(v);
    ++v.step;
    if (v.after_write_step) v.after_write_step(v.step);
    return 0;
}

int begin_change(volume& v) {
    v.step = 0;
    if (!v.writable) return err::access_denied;
    // The image at the path is the one changed: one put in its place (another program's
    // copy moved over it) or removed, nothing more is written to the one held open.
    struct stat st {};
    if (v.replaced || ::lstat(v.path.c_str(), &st) != 0 || st.st_dev != v.node_dev || st.st_ino != v.node_ino) {
        v.replaced = true;
        return err::access_denied;
    }
    return 0;
}

void read_fsinfo(volume& v) {
    v.fsinfo_ok = false;
    v.free_count = v.next_free = 0xFFFFFFFF;
    v.search_from = 2;
    if (v.geo.type != fat_type::fat32 || v.geo.fsinfo_sector == 0) return;
    std::uint8_t s[512];
    if (read_at(v, std::uint64_t{v.geo.fsinfo_sector} * v.geo.sector_bytes, s, sizeof s)) return;
    if (get32(s) != 0x41615252 || get32(s + 484) != 0x61417272 || get32(s + 508) != 0xAA550000)
        return;
    v.fsinfo_ok = true;
    v.free_count = get32(s + 488);
    v.next_free = get32(s + 492);
    if (valid_cluster(v, v.next_free)) v.search_from = v.next_free;
}

volume::state state_of(volume& v) {
    volume::state now;
    if (v.device) {
        now.fat_head.resize(v.geo.sector_bytes);
        if (read_at(v, std::uint64_t{v.geo.reserved} * v.geo.sector_bytes, now.fat_head.data(), now.fat_head.size()))
            now.fat_head.clear();
        return now;
    }
    struct stat st {};
    if (::fstat(v.fd, &st) != 0) return now;  // all zero: never what was seen
    now.mtime_s = st.st_mtim.tv_sec;
    now.mtime_ns = st.st_mtim.tv_nsec;
    now.ctime_s = st.st_ctim.tv_sec;
    now.ctime_ns = st.st_ctim.tv_nsec;
    now.size = static_cast<std::uint64_t>(st.st_size);
    now.inode = st.st_ino;
    return now;
}

void sync(volume& v) {
    if (v.fd < 0) return;
    volume::state now = state_of(v);
    if (now == v.seen) return;
    drop_kept(v);
    v.fat_cache.clear();
    v.fat_dirty.clear();
    v.last_fat_data = nullptr;
    read_fsinfo(v);
    v.seen = std::move(now);
}

void fresh_start(volume& v) {
    sync(v);
    if (v.kept) {
        v.kept->dirs.clear();
        v.kept->dir_bytes = 0;
    }
    v.fat_cache.clear();
    v.fat_dirty.clear();
    v.last_fat_data = nullptr;
    read_fsinfo(v);
}

}  // namespace detail

}  // namespace pc::fat
