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
// Inside, only the host calls (host.h) answer with errno; all above them answer these
// codes, by name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pc::fat {
struct file;
}

namespace pc::drive {

// A directory by its DOS components below the root: {} is the root, {"DOS", "UTIL"} is
// \DOS\UTIL. Components are canonical: upper-case valid 8.3 names, no "." or "..".
using path = std::vector<std::string>;

namespace attr {
constexpr std::uint8_t read_only = 0x01, hidden = 0x02, system = 0x04, volume = 0x08,
                       directory = 0x10, archive = 0x20;
}

namespace err {
constexpr int none = 0x00, bad_function = 0x01, file_not_found = 0x02, path_not_found = 0x03,
              too_many_open = 0x04, access_denied = 0x05, bad_handle = 0x06,
              bad_access_code = 0x0C, bad_drive = 0x0F, current_dir = 0x10,
              not_same_device = 0x11, no_more_files = 0x12, general_failure = 0x1F;
}

struct entry {
    std::string name;          // as find returns it: "FOO.TXT", "DOS", "." or ".."
    std::uint8_t attr = 0;     // the DOS attribute byte
    std::uint16_t time = 0;    // h<<11 | m<<5 | s/2, local time
    std::uint16_t date = 0;    // (y-1980)<<9 | month<<5 | day, clamped to 1980-2107
    std::uint32_t size = 0;    // FFFFFFFFh for 4 GiB and more; 0 for directories
};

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

// Whether dir names a directory of the drive.
bool is_dir(const path& dir);

// The entries of dir in DOS order: "." and ".." first unless dir is the root, then by
// ascending bytes of the DOS name (on an image: slot order). 0, or 03h when dir is not a
// directory of the drive. Volume labels (08h) only with labels, and only on an image.
int list(const path& dir, std::vector<entry>& out, bool labels = false);

// One entry of dir by its DOS name (no wildcards). 0, 02h, or 03h for a missing dir.
int lookup(const path& dir, const std::string& name, entry& out);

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

// Opens a regular file for reading. 0, 02h, 03h, 05h for a directory.
int open_read(const path& dir, const std::string& name, open_file& out);
// Up to n bytes from where the last read ended, fewer only at the end of the file:
// 0 with got, or 1Fh when the host or the image fails.
int read_file(open_file& f, void* buf, std::size_t n, std::size_t& got);

// Creates (or empties, or appends to) a file for a redirection of standard output.
// A new file is created on the host under its DOS name. 0, 03h, 05h (also for a file
// with more than one host link: its other names may lie outside the drive; on an image,
// for every file, as nothing is created or written there).
int open_write(const path& dir, const std::string& name, bool append, int& fd);

// Deletes one file. 0, 02h (also for a directory: delete finds files only), 03h, 05h
// (read-only).
int remove(const path& dir, const std::string& name);

// Renames or moves one entry; never replaces anything, even against a race. The new
// entry is created on the host under its DOS name. 0, 02h/03h for a missing source,
// 03h for a missing target directory, 05h when the target exists, or when another
// process moved either directory out of the drive meanwhile (the entry is moved back).
int rename(const path& from_dir, const std::string& from, const path& to_dir,
           const std::string& to);

// Attribute byte of one entry; setting writes the permission bits and user.DOSATTRIB.
// 0, 02h, 03h; 05h when the file system refuses the change, or for a file with more
// than one host link, whose mode and attributes its other names share (nothing is
// changed then). Delete and rename touch only the one name, so such a file allows them.
int get_attr(const path& dir, const std::string& name, std::uint8_t& out);
int set_attr(const path& dir, const std::string& name, std::uint8_t value);

// The host's current directory as a DOS path, when it lies inside the drive (never on
// an image).
bool host_cwd_on_drive(path& out);

}  // namespace pc::drive
