// The reader line: threads that list the directories a walk is likely to ask for next,
// so that its next listing is at hand when it asks. The rest of the tree includes of it
// this header alone (ahead.cpp, the line; ahead_read.cpp, one read; ahead_node.h, what
// they share). tests/include_rule.sh checks it.
//
// Threads of the drive (each kind starts with its first use; sized from the CPUs the
// process may run on, threads/cpus.h: a reader and a kept thread a CPU but the walk's;
// none on one CPU, and then the walk does all alone, as in a forked child):
//  - the walk's thread, the caller of the drive's face. All of the tree runs on it but
//    what says otherwise where it is defined (a line "Threads: ..."): root(), the kept
//    resolution (resolve.cpp), the drive's name tables (names_of), the mount watch.
//  - readers (here, up to 12) list the directories the walk will ask for next. Each
//    reads root() and what its node holds, opens, lists and stats through descriptors
//    of its own (its directory opened from the root in one call that the kernel keeps
//    below it; without openat2 one name at a time, by way of the chain it entered
//    last), names entries in a table of its own (never names_of), starts a watch on a
//    directory with subdirectories (watch.h: watch_ahead; the node holds it until the
//    walk takes it over, and removes it when it goes untaken), and writes only its
//    node and the line (under the line lock). Between reads it closes the descriptors
//    and frees the nodes the walk's thread let go of (dirs.h: close_soon), which no
//    one uses after. The walk's thread reads nodes the same way while it waits for one
//    being read, and looks at the nodes it took (their state, then what was read)
//    without the lock.
//  - the kept threads and one namer at a time (threads/pool.h) run the ranges of a
//    split made by the walk or a reader, and name a big directory beside the walk; a
//    range touches only its own items, the namer only its table.
//
// Locks: the line lock (ahead.cpp) guards the line, each node's place in it, the era,
// the count of reads under way, the stop flag and the nodes left to free; the bin lock,
// taken after it when both are, the descriptors left to close. A node's state is
// atomic, and what a reader fills in is written before the state says read and read
// only after. The kit's locks and atomics are its own (threads/pool.h,
// threads/zone.h, threads/fork.h).
//
// What was read ahead is served (take_ahead, entered_ahead) only when it is what the
// walk would read now: the same directory (device and inode), found from the same
// parent by the same host name along the same chain from the root, its change time
// the one it had before the read and after it and trusted (host.h: ctime_trusted),
// read less than ahead_max_age ago, named only when the directory has no table yet
// and in the zone in force. Anything else the walk reads again on the spot.
//
// Who drops it: forget_ahead drops all and returns once no read is under way (a read
// under way meanwhile belongs to an older era and is thrown away). The face calls it
// before every change it makes (tree::before_change), unmount (and so every mount)
// before it lets the root go, and resolution when the host's mounts moved. take_ahead
// drops what the walk passed over.
//
// What must not change while readers run: root(), which only mount and unmount set,
// after forget_ahead; the drive's name tables, which readers never touch; the process's
// mounts as the drive last saw them (a change drops all, above).
//
// Waits: no spin or sleep-and-poll loop. The line's waiters sleep on condition
// variables, and the line lock tries a little before it sleeps, as the C library's
// adaptive mutex does. A reader with nothing in reach sleeps until the line brings
// enough within reach (eight waiting, or all there is): whoever changes the line wakes
// one sleeper then, when every reader sleeps, and a reader that takes a directory
// wakes the next while enough waits, so the walk wakes at most one thread a change and
// none while a reader is awake to see the change; each wake goes out once the line
// lock is given back. The walk that asks for a directory being read first reads what
// waits beyond it in reach, then waits for that read a few milliseconds at most, then
// reads it itself. Around a fork the line is held with no read under way
// (threads/fork.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/drive/tree/dirs.h"

namespace pc::drive::detail {

// A walk lists a directory, then its subdirectories in DOS order, each with all below
// it before the next; the readers keep to that order, at most a few dozen directories
// ahead: the subdirectories of a directory read ahead come right after it.

struct made_ahead {
    dir_names table;              // the names a new table gives its entries
    std::vector<entry> entries;   // by those names in DOS order, after two places for "." and ".."
    std::uint64_t zone = 0;       // the zone of their times (threads/zone.h)
};

// After the drive listed dir itself: reads its subdirectories ahead, those of
// listed.all that are directories, in the order given (indexes into it).
void read_ahead(const dir_ref& dir, const dir_listing& listed, const std::vector<std::size_t>& order);

// The listing of dir made ahead, when one was made and it still stands: true, with out
// filled (its entries copied into out.entries, whose room they reuse). What was read
// ahead for directories the walk passed over is dropped. Its entries serve only when
// the directory takes its table and the zone is the same; else the directory is read
// again.
bool take_ahead(const dir_ref& dir, made_ahead& out);

// A subdirectory host of the directory parent that a thread entered from the root and
// read: true, with its descriptor and stat as it was entered, when parent has not
// changed since before it was entered (its change time, unchanged now, is older than
// that) and the thread went there through the directories of chain (the ids from the
// root down to parent). So the walk takes its descriptor instead of opening it again,
// and the watch the thread started on it, when it did (wd, else -1; news_before as
// watch.h's watch_ahead gave it), which is the walk's from then on.
bool entered_ahead(const file_id& parent, const std::string& host, std::int64_t parent_ctime,
                   const std::vector<file_id>& chain, dir_fd& fd, host_stat& st, int& wd,
                   std::uint64_t& news_before);

// The count of news read (watch.h: read_news), published by the walk once what it read
// is noted, for a reader to read before it starts a watch (watch_ahead), so that a
// report of that watch comes in a later count. Threads: publish the walk's, the other any.
void publish_news_read(std::uint64_t count);
std::uint64_t news_read_so_far();

// Drops all that was read ahead, once the threads are done with what they are at.
void forget_ahead();

// Closes now the descriptors handed to the readers to close (dirs.h: close_soon).
void close_handed();

}  // namespace pc::drive::detail
