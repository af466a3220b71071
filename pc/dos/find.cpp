// Find first (4Eh) and find next (4Fh).
//
// Find first takes a snapshot of the matching entries of a directory into a slot of a
// bounded table; the search state in the 21 reserved bytes of the caller's block names
// the slot, the position in its snapshot, and a check value made of a per-run tag, the
// slot and the slot's generation. A block that is copied or re-pointed to therefore
// goes on with its own search, and a block whose slot was reused, or whose bytes were
// never a search, ends with 12h. Snapshots never change, so no state can index outside
// one. Slots are reused least recently used first, and the entries held in all of them
// stay under a budget.
//
// Reserved bytes: 00h drive (3 = C:), 01h slot (16 bits), 03h position (32 bits),
// 07h check (64 bits), 0Fh-14h zero.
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

struct found {
    char name[name_size];  // ASCIZ
    std::uint8_t attr;
    std::uint16_t time, date;
    std::uint32_t size;
};

struct slot {
    std::vector<found> entries;
    std::uint64_t generation = 0;
    std::uint64_t last_used = 0;  // 0: never used
};

struct search_table {
    std::vector<slot> slots = std::vector<slot>(slot_count);
    std::uint64_t tag = 0;
    std::uint64_t clock = 0;
    std::size_t held = 0;  // entries in all snapshots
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
        std::random_device rd;
        s.tag = mix((std::uint64_t{rd()} << 32) ^ rd() ^
                    static_cast<std::uint64_t>(
                        std::chrono::steady_clock::now().time_since_epoch().count()));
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
    const std::size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    auto fill = [](const std::string& part, char* field, std::size_t width) {
        for (std::size_t i = 0; i < part.size() && i < width; ++i) {
            if (part[i] == '*') {
                std::memset(field + i, '?', width - i);
                return;
            }
            field[i] = part[i];
        }
    };
    fill(base, out, 8);
    fill(ext, out + 8, 3);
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

found to_found(const drive::entry& e) {
    found f{};
    std::memcpy(f.name, e.name.data(), std::min(e.name.size(), name_size - 1));
    f.attr = e.attr;
    f.time = e.time;
    f.date = e.date;
    f.size = e.size;
    return f;
}

void fill_block(std::uint8_t* block, const found& f) {
    block[at_attr] = f.attr;
    put16(block + at_time, f.time);
    put16(block + at_date, f.date);
    put32(block + at_size, f.size);
    std::memcpy(block + at_name, f.name, name_size);
}

bool has_wildcard(const std::string& s) { return s.find_first_of("?*") != std::string::npos; }

// A slot for a new snapshot: a never-used one, else the least recently used.
std::size_t take_slot(search_table& t) {
    std::size_t best = 0;
    for (std::size_t i = 0; i < t.slots.size(); ++i) {
        if (t.slots[i].last_used < t.slots[best].last_used) best = i;
        if (t.slots[best].last_used == 0) break;
    }
    slot& s = t.slots[best];
    t.held -= s.entries.size();
    std::vector<found>().swap(s.entries);
    ++s.generation;
    return best;
}

// Drops the oldest snapshots until the budget holds, never the one just taken.
void keep_budget(search_table& t, std::size_t keep) {
    while (t.held > entry_budget) {
        std::size_t oldest = slot_count;
        for (std::size_t i = 0; i < t.slots.size(); ++i) {
            if (i == keep || t.slots[i].entries.empty()) continue;
            if (oldest == slot_count || t.slots[i].last_used < t.slots[oldest].last_used)
                oldest = i;
        }
        if (oldest == slot_count) return;
        slot& s = t.slots[oldest];
        t.held -= s.entries.size();
        std::vector<found>().swap(s.entries);
        ++s.generation;  // its blocks end with 12h
    }
}

}  // namespace

void reset_searches() {
    search_table& t = table();
    for (slot& s : t.slots) {
        std::vector<found>().swap(s.entries);
        ++s.generation;
        s.last_used = 0;
    }
    t.held = 0;
}

int svc_find_first(regs& r) {
    resolved target;
    if (int e = resolve_at(r.dx, last_part::pattern, target)) return e;
    std::uint8_t* block = state().dta;
    if (!block) return drive::err::no_more_files;
    const std::uint8_t mask = static_cast<std::uint8_t>(r.cx);

    std::vector<found> hits;
    const bool volume_only = (mask & ~(drive::attr::read_only | drive::attr::archive)) == volume;
    if (!has_wildcard(target.name) && target.name != "." && target.name != "..") {
        drive::entry e;
        const int code = drive::lookup(target.dir, target.name, e);
        if (code == drive::err::path_not_found) return code;
        if (code == 0 && !volume_only && passes(mask, e.attr)) hits.push_back(to_found(e));
    } else {
        std::vector<drive::entry> listing;
        if (int code = drive::list(target.dir, listing)) return code;
        char pattern[11];
        fields(target.name, pattern);
        if (!volume_only)
            for (const drive::entry& e : listing)
                if (passes(mask, e.attr) && matches(pattern, e.name)) hits.push_back(to_found(e));
    }
    if (hits.empty()) return drive::err::no_more_files;

    search_table& t = table();
    const std::size_t index = take_slot(t);
    slot& s = t.slots[index];
    s.entries = std::move(hits);
    s.last_used = ++t.clock;
    t.held += s.entries.size();
    keep_budget(t, index);

    std::memset(block, 0, reserved_size);
    block[at_drive] = drive_c;
    put16(block + at_slot, static_cast<std::uint16_t>(index));
    put32(block + at_position, 1);
    put64(block + at_check, check_value(t, index, s));
    fill_block(block, s.entries[0]);
    return 0;
}

int svc_find_next(regs&) {
    std::uint8_t* block = state().dta;
    if (!block) return drive::err::no_more_files;
    search_table& t = table();
    const std::size_t index = get(block + at_slot, 2);
    if (block[at_drive] != drive_c || index >= t.slots.size()) return drive::err::no_more_files;
    slot& s = t.slots[index];
    if (get(block + at_check, 8) != check_value(t, index, s)) return drive::err::no_more_files;
    const std::uint64_t position = get(block + at_position, 4);
    if (position >= s.entries.size()) return drive::err::no_more_files;
    s.last_used = ++t.clock;
    put32(block + at_position, static_cast<std::uint32_t>(position + 1));
    fill_block(block, s.entries[position]);
    return 0;
}

}  // namespace pc::dos
