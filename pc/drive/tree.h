// The host tree behind the drive's face: the same calls as drive.h, made on the host
// directory that mount_tree took as the root. The face (face.cpp) hands every call here
// while a host directory is the drive; their rules are drive.h's.
#pragma once
#include <string>
#include <vector>

#include "pc/drive/drive.h"

namespace pc::drive::tree {

bool mount(const std::string& host_dir, std::string& error);
// Lets go of the root and of every descriptor, listing and name table kept.
void unmount();
bool mounted();
bool is_dir(const path& dir);
int list(const path& dir, std::vector<entry>& out);
int lookup(const path& dir, const std::string& name, entry& out);
// A host descriptor the caller owns.
int open_read(const path& dir, const std::string& name, int& fd);
int open_write(const path& dir, const std::string& name, bool append, int& fd);
int remove(const path& dir, const std::string& name);
int rename(const path& from_dir, const std::string& from, const path& to_dir,
           const std::string& to);
int get_attr(const path& dir, const std::string& name, std::uint8_t& out);
int set_attr(const path& dir, const std::string& name, std::uint8_t value);
bool host_cwd_on_drive(path& out);

}  // namespace pc::drive::tree
