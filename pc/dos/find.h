// The two halves behind find first and find next (find.cpp): which entries a search
// finds (pattern.cpp) and the snapshots of the searches under way (searches.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/drive/drive.h"

namespace pc::dos {

// A name or pattern as DOS compares them: the 8+3 fields, blank-padded, "*" filling the
// rest of its field with "?"; "." and ".." keep their dots in the name field.
struct pattern {
    char fields[11];
    bool any_name;  // every field "?": matches without comparing
};
pattern pattern_of(const std::string& canonical);
bool matches(const pattern& p, std::string_view name);
bool has_wildcard(const std::string& name);

// Mask rule: read-only and archive do not matter; an entry is found unless it has a
// hidden, system, directory (or volume) bit that the mask lacks.
bool passes_mask(std::uint8_t mask, std::uint8_t attr);

// The searches: at most 4096 snapshots, 2^20 entries in all. Snapshots never change, so
// no position can index outside one; a search is named by its slot and a check made of
// a per-run tag, the slot and the slot's generation, which changes whenever the slot
// is given up. Finished searches give up their slots first, so the outer levels of a
// walk survive any number of inner searches.
struct search_key {
    std::uint16_t slot;
    std::uint64_t check;
};
// Keeps hits (not empty) as a new search, in the slot that is free, else finished
// longest ago, else the oldest; its first entry is at position 0.
search_key keep_search(std::vector<drive::entry> hits);
// An empty vector with the room of a snapshot dropped before, for the next search's
// hits: a walk keeps a search a directory, and so takes no new room for most.
std::vector<drive::entry> spare_hits();
// The entry at position of the search, or null when the search is gone or has no more.
// Handing out the last entry counts the search as finished.
const drive::entry* found_at(const search_key& key, std::uint64_t position);

}  // namespace pc::dos
