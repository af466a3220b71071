// A FAT12, FAT16 or FAT32 volume in an image file, read and changed as DOS does.
//
// The face mirrors the host drive's (pc/drive/drive.h): directories by their DOS
// components, entries as find returns them, answers as DOS error codes. Entries come in
// the order of their directory slots; deleted and long-name slots are never shown.
//
// Invariants: nothing is written on open or by any read; every cluster number, chain
// and offset is checked before it is used, and damage answers 1Fh (general failure),
// never a crash, a hang or a read out of place. Every change is written in an order
// after which an interruption leaves at worst lost clusters (or a moved entry seen in
// both directories), every FAT copy is written alike, and nothing is ever overwritten
// by a rename. The image is locked (flock and an OFD lock) for as long as the volume is
// open, and so is every other name of the same medium: the file behind a loop device,
// the loop devices behind a file (held exclusively).
//
// Another program may still change the image meanwhile (not every one honours locks):
// every call first compares the image with how Vardolin's own last write (or the open)
// left it, and drops everything kept when it differs; and every change reads afresh
// every FAT sector and directory slot it writes, so nothing read before it is written
// back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pc/drive/types.h"

namespace pc::fat {

namespace detail {
struct kept;
}

using drive::entry;
using drive::path;
namespace attr = drive::attr;
namespace err = drive::err;

enum class fat_type { fat12, fat16, fat32 };

// Where everything lies, from the boot sector; offsets in bytes from the volume's start.
struct layout {
    fat_type type = fat_type::fat12;
    std::uint32_t sector_bytes = 0, cluster_sectors = 0, reserved = 0, fats = 0;
    std::uint32_t root_entries = 0, total_sectors = 0, fat_sectors = 0;
    std::uint32_t clusters = 0;      // data clusters: numbers 2 .. clusters + 1
    std::uint32_t root_cluster = 0;  // FAT32 only
    std::uint32_t fsinfo_sector = 0; // FAT32 only; 0 when there is none
    std::uint32_t cluster_bytes = 0;
    std::uint64_t root_offset = 0;   // the fixed root of FAT12/16
    std::uint64_t data_offset = 0;   // cluster 2
};

// One open image. Not copyable; close() (or the destructor) unlocks it.
struct volume {
    volume();
    volume(const volume&) = delete;
    volume& operator=(const volume&) = delete;
    ~volume();

    int fd = -1;
    bool writable = false;
    bool device = false;     // a block device rather than a file
    std::uint32_t io_sector = 512;  // a device's logical sector: the unit of its writes
    std::uint64_t base = 0;  // the volume's first byte in the file
    layout geo;

    // FAT sectors of the first copy as read or changed; dirty ones await writing.
    std::unordered_map<std::uint32_t, std::vector<std::uint8_t>> fat_cache;
    std::vector<std::uint32_t> fat_dirty;
    // The cached sector looked up last (null when none), so that a chain followed
    // through one sector asks the map once.
    std::uint32_t last_fat_sector = 0;
    std::uint8_t* last_fat_data = nullptr;

    bool fsinfo_ok = false;
    std::uint32_t free_count = 0xFFFFFFFF, next_free = 0xFFFFFFFF;
    std::uint32_t search_from = 2;  // where the next allocation starts looking

    bool wrote = false;  // something was written since open or the last flush

    // The path opened and the node it named then; replaced is set when a change found
    // another node, or none, at the path, and refused.
    std::string path;
    std::uint64_t node_dev = 0, node_ino = 0;
    bool replaced = false;

    // The medium's other names held for as long as the volume is open: the file behind
    // a loop device (locked), the loop devices behind a file (open exclusively).
    std::vector<int> held;

    // The image as the open or Vardolin's own last write left it: times, size and
    // inode of a file; of a device, whose times stand still, its first FAT sector.
    struct state {
        std::int64_t mtime_s = 0, mtime_ns = 0, ctime_s = 0, ctime_ns = 0;
        std::uint64_t size = 0, inode = 0;
        std::vector<std::uint8_t> fat_head;
        bool operator==(const state&) const = default;
    } seen;

    // What a mount has learnt of its directories: which path entered each directory
    // cluster, which entry owns each cluster, the directories read (internal.h). Dropped
    // with the FAT cache when another program changed the image.
    std::unique_ptr<detail::kept> kept;

    // Test seam: called after each write of a change, with its step number from 1.
    void (*after_write_step)(int step) = nullptr;
    int step = 0;
};

// Opens file as a volume: the whole file (or block device), or on an MBR disk the first
// FAT partition, or partition 1-4 when partition is not 0. Refuses, with a one-line
// reason in error and nothing written, anything that is not a sound FAT volume, a link,
// anything but a regular file or a block device, an image another program holds
// locked, or a device that is mounted or held open exclusively. Opened read-only when the file cannot be
// written or has no write permission bit for anyone (even for root); every change then
// answers 05h. Every change also answers 05h, writing nothing, once the path names
// another file than the one opened, or none.
bool open(volume& v, const std::string& file, int partition, std::string& error);

// Writes what is pending to the disk (fsync). 0, or 1Fh.
int flush(volume& v);
// Flushes and closes; the volume may be opened again afterwards.
void close(volume& v);

// Paths: a directory is entered by one path per mount. One whose first cluster another
// path entered before, or that leads back to a directory on its own path, is a
// cross-link and is not entered: every call on a path through it answers 03h.
bool is_dir(volume& v, const path& dir);

// The entries of dir in slot order, "." and ".." as stored, up to the first end slot.
// Volume labels only when labels is true (their attribute has 08h). 0, 03h, or 1Fh for
// damage on the way (out then holds the entries before it).
int list(volume& v, const path& dir, std::vector<entry>& out, bool labels = false);

// One entry of dir by its DOS name (never a volume label). 0, 02h, 03h, 1Fh.
int lookup(volume& v, const path& dir, const std::string& name, entry& out);

// A file open for reading: its clusters in order, checked when it was opened.
struct file {
    std::uint32_t size = 0, pos = 0;
    std::vector<std::uint32_t> chain;  // as many clusters as the size needs, or fewer
    bool damaged = false;              // the chain ends before the size, loops or leaves
};

// 0, 02h, 03h, 05h for a directory, 1Fh.
int open_read(volume& v, const path& dir, const std::string& name, file& out);

// Up to n bytes from the file's position. 0 with got bytes (0 at the end), or 1Fh when
// nothing could be read because the chain is damaged there.
int read(volume& v, file& f, void* buf, std::size_t n, std::size_t& got);

// Changes (remove, rename, set_attr) land on the entry their path names or nowhere:
// 05h, and nothing changed, when a name of the path folds to more than one entry of its
// directory, when the entry found holds bytes no 8.3 name can hold (lower case, "\",
// control bytes, ...), or when an entry whose name holds a path separator spells the
// rest of the path. Listings show such entries as stored.

// Deletes a file. 0, 02h (also for a directory), 03h, 05h read-only or a read-only
// image, or when its chain does not fit its size or meets a cluster another entry
// claims (freeing it would free another file's clusters); 1Fh when its chain is damaged.
int remove(volume& v, const path& dir, const std::string& name);

// Renames in place or moves to another directory; never replaces anything. 0, 02h/03h
// for a missing source, 03h for a missing target directory, 05h when the target exists
// (an entry past the end slot too),
// the new name is no valid 8.3 name or folds to an existing one, a fixed root is full,
// the disk is full, or a directory would move into itself; 1Fh for damage. A directory
// is moved as soundly as a file (its ".." follows); whether it may move is for the
// caller to rule (the DOS layer keeps directories in place).
int rename(volume& v, const path& from_dir, const std::string& from, const path& to_dir,
           const std::string& to);

// The stored attribute byte; setting writes it, keeping a directory's directory bit.
// Setting 08h, 10h or a bit above 20h answers 05h. 0, 02h, 03h, 05h, 1Fh.
int get_attr(volume& v, const path& dir, const std::string& name, std::uint8_t& out);
int set_attr(volume& v, const path& dir, const std::string& name, std::uint8_t value);

}  // namespace pc::fat
