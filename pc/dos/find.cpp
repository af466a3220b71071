// Find first (4Eh) and find next (4Fh): the find block at the disk transfer address.
//
// Find first takes a snapshot of the matching entries of a directory (searches.cpp).
// The search state in the 21 reserved bytes of the caller's block names the snapshot's
// slot, the position in it, and the slot's check. So a block that is copied goes on
// with its own search, and a block whose slot was reused, or whose bytes were never a
// search, ends with 12h. A failed call leaves the block as it was.
//
// On success AX is 0, which callers read as AL.
// Reserved bytes: 00h drive (3 = C:), 01h slot (16 bits), 03h position (32 bits),
// 07h check (64 bits), 0Fh-14h zero.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "pc/dos/find.h"
#include "pc/dos/internal.h"

namespace pc::dos {

namespace {

constexpr std::uint8_t drive_c = 3;

// Offsets in the find block.
constexpr std::size_t at_drive = 0x00, at_slot = 0x01, at_position = 0x03, at_check = 0x07,
                      reserved_size = 0x15, at_attr = 0x15, at_time = 0x16, at_date = 0x18,
                      at_size = 0x1A, at_name = 0x1E, name_size = 13;

// Little-endian fields of the block.
template <class T>
void put_le(std::uint8_t* p, T v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, sizeof v);
    } else {
        for (std::size_t i = 0; i < sizeof v; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}
template <class T>
T get_le(const std::uint8_t* p) {
    T v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, sizeof v);
    } else {
        for (std::size_t i = sizeof v; i-- > 0;) v = static_cast<T>(v << 8 | p[i]);
    }
    return v;
}

void fill_block(std::uint8_t* block, const drive::entry& e) {
    block[at_attr] = e.attr;
    put_le(block + at_time, e.time);
    put_le(block + at_date, e.date);
    put_le(block + at_size, e.size);
    // The name in place is zero after its last byte, as the block's field must be.
    static_assert(sizeof e.name.text == name_size);
    std::memcpy(block + at_name, e.name.c_str(), name_size);
}

}  // namespace

int svc_find_first(regs& r) {
    resolved target;
    const drive::path* dir = nullptr;
    if (int e = resolve_pattern_at(r.dx, target, dir)) return e;
    std::uint8_t* block = state().dta;
    if (!block) return drive::err::no_more_files;
    const std::uint8_t mask = static_cast<std::uint8_t>(r.cx);

    std::vector<drive::entry> hits = spare_hits();
    const bool volume_only =
        (mask & ~(drive::attr::read_only | drive::attr::archive)) == drive::attr::volume;
    // A volume has one label, in its root: a search for it alone finds it from any
    // directory of the drive, as on DOS.
    const drive::path root;
    if (volume_only && !dir->empty()) {
        if (!drive::is_dir(*dir)) return drive::err::path_not_found;
        dir = &root;
    }
    // Labels are never looked up by name: only a listing holds them.
    if (!volume_only && !has_wildcard(target.name) && target.name != "." && target.name != "..") {
        drive::entry e;
        const int code = drive::lookup(*dir, target.name, e);
        if (code == drive::err::path_not_found) return code;
        if (code == 0 && passes_mask(mask, e.attr)) hits.push_back(std::move(e));
    } else {
        if (int code = drive::list(*dir, hits, mask & drive::attr::volume)) return code;
        const pattern wanted = pattern_of(target.name);
        // Kept in place: a listing that matches whole is taken without a copy.
        hits.erase(std::remove_if(hits.begin(), hits.end(),
                                  [&](const drive::entry& e) {
                                      if (volume_only && !(e.attr & drive::attr::volume)) return true;
                                      return !passes_mask(mask, e.attr) ||
                                             !(wanted.any_name || matches(wanted, e.name));
                                  }),
                   hits.end());
        if (hits.capacity() > 2 * hits.size()) hits.shrink_to_fit();
    }
    if (hits.empty()) return drive::err::no_more_files;

    const search_key key = keep_search(std::move(hits));
    std::memset(block, 0, reserved_size);
    block[at_drive] = drive_c;
    put_le(block + at_slot, key.slot);
    put_le(block + at_position, std::uint32_t{1});
    put_le(block + at_check, key.check);
    fill_block(block, *found_at(key, 0));
    r.ax = 0;  // callers take AL 0 as "found"
    return 0;
}

int svc_find_next(regs& r) {
    std::uint8_t* block = state().dta;
    if (!block || block[at_drive] != drive_c) return drive::err::no_more_files;
    const search_key key{get_le<std::uint16_t>(block + at_slot),
                         get_le<std::uint64_t>(block + at_check)};
    const std::uint64_t position = get_le<std::uint32_t>(block + at_position);
    const drive::entry* e = found_at(key, position);
    if (!e) return drive::err::no_more_files;
    put_le(block + at_position, static_cast<std::uint32_t>(position + 1));
    fill_block(block, *e);
    r.ax = 0;
    return 0;
}

}  // namespace pc::dos
