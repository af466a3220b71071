// Reading ahead: while a walk goes on, a few threads list the directories it is likely
// to ask for next, so that its next listing is at hand when it asks.
//
// A walk lists a directory, then its subdirectories in DOS order, each with all below
// it before the next. The threads keep to that order, at most a few dozen directories
// ahead of the walk: the subdirectories of a directory read ahead come right after it.
// A listing made ahead is handed out only when the directory is still the same one
// (device and inode, found from the same parent by the same host name, the same chain
// from the root) and its change time is the one it had while it was read, unchanged
// from before the read to after it and older than the clock before it: so not one
// entry has been added, removed or renamed since, and the listing is the one a read
// now would give. Anything else is read again on the spot.
//
// The threads touch no name table: they name each listing in a table of its own, which
// the directory takes only when it has none yet (naming a first listing depends on
// nothing else), and make its find entries by those names, which serve only then and
// in the same time zone. Every change the drive makes drops all that was read ahead.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/drive/tree/dirs.h"

namespace pc::drive::detail {

struct made_ahead {
    dir_names table;              // the names a new table gives its entries
    std::vector<entry> entries;   // by those names in DOS order, after two places for "." and ".."
    std::uint64_t zone = 0;       // the zone of their times (stamp.h)
};

// After the drive listed dir itself: reads its subdirectories ahead, those of all that
// are directories, in the order given (indexes into all).
void read_ahead(const dir_ref& dir, const std::vector<scanned>& all, const std::vector<std::size_t>& order);

// The listing of dir made ahead, when one was made and it still stands: true, with out
// filled. What was read ahead for directories the walk passed over is dropped. Its
// entries serve only when the directory takes its table and the zone is the same; else
// the directory is read again.
bool take_ahead(const dir_ref& dir, made_ahead& out);

// A subdirectory host of the directory parent that a thread entered from the root and
// read: true, with out as it was entered, when parent has not changed since before it
// was entered (its change time, unchanged now, is older than that) and the thread went
// there through the directories of chain (the ids from the root down to parent). So the
// walk takes its descriptor instead of opening it again.
bool entered_ahead(const file_id& parent, const std::string& host, std::int64_t parent_ctime,
                   const std::vector<file_id>& chain, dir_ref& out);

// Drops all that was read ahead, once the threads are done with what they are at.
void forget_ahead();

// A listing made ahead longer ago than this is read again all the same: the walk asks
// for the next within microseconds, and nothing older is worth the doubt.
extern std::chrono::milliseconds ahead_max_age;

// For tests: waits (up to seconds) until the threads have read all within their reach;
// and how many listings made ahead were handed out so far.
void wait_ahead();
std::uint64_t ahead_handed();

}  // namespace pc::drive::detail
