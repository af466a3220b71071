// Writing directory slots: changed slots sector by sector, an entry erased with its long
// name, and a new entry placed in the first free slot of a directory grown if need be.
//
// Orders that keep an interrupted change harmless: an entry and its long name, changed
// together, are written sector by sector so that a long name is never left without the
// part that starts it (fsck.fat cannot mend that), only at worst without its entry, a
// leftover that fsck.fat drops by itself: the entry's sector first when it holds a part
// of the name, else last, and the other sectors from the entry's end backwards. A slot
// made the new end is written before the slot before it is filled; a new cluster is
// cleared, then marked in use, then linked, then written into.
//
// add_entry is the one place a new entry's slot is chosen: only a free slot (00h or
// E5h) is ever written into, never one an entry past the end slot stands in.
#include <cstring>
#include <utility>
#include <vector>

#include "pc/fat/internal.h"

namespace pc::fat::detail {

namespace {

int place(volume& v, dir_data& d, std::size_t k, const std::uint8_t* slot) {
    std::memcpy(d.slot(k), slot, slot_bytes);
    return write_slots(v, d, k, 1);
}

// The directory one cluster longer: cleared, taken, then linked at its end.
int grow(volume& v, dir_data& d) {
    const std::uint32_t per = v.geo.cluster_bytes / slot_bytes;
    if (d.ref.fixed_root || d.capacity + per > max_dir_slots) return err::access_denied;
    std::uint32_t c = 0;
    if (int e = find_free(v, c)) return e;
    const std::vector<std::uint8_t> zeros(v.geo.cluster_bytes, 0);
    if (int e = write_at(v, cluster_offset(v, c), zeros.data(), zeros.size())) return e;
    if (int e = note_free(v, -1, c)) return e;  // counted taken first: never more free than there is
    int e = set_link(v, c, end_link(v));
    if (e == 0) e = commit_fat(v);
    if (e == 0) e = set_link(v, d.clusters.back(), c);
    if (e == 0) e = commit_fat(v);
    if (e) {
        forget_fat(v);
        return e;
    }
    owners_grown(v, d.clusters.front(), c);
    d.clusters.push_back(c);
    d.bytes.insert(d.bytes.end(), zeros.begin(), zeros.end());
    d.capacity += per;
    d.ended = true;
    return 0;
}

}  // namespace

int write_slots(volume& v, dir_data& d, std::size_t first, std::size_t count) {
    const std::uint64_t bps = v.geo.sector_bytes;
    for (std::size_t k = first, end = first + count; k < end;) {
        const std::uint64_t off = slot_offset(v, d, k);
        std::size_t j = k + 1;
        while (j < end && slot_offset(v, d, j) == off + (j - k) * slot_bytes &&
               slot_offset(v, d, j) / bps == off / bps)
            ++j;
        if (int e = write_at(v, off, d.slot(k), (j - k) * slot_bytes)) return e;
        k = j;
    }
    return 0;
}

std::size_t long_name_start(dir_data& d, std::size_t i) {
    const std::uint8_t sum = long_name_sum(d.slot(i));
    std::size_t k = i;
    for (std::uint8_t order = 1; k > 0; ++order) {
        const std::uint8_t* s = d.slot(k - 1);
        if (s[0] == deleted_mark || (s[11] & 0x3F) != long_name_attr || s[13] != sum || (s[0] & 0xBF) != order)
            break;
        --k;
        if (s[0] & 0x40) break;  // the name's last part, stored first
    }
    return k;
}

int write_named(volume& v, dir_data& d, std::size_t first, std::size_t i) {
    const std::uint64_t bps = v.geo.sector_bytes;
    // The runs of slots that share a sector, in slot order; the entry's is the last.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t k = first; k <= i; ++k) {
        const std::uint64_t off = slot_offset(v, d, k);
        if (!runs.empty() && slot_offset(v, d, k - 1) / bps == off / bps &&
            slot_offset(v, d, k - 1) + slot_bytes == off)
            ++runs.back().second;
        else
            runs.push_back({k, 1});
    }
    const auto entry_run = runs.back();
    runs.pop_back();
    const bool entry_holds_name = entry_run.first < i;
    if (entry_holds_name)
        if (int e = write_slots(v, d, entry_run.first, entry_run.second)) return e;
    for (auto r = runs.rbegin(); r != runs.rend(); ++r)
        if (int e = write_slots(v, d, r->first, r->second)) return e;
    return entry_holds_name ? 0 : write_slots(v, d, entry_run.first, entry_run.second);
}

int erase_entry(volume& v, dir_data& d, std::size_t i) {
    const std::size_t first = long_name_start(d, i);
    for (std::size_t k = first; k <= i; ++k) d.slot(k)[0] = deleted_mark;
    return write_named(v, d, first, i);
}

int add_entry(volume& v, dir_data& d, const std::uint8_t* slot, std::size_t& at) {
    std::size_t k = 0;
    while (k < d.slots() && d.slot(k)[0] != deleted_mark && d.slot(k)[0] != end_mark) ++k;
    at = k;
    if (k == d.slots()) {
        if (d.damaged) return err::general_failure;
        if (int e = grow(v, d)) return e;
        return place(v, d, k, slot);
    }
    // Taking the end slot: the slot after it ends the directory from now on. It must be
    // free already, for an entry after an end slot is one fsck.fat counts: overwriting
    // it would destroy a file. Any other free slot lies past the end, where DOS would
    // not see the new entry, so the change is refused.
    if (d.slot(k)[0] == end_mark && k + 1 < d.slots() && d.slot(k + 1)[0] != end_mark) {
        if (d.slot(k + 1)[0] != deleted_mark) return err::access_denied;
        std::memset(d.slot(k + 1), 0, slot_bytes);
        if (slot_offset(v, d, k + 1) / v.geo.sector_bytes == slot_offset(v, d, k) / v.geo.sector_bytes) {
            std::memcpy(d.slot(k), slot, slot_bytes);
            return write_slots(v, d, k, 2);
        }
        if (int e = write_slots(v, d, k + 1, 1)) return e;
    }
    return place(v, d, k, slot);
}

}  // namespace pc::fat::detail
