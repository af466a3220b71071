// Find first (4Eh) and find next (4Fh).
//
// Find first takes a snapshot of the matching entries of a directory into a slot of a
// bounded table (4096 slots, 2^20 entries in all). The search state in the 21 reserved
// bytes of the caller's block names the slot, the position in its snapshot, and a check
// made of a per-run tag, the slot and the slot's generation. So a block that is copied
// goes on with its own search, and a block whose slot was reused, or whose bytes were
// never a search, ends with 12h. Snapshots never change, so no state can index outside
// one. Finished searches give up their slots first, so the outer levels of a walk
// survive any number of inner searches.
//
// On success AX is 0, which callers read as AL.
// Reserved bytes: 00h drive (3 = C:), 01h slot (16 bits), 03h position (32 bits),
// 07h check (64 bits), 0Fh-14h zero.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "pc/dos/internal.h"

namespace pc::dos {

namespace {

using drive::attr::directory;
using drive::attr::hidden;
using drive::attr::system;
using drive::attr::volume;

constexpr std::size_t slot_count = 4096;
constexpr std::size_t entry_budget = 1u << 20;
constexpr std::uint8_t drive_c = 3;

// Offsets in the find block.
constexpr std::size_t at_drive = 0x00, at_slot = 0x01, at_position = 0x03, at_check = 0x07,
                      reserved_size = 0x15, at_attr = 0x15, at_time = 0x16, at_date = 0x18,
                      at_size = 0x1A, at_name = 0x1E, name_size = 13;

// Slots sit on one of three lists, each oldest first: free (no snapshot), done (some
// block reached the end: likely finished), active. A new snapshot takes the head of the
// first list that has one, so the searches still under way, such as the outer levels
// of a walk, are the last to go.
enum list_id : std::uint8_t { free_list, done_list, active_list, list_count };
constexpr std::uint32_t none = 0xFFFFFFFF;

struct slot {
    std::vector<drive::entry> entries;
    std::uint64_t generation = 0;
    std::uint32_t prev = none, next = none;
    list_id on = free_list;
};

struct search_table {
    std::vector<slot> slots = std::vector<slot>(slot_count);
    std::uint32_t head[list_count] = {none, none, none}, tail[list_count] = {none, none, none};
    std::uint64_t tag = 0;
    std::size_t held = 0;  // entries in all snapshots

    void unlink(std::uint32_t i) {
        slot& s = slots[i];
        (s.prev == none ? head[s.on] : slots[s.prev].next) = s.next;
        (s.next == none ? tail[s.on] : slots[s.next].prev) = s.prev;
        s.prev = s.next = none;
    }
    void append(std::uint32_t i, list_id l) {
        slot& s = slots[i];
        s.on = l;
        s.prev = tail[l];
        s.next = none;
        (tail[l] == none ? head[l] : slots[tail[l]].next) = i;
        tail[l] = i;
    }
    void move_to_back(std::uint32_t i, list_id l) {
        unlink(i);
        append(i, l);
    }
    // Drops a snapshot; the blocks of its search end with 12h from now on.
    void release(std::uint32_t i) {
        slot& s = slots[i];
        held -= s.entries.size();
        std::vector<drive::entry>().swap(s.entries);
        ++s.generation;
        move_to_back(i, free_list);
    }
    void release_all() {
        head[free_list] = tail[free_list] = head[done_list] = tail[done_list] =
            head[active_list] = tail[active_list] = none;
        for (std::uint32_t i = 0; i < slots.size(); ++i) {
            std::vector<drive::entry>().swap(slots[i].entries);
            ++slots[i].generation;
            append(i, free_list);
        }
        held = 0;
    }
    // The oldest slot of the first non-empty list from `from` on, other than skip.
    std::uint32_t oldest(list_id from, std::uint32_t skip) const {
        for (int l = from; l < list_count; ++l)
            for (std::uint32_t i = head[l]; i != none; i = slots[i].next)
                if (i != skip) return i;
        return none;
    }
};

std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

search_table& table() {
    static search_table t = [] {
        search_table s;
        s.release_all();
        s.tag = static_cast<std::uint64_t>(
            std::chrono::steady_clock::now().time_since_epoch().count());
        try {
            std::random_device rd;
            s.tag ^= std::uint64_t{rd()} << 32 | rd();
        } catch (...) {
            // No entropy source: the clock alone still tells runs apart.
        }
        s.tag = mix(s.tag);
        return s;
    }();
    return t;
}

std::uint64_t check_value(const search_table& t, std::size_t index, const slot& s) {
    return mix(t.tag ^ mix(index ^ (s.generation << 16)));
}

void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t get(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// The 8+3 fields of a name or pattern, blank-padded; "*" fills the rest of its field
// with "?". "." and ".." keep their dots in the name field.
void fields(const std::string& name, char out[11]) {
    std::memset(out, ' ', 11);
    if (name == "." || name == "..") {
        std::memcpy(out, name.data(), name.size());
        return;
    }
    const std::size_t dot = std::min(name.find('.'), name.size());
    auto fill = [](const char* part, std::size_t size, char* field, std::size_t width) {
        for (std::size_t i = 0; i < size && i < width; ++i) {
            if (part[i] == '*') {
                std::memset(field + i, '?', width - i);
                return;
            }
            field[i] = part[i];
        }
    };
    fill(name.data(), dot, out, 8);
    if (dot < name.size()) fill(name.data() + dot + 1, name.size() - dot - 1, out + 8, 3);
}

bool matches_all(const char pattern[11]) {
    return std::all_of(pattern, pattern + 11, [](char c) { return c == '?'; });
}

unsigned char fold(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

bool matches(const char pattern[11], const std::string& name) {
    char f[11];
    fields(name, f);
    for (int i = 0; i < 11; ++i)
        if (pattern[i] != '?' &&
            fold(static_cast<unsigned char>(pattern[i])) != fold(static_cast<unsigned char>(f[i])))
            return false;
    return true;
}

// Mask rule: read-only and archive do not matter; an entry is returned unless it has a
// hidden, system, directory (or volume) bit that the mask lacks.
bool passes(std::uint8_t mask, std::uint8_t attr) {
    return (attr & (hidden | system | directory | volume) & ~mask) == 0;
}

void fill_block(std::uint8_t* block, const drive::entry& e) {
    block[at_attr] = e.attr;
    put16(block + at_time, e.time);
    put16(block + at_date, e.date);
    put32(block + at_size, e.size);
    std::memset(block + at_name, 0, name_size);
    std::memcpy(block + at_name, e.name.data(), std::min(e.name.size(), name_size - 1));
}

bool has_wildcard(const std::string& s) { return s.find_first_of("?*") != std::string::npos; }

// A slot for a new snapshot: free, else the oldest done, else the oldest active.
std::uint32_t take_slot(search_table& t) {
    const std::uint32_t i = t.oldest(free_list, none);
    t.release(i);
    return i;
}

// Drops the oldest snapshots until the budget holds, never the one just taken.
void keep_budget(search_table& t, std::uint32_t keep) {
    while (t.held > entry_budget) {
        const std::uint32_t i = t.oldest(done_list, keep);
        if (i == none) return;
        t.release(i);
    }
}

}  // namespace

void reset_searches() { table().release_all(); }

int svc_find_first(regs& r) {
    resolved target;
    if (int e = resolve_at(r.dx, last_part::pattern, target)) return e;
    std::uint8_t* block = state().dta;
    if (!block) return drive::err::no_more_files;
    const std::uint8_t mask = static_cast<std::uint8_t>(r.cx);

    std::vector<drive::entry> hits;
    const bool volume_only = (mask & ~(drive::attr::read_only | drive::attr::archive)) == volume;
    if (!has_wildcard(target.name) && target.name != "." && target.name != "..") {
        drive::entry e;
        const int code = drive::lookup(target.dir, target.name, e);
        if (code == drive::err::path_not_found) return code;
        if (code == 0 && !volume_only && passes(mask, e.attr)) hits.push_back(std::move(e));
    } else {
        if (int code = drive::list(target.dir, hits)) return code;
        char pattern[11];
        fields(target.name, pattern);
        const bool all = matches_all(pattern);
        if (volume_only) hits.clear();
        // Kept in place: a listing that matches whole is taken without a copy.
        hits.erase(std::remove_if(hits.begin(), hits.end(),
                                  [&](const drive::entry& e) {
                                      return !passes(mask, e.attr) ||
                                             !(all || matches(pattern, e.name));
                                  }),
                   hits.end());
        if (hits.capacity() > 2 * hits.size()) hits.shrink_to_fit();
    }
    if (hits.empty()) return drive::err::no_more_files;

    search_table& t = table();
    const std::uint32_t index = take_slot(t);
    slot& s = t.slots[index];
    s.entries = std::move(hits);
    t.held += s.entries.size();
    t.move_to_back(index, s.entries.size() == 1 ? done_list : active_list);
    keep_budget(t, index);

    std::memset(block, 0, reserved_size);
    block[at_drive] = drive_c;
    put16(block + at_slot, static_cast<std::uint16_t>(index));
    put32(block + at_position, 1);
    put64(block + at_check, check_value(t, index, s));
    fill_block(block, s.entries[0]);
    r.ax = 0;  // callers take AL 0 as "found"
    return 0;
}

int svc_find_next(regs& r) {
    std::uint8_t* block = state().dta;
    if (!block) return drive::err::no_more_files;
    search_table& t = table();
    const std::size_t index = get(block + at_slot, 2);
    if (block[at_drive] != drive_c || index >= t.slots.size()) return drive::err::no_more_files;
    slot& s = t.slots[index];
    if (get(block + at_check, 8) != check_value(t, index, s)) return drive::err::no_more_files;
    const std::uint64_t position = get(block + at_position, 4);
    if (position >= s.entries.size()) return drive::err::no_more_files;
    if (s.on == active_list) {
        const bool last = position + 1 == s.entries.size();
        t.move_to_back(static_cast<std::uint32_t>(index), last ? done_list : active_list);
    }
    put32(block + at_position, static_cast<std::uint32_t>(position + 1));
    fill_block(block, s.entries[position]);
    r.ax = 0;
    return 0;
}

}  // namespace pc::dos
