// Host trees for tests of the drive and of the DOS layer above it: a fresh temporary
// folder per tree, filled by code (files, folders, links, FIFOs, modes, times,
// user.DOSATTRIB), removed with everything in it when the tree goes. Anyone's suite may
// use it: make a tree, fill it, then mount_tree(tree) (or pc::drive::mount) and list.
//
// Also: a child process in a mount namespace of its own, for cases that need bind or
// other mounts (skipped cleanly where the machine allows none).
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "pc/drive/drive.h"

namespace drive_fixture {

class temp_tree {
public:
    temp_tree();  // under $TMPDIR or /tmp
    explicit temp_tree(const std::string& parent);
    ~temp_tree();
    temp_tree(const temp_tree&) = delete;
    temp_tree& operator=(const temp_tree&) = delete;

    const std::string& root() const { return root_; }
    std::string at(const std::string& rel) const { return rel.empty() ? root_ : root_ + "/" + rel; }

    // Each creates rel (below root) and fails the current test when the host refuses.
    void file(const std::string& rel, const std::string& content = "", mode_t mode = 0644) const;
    void dir(const std::string& rel, mode_t mode = 0755) const;
    void symlink(const std::string& target, const std::string& rel) const;
    void fifo(const std::string& rel) const;
    void sparse(const std::string& rel, std::uint64_t size) const;
    void mtime(const std::string& rel, std::time_t when) const;  // the entry itself, not a link's target
    void chmod(const std::string& rel, mode_t mode) const;

    // user.DOSATTRIB set to these exact bytes; false when the file system refuses.
    bool dosattrib(const std::string& rel, const std::string& bytes) const;
    // The raw value, or "<none>".
    std::string dosattrib_of(const std::string& rel) const;

    bool exists(const std::string& rel) const;  // without following a link
    std::string content(const std::string& rel) const;
    mode_t mode(const std::string& rel) const;

private:
    std::string root_;
};

// Mounts t as the drive; fails the current test when the drive refuses it.
void mount_tree(const temp_tree& t);

// The DOS names of dir's listing, in its order; a failed listing fails the test.
using names_t = std::vector<std::string>;
names_t names(const pc::drive::path& dir);

// Whether files in dir can carry user extended attributes.
bool user_xattrs(const std::string& dir);

// A time_t for a UTC calendar time (tests set TZ=UTC to compare DOS stamps).
std::time_t utc(int year, int month, int day, int hour, int minute, int second);
void use_tz(const char* tz);  // setenv TZ and tzset

// Runs body in a forked child inside a new mount namespace (private propagation).
// Returns the child's exit status: body's result, 77 when no namespace could be had,
// or 99 when it crashed or timed out (after timeout_s seconds).
int in_mount_namespace(const std::function<int()>& body, int timeout_s = 30);

}  // namespace drive_fixture
