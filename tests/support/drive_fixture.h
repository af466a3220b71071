// Helpers for the tests of the drive: a tree (tests/support/temp_tree.h) mounted as the
// drive on its own, a directory's DOS names, whether the host keeps user xattrs, and a
// child process in a mount namespace of its own, for cases that need bind or other
// mounts (skipped cleanly where the machine allows none).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "pc/drive/drive.h"
#include "tests/support/temp_tree.h"

namespace drive_fixture {

// Mounts t as the drive; fails the current test when the drive refuses it.
void mount_tree(const support::temp_tree& t);

// Waits until the coarse clock, which the drive compares change times with, is past
// every change made so far: a change time the drive trusts only from then on.
void settle();

// The DOS names of dir's listing, in its order; a failed listing fails the test.
using names_t = std::vector<std::string>;
names_t names(const pc::drive::path& dir);

// Whether files in dir can carry user extended attributes.
bool user_xattrs(const std::string& dir);

// Runs body in a forked child inside a new mount namespace (private propagation).
// Returns the child's exit status: body's result, 77 when no namespace could be had,
// or 99 when it crashed or timed out (after timeout_s seconds).
int in_mount_namespace(const std::function<int()>& body, int timeout_s = 30);

}  // namespace drive_fixture
