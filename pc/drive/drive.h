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
// What the user should hear once the run has ended, one line (without its end), or "":
// on an image, a change refused because the image was replaced (image.h); on a host
// tree, the directories that could not be listed since the mount, how many and why
// (tree.h).
std::string after_run_note();
// The heap's pages are made resident on a thread of the drive's where it has one to
// spare (more than one CPU), rather than by the walk as it cuts blocks.
void lend_heap_a_thread();

// A file of either drive: on a host tree fd, a host descriptor; on an image, image
// (the FAT core's file). Whoever holds it owns it: letting go closes the descriptor.
template <class image_file>
struct drive_file {
    int fd = -1;
    std::unique_ptr<image_file> image;
    drive_file();
    ~drive_file();
    drive_file(drive_file&& o) noexcept;
    drive_file& operator=(drive_file&& o) noexcept;
};

// A file open for reading, read in order from its start: the host descriptor opened
// without following links and without blocking, or the file's clusters on an image.
using open_file = drive_file<fat::file>;
// A file open for writing at its end (a redirected standard output). Let go without
// close_out, a host file is closed; an image file's entry is left as it stood (its new
// clusters are lost clusters then).
using out_file = drive_file<fat::out_file>;

#define CALL(kind, result, name, params, args) result name params;
#include "pc/drive/calls.inc"
#undef CALL

// Without volume labels.
inline int list(const path& dir, std::vector<entry>& out) { return list(dir, out, false); }

}  // namespace pc::drive
