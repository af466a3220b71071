// The drive: a host directory tree, or a FAT image file, seen as DOS drive C:.
//
// On an image, names, attributes, times and sizes are those stored in its directory
// slots, entries come in slot order ("." and ".." as stored), and every change is made
// by the FAT core (pc/fat) in an order that an interruption cannot turn into damage
// worse than lost clusters. What follows describes the host tree.
//
// Every host call is made relative to the root's directory descriptor, one component at
// a time, never through a joined host path, and never follows a symbolic link or leaves
// the root's file system. Symbolic links, special files, other mounts and directories
// that are their own ancestors are not on the drive at all. Names are DOS names (8.3,
// upper case, code page 437); host names that are no valid 8.3 name, or that clash after
// folding, get a ~N alias that stays the same for the whole run.
//
// Every function answers with a DOS error code: 0 on success, never a host errno.
// Inside, only the host calls (tree/host.h) answer with errno; all above them answer
// these codes, by name. The calls themselves are listed once, in calls.inc.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/drive/types.h"

namespace pc::fat {
struct file;
struct out_file;
}

namespace pc::drive {

// Takes a host directory as the root, or opens and locks a regular file as a FAT image
// (its first FAT partition, or partition 1-4 of an MBR disk when partition is not 0).
// False with a one-line message, and nothing written, for anything else: a missing
// path, a file that is no sound FAT volume or is locked by another program, a
// partition on a directory or one the disk lacks.
bool mount(const std::string& host_path, std::string& error, int partition = 0);
bool mounted();
// Lets the drive go: the image synced, closed and unlocked, every host descriptor the
// drive kept closed. A later call needs a new mount.
void unmount();
// What the user should hear once the run has ended, one line, or "".
std::string after_run_note();

// A file open for reading, read in order from its start. On a host tree fd is a host
// descriptor, opened without following links and without blocking; on an image, image
// holds the file's clusters. Whoever holds it owns it: letting go closes the file.
struct open_file {
    int fd = -1;
    std::unique_ptr<fat::file> image;
    open_file();
    ~open_file();
    open_file(open_file&& o) noexcept;
    open_file& operator=(open_file&& o) noexcept;
};

// A file open for writing at its end (a redirected standard output): on a host tree a
// host descriptor, on an image the file being written. Let go without close_out, a
// host file is closed; an image file's entry is left as it stood (its new clusters
// are lost clusters then).
struct out_file {
    int fd = -1;
    std::unique_ptr<fat::out_file> image;
    out_file();
    ~out_file();
    out_file(out_file&& o) noexcept;
    out_file& operator=(out_file&& o) noexcept;
};

#define CALL(kind, result, name, params, args) result name params;
#include "pc/drive/calls.inc"
#undef CALL

// Without volume labels.
inline int list(const path& dir, std::vector<entry>& out) { return list(dir, out, false); }

}  // namespace pc::drive
