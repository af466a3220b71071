// Scratch trees for the fuzz targets: a private folder for the whole process, the host
// calls that fill a tree, and snapshots that say whether anything in a tree changed.
//
// Invariants: the private folder is made once (mode 0700, under $TMPDIR or /tmp) and
// removed at a normal exit; nothing here ever follows a symbolic link, neither when it
// fills, reads nor removes a tree. A host call that fails while a tree is filled is a
// fault of the harness, not of the program, and aborts with the path named.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace fuzz {

// Prints "fuzz: WHAT" on standard error and aborts, so the fuzzer keeps the input.
[[noreturn]] void fail(const std::string& what);

const std::string& private_dir();

// Removes path and everything below it, without following links; a missing path is fine.
void remove_tree(const std::string& path);

void make_dir(const std::string& path);
void write_file(const std::string& path, const std::string& content, mode_t mode = 0644);
void make_symlink(const std::string& target, const std::string& path);
void make_hard_link(const std::string& existing, const std::string& path);
void set_xattr(const std::string& path, const std::string& name, const std::string& value);
// The modification time of the entry itself, never of a link's target.
void set_mtime(const std::string& path, std::int64_t seconds);

// One entry as a snapshot sees it: its kind, permission bits, size, the bytes it holds
// (a file's content, a link's target) and its extended attributes.
struct entry_state {
    char kind = '?';  // 'f' file, 'd' directory, 'l' symbolic link, '?' anything else
    mode_t mode = 0;
    std::uint64_t size = 0;
    std::string bytes;
    std::map<std::string, std::string> xattrs;
    bool operator==(const entry_state&) const = default;
};

// Every entry below a folder by its path relative to it ("A/B.TXT"), the folder itself
// left out. Names in skip are not taken from the folder's own level (nor anything below).
using snapshot = std::map<std::string, entry_state>;
snapshot take_snapshot(const std::string& dir, const std::set<std::string>& skip = {});

// The first difference between two snapshots in words, or "" when they are equal.
std::string first_difference(const snapshot& before, const snapshot& after);

}  // namespace fuzz
