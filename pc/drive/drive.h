// The drive: a host directory tree seen as DOS drive C:.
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
#include <cstdint>
#include <string>
#include <vector>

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

// Takes the host directory as the root. False with a message if it is not a directory.
bool mount(const std::string& host_dir, std::string& error);
bool mounted();

// Whether dir names a directory of the drive.
bool is_dir(const path& dir);

// The entries of dir in DOS order: "." and ".." first unless dir is the root, then by
// ascending bytes of the DOS name. 0, or 03h when dir is not a directory of the drive.
int list(const path& dir, std::vector<entry>& out);

// One entry of dir by its DOS name (no wildcards). 0, 02h, or 03h for a missing dir.
int lookup(const path& dir, const std::string& name, entry& out);

// Opens a regular file for reading: a host descriptor the caller owns, opened without
// following links and without blocking. 0, 02h, 03h, 05h for a directory.
int open_read(const path& dir, const std::string& name, int& fd);

// Creates (or empties, or appends to) a file for a redirection of standard output.
// A new file is created on the host under its DOS name. 0, 03h, 05h.
int open_write(const path& dir, const std::string& name, bool append, int& fd);

// Deletes one file. 0, 02h, 03h, 05h (read-only or a directory).
int remove(const path& dir, const std::string& name);

// Renames or moves one entry; never replaces anything, even against a race. The new
// entry is created on the host under its DOS name. 0, 02h/03h for a missing source,
// 03h for a missing target directory, 05h when the target exists.
int rename(const path& from_dir, const std::string& from, const path& to_dir,
           const std::string& to);

// Attribute byte of one entry; setting writes the permission bits and user.DOSATTRIB.
// 0, 02h, 03h; 05h when the file system refuses the change or the file has other host
// links, whose names would change with it (nothing is changed then).
int get_attr(const path& dir, const std::string& name, std::uint8_t& out);
int set_attr(const path& dir, const std::string& name, std::uint8_t value);

// The host's current directory as a DOS path, when it lies inside the drive.
bool host_cwd_on_drive(path& out);

}  // namespace pc::drive
