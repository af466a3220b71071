// Host trees for every suite: a fresh temporary folder per tree, filled by code (files,
// folders, links, FIFOs, modes, times, user.DOSATTRIB, immutable flags), and removed
// with everything in it when the tree goes: permissions and immutable flags it set are
// undone first, and the removal never follows a link nor enters another mount.
//
// A host call that fails while filling a tree fails the current test and names the
// entry. Paths given to the tree are relative to its root, "/" between parts; file()
// and dir() make the missing folders above them.
//
// boot() mounts a tree as the drive and brings the machine to power-on; booted_tree
// does so as soon as it is made, with the start directory at the root.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace support {

class temp_tree {
public:
    temp_tree();  // under $TMPDIR or /tmp
    explicit temp_tree(const std::string& parent);
    ~temp_tree();
    temp_tree(const temp_tree&) = delete;
    temp_tree& operator=(const temp_tree&) = delete;

    const std::string& root() const { return root_; }
    std::string at(const std::string& rel) const { return rel.empty() ? root_ : root_ + "/" + rel; }

    void file(const std::string& rel, const std::string& content = "", mode_t mode = 0644) const;
    void dir(const std::string& rel, mode_t mode = 0755) const;
    void symlink(const std::string& target, const std::string& rel) const;
    void fifo(const std::string& rel) const;
    void sparse(const std::string& rel, std::uint64_t size) const;  // a file of that size, no blocks
    // The entry itself, never a link's target; the calendar form is UTC.
    void mtime(const std::string& rel, std::time_t when) const;
    void mtime(const std::string& rel, int year, int month, int day, int hour, int minute,
               int second) const;
    void chmod(const std::string& rel, mode_t mode) const;
    void read_only(const std::string& rel) const;  // every write bit cleared, the rest kept
    // The immutable flag (root only); false when the host refuses. Undone when the tree goes.
    bool immutable(const std::string& rel, bool on);

    // user.DOSATTRIB set to these exact bytes; false when the file system refuses.
    bool dosattrib(const std::string& rel, const std::string& bytes) const;
    // The raw value, or "<none>".
    std::string dosattrib_of(const std::string& rel) const;

    bool exists(const std::string& rel) const;  // without following a link
    std::string content(const std::string& rel) const;  // "<missing>" when it cannot be read
    mode_t mode(const std::string& rel) const;          // permission bits, 0 when missing

private:
    std::string root_;
    std::vector<std::string> immutable_;
};

// Mounts t as the drive, makes start the DOS start directory and powers the machine on;
// a refusal fails the current test.
void boot(const temp_tree& t, const std::string& start = "\\");

// A tree that is the drive from the start: mounted, the machine at power-on, the start
// directory the root. Entries made later are seen, as the drive reads the host afresh.
struct booted_tree : temp_tree {
    booted_tree() { boot(*this); }
};

// A time_t for a UTC calendar time (tests set TZ=UTC to compare DOS stamps).
std::time_t utc(int year, int month, int day, int hour, int minute, int second);
void use_tz(const char* tz);  // setenv TZ and tzset

}  // namespace support
