// Rename and move (56h) on the image; never replaces an entry.
//
// In its own directory an entry is renamed where it stands: its long name is erased and
// the new name written into the same slot, so the entry is never missing and never
// there twice. Moved to another directory, the new entry is written first, then a
// moved directory's ".." is pointed at its new parent, then the old entry is erased: an
// interruption leaves the entry in both places at worst, never in none. Every check is
// made before the first write. The volume moves a directory as soundly as a file (its
// ".." follows, and never into itself); whether a directory may move at all is the DOS
// layer's rule, which keeps directories in place on every drive.
#include <cstring>
#include <unordered_set>

#include "pc/fat/internal.h"

namespace pc::fat {

using namespace detail;

namespace {

// Whether the directory at cluster top is dir or holds it at any depth. Asked of the
// clusters, not of the paths: on a damaged image two paths may name one directory.
// Each directory is looked at once, so shared or looping clusters end the search, and
// one that cannot be read holds nothing more.
bool holds(volume& v, std::uint32_t top, const dir_ref& dir) {
    const std::uint32_t want = dir.fixed_root ? 0 : dir.cluster;
    if (top == want) return true;
    std::unordered_set<std::uint32_t> seen{top};
    std::vector<std::uint32_t> todo{top};
    while (!todo.empty()) {
        dir_data d;
        const std::uint32_t c = todo.back();
        todo.pop_back();
        if (load_dir(v, {false, c}, d)) continue;
        for (std::size_t k = 0; k < d.slots() && d.slot(k)[0] != end_mark; ++k) {
            const std::uint8_t* s = d.slot(k);
            if (!is_live(s) || is_label(s) || !(s[11] & attr::directory)) continue;
            const std::string name = name_of(s);
            const std::uint32_t sub = start_of(v, s);
            if (name == "." || name == ".." || !valid_cluster(v, sub) || !seen.insert(sub).second) continue;
            if (sub == want) return true;
            todo.push_back(sub);
        }
    }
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
    fresh_start(v);
    dir_data src;
    std::size_t i = 0;
    if (int e = locate(v, from_dir, from, src, i, true)) return e;
    if (from == "." || from == "..") return err::access_denied;
    dir_ref target;
    if (int e = resolve(v, to_dir, target, true, to)) return e;
    std::uint8_t field[11];
    if (to == "." || to == ".." || !pack_name(to, field)) return err::access_denied;
    const bool is_dir = src.slot(i)[11] & attr::directory;
    if (is_dir && from_dir != to_dir) {
        const std::uint32_t c = start_of(v, src.slot(i));
        if (!valid_cluster(v, c)) return err::general_failure;
        if (holds(v, c, target)) return err::access_denied;
    }

    std::uint8_t fresh[slot_bytes];
    std::memcpy(fresh, src.slot(i), slot_bytes);
    std::memcpy(fresh, field, sizeof field);
    fresh[12] &= static_cast<std::uint8_t>(~0x18);  // no lower-case display flags on a DOS name

    if (from_dir == to_dir) {
        if (int e = name_taken(v, src.ref, to)) return e;
        if (!src.ended && src.damaged) return err::general_failure;
        if (int e = begin_change(v)) return e;
        const std::size_t first = long_name_start(src, i);
        for (std::size_t k = first; k < i; ++k) src.slot(k)[0] = deleted_mark;
        std::memcpy(src.slot(i), fresh, slot_bytes);
        if (int e = write_named(v, src, first, i)) return e;
        if (is_dir) entered_moved(v, from_dir, from, to_dir, to);
        return 0;
    }

    dir_data dst;
    if (int e = load_dir(v, target, dst)) return e;
    if (int e = name_taken(v, target, to)) return e;
    if (!dst.ended && dst.damaged) return err::general_failure;
    dir_data moved;
    std::size_t dotdot = 0;
    if (is_dir)
        if (int e = dotdot_of(v, start_of(v, src.slot(i)), moved, dotdot)) return e;
    if (int e = begin_change(v)) return e;
    std::size_t at = 0;
    if (int e = add_entry(v, dst, fresh, at)) return e;
    owners_moved(v, slot_key(src, i), slot_key(dst, at));
    if (is_dir && from_dir != to_dir) {
        const bool to_root = target.fixed_root || target.cluster == v.geo.root_cluster;
        set_start(v, moved.slot(dotdot), to_root ? 0 : target.cluster);
        if (int e = write_slots(v, moved, dotdot, 1)) return e;
    }
    if (int e = erase_entry(v, src, i)) return e;
    if (is_dir) entered_moved(v, from_dir, from, to_dir, to);
    return 0;
}

}  // namespace pc::fat
