// The host tree behind the drive's face: the calls of calls.inc, made on the host
// directory that mount took as the root. The face (face.cpp) hands every call here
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

// Before every call that changes the drive: drops all that was read ahead.
void before_change();

#define CALL(kind, result, name, params, args) result name params;
#include "pc/drive/calls.inc"
#undef CALL

}  // namespace pc::drive::tree
