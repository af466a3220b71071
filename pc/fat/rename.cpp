// Rename and move (56h) on the image; never replaces an entry.
//
// In its own directory an entry is renamed where it stands: its long name is erased and
// the new name written into the same slot, so the entry is never missing and never
// there twice. Moved to another directory, the new entry is written first, then a
// moved directory's ".." is pointed at its new parent, then the old entry is erased: an
// interruption leaves the entry in both places at worst, never in none. Every check is
// made before the first write.
#include <cstring>

#include "pc/fat/internal.h"

namespace pc::fat {

using namespace detail;

namespace {

// Whether dir lies at or below parent\name.
bool inside(const path& dir, const path& parent, const std::string& name) {
    if (dir.size() <= parent.size()) return false;
    for (std::size_t k = 0; k < parent.size(); ++k)
        if (dir[k] != parent[k]) return false;
    return dir[parent.size()] == name;
}

// Whether any entry or label of d has this name.
bool taken(dir_data& d, const std::string& name) {
    for (std::size_t k = 0; k < d.slots() && d.slot(k)[0] != end_mark; ++k)
        if (is_live(d.slot(k)) && name_of(d.slot(k)) == name) return true;
    return false;
}

// The ".." slot of a directory, found among its first slots.
int dotdot_of(volume& v, std::uint32_t cluster, dir_data& d, std::size_t& i) {
    if (!valid_cluster(v, cluster)) return err::general_failure;
    if (int e = load_dir(v, {false, cluster}, d)) return e;
    for (std::size_t k = 0; k < d.slots() && k < 2; ++k)
        if (name_of(d.slot(k)) == ".." && (d.slot(k)[11] & attr::directory)) {
            i = k;
            return 0;
        }
    return err::general_failure;
}

void set_start(const volume& v, std::uint8_t* slot, std::uint32_t c) {
    put16(slot + 26, c);
    if (v.geo.type == fat_type::fat32) put16(slot + 20, c >> 16);
}

}  // namespace

int rename(volume& v, const path& from_dir, const std::string& from, const path& to_dir,
           const std::string& to) {
    dir_data src;
    std::size_t i = 0;
    if (int e = locate(v, from_dir, from, src, i)) return e;
    if (from == "." || from == "..") return err::access_denied;
    dir_ref target;
    if (int e = resolve(v, to_dir, target)) return e;
    std::uint8_t field[11];
    if (to == "." || to == ".." || !pack_name(to, field)) return err::access_denied;
    const bool is_dir = src.slot(i)[11] & attr::directory;
    if (is_dir && inside(to_dir, from_dir, from)) return err::access_denied;

    std::uint8_t fresh[slot_bytes];
    std::memcpy(fresh, src.slot(i), slot_bytes);
    std::memcpy(fresh, field, sizeof field);
    fresh[12] &= static_cast<std::uint8_t>(~0x18);  // no lower-case display flags on a DOS name

    if (from_dir == to_dir) {
        if (taken(src, to)) return err::access_denied;
        if (!src.ended && src.damaged) return err::general_failure;
        if (int e = begin_change(v)) return e;
        const std::size_t first = long_name_start(src, i);
        for (std::size_t k = first; k < i; ++k) src.slot(k)[0] = deleted_mark;
        std::memcpy(src.slot(i), fresh, slot_bytes);
        return write_named(v, src, first, i);
    }

    dir_data dst;
    if (int e = load_dir(v, target, dst)) return e;
    if (taken(dst, to)) return err::access_denied;
    if (!dst.ended && dst.damaged) return err::general_failure;
    dir_data moved;
    std::size_t dotdot = 0;
    if (is_dir)
        if (int e = dotdot_of(v, start_of(v, src.slot(i)), moved, dotdot)) return e;
    if (int e = begin_change(v)) return e;
    if (int e = add_entry(v, dst, fresh)) return e;
    if (is_dir) {
        const bool to_root = target.fixed_root || target.cluster == v.geo.root_cluster;
        set_start(v, moved.slot(dotdot), to_root ? 0 : target.cluster);
        if (int e = write_slots(v, moved, dotdot, 1)) return e;
    }
    return erase_entry(v, src, i);
}

}  // namespace pc::fat
