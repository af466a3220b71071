// A FAT image behind the drive's face: the same calls as drive.h, made on the volume
// that mount took, through the FAT core (pc/fat). The face (face.cpp) hands every call
// here while an image is the drive; the answers are the host tree's codes for the same
// cases, and every change is on the disk (fsync) before its call returns.
#pragma once
#include <string>
#include <vector>

#include "pc/drive/drive.h"
#include "pc/fat/fat.h"

namespace pc::drive::image {

// Opens and locks the image file (partition 0: the whole file or the first FAT
// partition). False with a message naming the file otherwise; nothing is written.
bool mount(const std::string& file, int partition, std::string& error);
void unmount();  // flushes and unlocks
bool mounted();

// The mounted volume itself, for test entries that cut changes short.
fat::volume& volume();

bool is_dir(const path& dir);
int list(const path& dir, std::vector<entry>& out, bool labels);
int lookup(const path& dir, const std::string& name, entry& out);
int open_read(const path& dir, const std::string& name, fat::file& out);
int read(fat::file& f, void* buf, std::size_t n, std::size_t& got);
// No file is created or written on an image: 03h for a missing directory, else 05h.
int open_write(const path& dir, const std::string& name);
int remove(const path& dir, const std::string& name);
int rename(const path& from_dir, const std::string& from, const path& to_dir,
           const std::string& to);
int get_attr(const path& dir, const std::string& name, std::uint8_t& out);
int set_attr(const path& dir, const std::string& name, std::uint8_t value);

}  // namespace pc::drive::image
