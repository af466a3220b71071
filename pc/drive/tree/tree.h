// The host tree behind the drive's face: the calls of calls.inc, made on the host
// directory that mount took as the root. The face (face.cpp) hands every call here
// while a host directory is the drive; their rules are drive.h's.
//
// The room: host calls and the root (host.*), directories resolved and kept
// (dirs.h, resolve.cpp, beneath.cpp), one directory read (read_dir.cpp), listing and
// look-up (list.cpp, entries.*), DOS names and ~N aliases (names.*, alias.*,
// nametable.*, tables.cpp), attributes (dosattr.*), times and sizes (stamp.*),
// changes (changes.cpp), files (files.cpp), mounting (mount.cpp), watches on the
// kept directories and news of the host (watch.*), the reader line that lists
// directories ahead of the walk (ahead.h, its face; ahead.cpp, ahead_read.cpp,
// ahead_node.h), and test seams (test_seams.h). Its threads are the thread kit's
// (pc/drive/threads), which includes nothing of the tree. ahead.h says which threads
// run and what they may touch; all here runs on the walk's thread but what says
// otherwise, in a line "Threads: ..." where it is defined.
#pragma once
#include <string>
#include <vector>

#include "pc/drive/drive.h"

namespace pc::drive::tree {

bool mount(const std::string& host_dir, std::string& error);
// Lets go of the root and of every descriptor, listing and name table kept.
void unmount();
bool mounted();

// Before every call that changes the drive: drops all that was read ahead.
void before_change();

// The directories that could not be listed since the mount (unread.h), as one line
// without its end: how many, the first few host paths and why; empty when none.
std::string unread_report();

#define CALL(kind, result, name, params, args) result name params;
#include "pc/drive/calls.inc"
#undef CALL

}  // namespace pc::drive::tree
