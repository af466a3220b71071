// A FAT image behind the drive's face: the calls of calls.inc, made on the volume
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
// One line for standard error once the run has ended, or "": that a change found the
// image replaced (or removed) at its path and was refused.
std::string after_run_note();

#define CALL(kind, result, name, params, args) result name params;
#include "pc/drive/calls.inc"
#undef CALL

}  // namespace pc::drive::image
