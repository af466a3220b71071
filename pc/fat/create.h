// A file created and written on the image as DOS does it for a redirected standard
// output: create (3Ch: a new entry in the first free slot, or an existing file emptied),
// open at the end (3Dh and 42h, for >>), write (40h: clusters taken from the first free
// one, every FAT copy alike, FSInfo kept true), close (3Eh: the entry's first cluster,
// size, time and date written).
//
// Bytes wait in the file until they fill its last cluster (or the close), so a change is
// made a cluster at a time, as DOS's own buffers write. Write order: a cluster's data,
// then its FAT entry marked as the end of the clusters taken since the open, then the
// link to it from the one taken before; at the close, the link from the file's old last
// cluster, then the entry. So a run cut short leaves at worst lost clusters (those taken
// since the open), or for one step of the close an appended file's chain longer than
// its size; never a chain that holds clusters marked free, never a byte of the old file
// changed. Every call is a change of its own: the image read afresh first, as another
// program may have written it meanwhile, and the entry and the chains' ends checked to
// be still as the file left them; when they are not, nothing more is written (05h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/fat/fat.h"

namespace pc::fat {

struct out_file {
    std::uint64_t slot_at = 0;       // the entry's slot, bytes from the volume's start
    std::uint8_t name[11] = {};      // the entry's name as its slot holds it
    std::uint32_t entry_first = 0;   // first cluster and size as the entry holds them
    std::uint32_t entry_size = 0;
    std::uint32_t kept_last = 0;     // the last cluster the entry's chain holds; 0: none
    std::uint32_t new_first = 0, new_last = 0;  // clusters taken since the open, linked
                                                // among themselves only; 0: none
    std::uint32_t size = 0;          // bytes of the file on the disk
    std::vector<std::uint8_t> waiting;  // bytes after those, within the last cluster
    bool written = false;            // a write since the open: the close updates the entry
    bool failed = false;             // a change was refused: nothing more is written
    bool full = false;               // the disk is full: no byte more, the close still
                                     // writes the entry with what is on the disk
};

// dir\name created (or emptied), or with append opened at its end (created when it is
// missing). 0, 03h, 05h for a directory, a read-only file or image, a name DOS cannot
// tell from another, a new name a label or an entry past the end slot has already, a
// chain another entry shares or that does not fit the size, a full root or disk; 1Fh
// for damage.
int create(volume& v, const path& dir, const std::string& name, bool append, out_file& out);

// n bytes at the file's end. 0, 05h when the disk is full (what fitted is written, and
// the close keeps it) or the entry is no longer the file's, 1Fh when the image fails;
// after a failure every later write answers 05h, and so does the close, which after a
// full disk still writes the entry.
int write(volume& v, out_file& f, const void* buf, std::size_t n);

// The entry brought up to date, when anything was written. 0, 05h, 1Fh.
int close_out(volume& v, out_file& f);

}  // namespace pc::fat
