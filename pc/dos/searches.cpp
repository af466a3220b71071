// The snapshots of the searches under way: a bounded table of slots on three lists,
// and the check that ties a find block to the snapshot it was made for.
//
// Every slot is on exactly one list; held is the sum of all snapshot sizes and stays
// within the budget except for the one snapshot just kept. A slot's generation grows
// each time its snapshot is dropped, so an old check never names a new snapshot; a
// slot with a snapshot holds its check, worked out once when the snapshot is kept.
#include <chrono>
#include <random>

#include "pc/dos/find.h"
#include "pc/dos/internal.h"

namespace pc::dos {

namespace {

constexpr std::size_t slot_count = 4096;
constexpr std::size_t entry_budget = 1u << 20;
// A dropped snapshot's room is kept for the next one up to this many entries.
constexpr std::size_t spare_most = 4096;

// Slots sit on one of three lists, each oldest first: free (no snapshot), done (some
// block reached the end: likely finished), active. A new snapshot takes the head of the
// first list that has one, so the searches still under way, such as the outer levels
// of a walk, are the last to go.
enum list_id : std::uint8_t { free_list, done_list, active_list, list_count };
constexpr std::uint32_t none = 0xFFFFFFFF;

struct slot {
    std::vector<drive::entry> entries;
    std::uint64_t generation = 0;
    std::uint64_t check = 0;  // check_value of the snapshot, set when it is kept
    std::uint32_t prev = none, next = none;
    list_id on = free_list;
};

struct search_table {
    std::vector<slot> slots = std::vector<slot>(slot_count);
    std::uint32_t head[list_count] = {none, none, none}, tail[list_count] = {none, none, none};
    std::uint64_t tag = 0;
    std::size_t held = 0;  // entries in all snapshots
    std::vector<drive::entry> spare;  // empty, with the room of a snapshot dropped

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
        if (spare.capacity() < s.entries.capacity() && s.entries.capacity() <= spare_most) {
            s.entries.clear();
            spare.swap(s.entries);
        }
        std::vector<drive::entry>().swap(s.entries);
        ++s.generation;
        s.check = 0;  // an empty slot finds nothing whatever the check
        move_to_back(i, free_list);
    }
    void release_all() {
        head[free_list] = tail[free_list] = head[done_list] = tail[done_list] =
            head[active_list] = tail[active_list] = none;
        for (std::uint32_t i = 0; i < slots.size(); ++i) {
            std::vector<drive::entry>().swap(slots[i].entries);
            ++slots[i].generation;
            slots[i].check = 0;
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

[[gnu::noinline]] search_table& new_table() {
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

// Asked for once an entry: the table made on first use, then only a pointer read.
search_table* table = nullptr;
search_table& searches() {
    if (table == nullptr) [[unlikely]] table = &new_table();
    return *table;
}

std::uint64_t check_value(const search_table& t, std::size_t index, const slot& s) {
    return mix(t.tag ^ mix(index ^ (s.generation << 16)));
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

void reset_searches() { searches().release_all(); }

std::vector<drive::entry> spare_hits() { return std::move(searches().spare); }

search_key keep_search(std::vector<drive::entry> hits) {
    search_table& t = searches();
    const std::uint32_t index = t.oldest(free_list, none);
    t.release(index);
    slot& s = t.slots[index];
    s.entries = std::move(hits);
    t.held += s.entries.size();
    s.check = check_value(t, index, s);
    t.move_to_back(index, s.entries.size() == 1 ? done_list : active_list);
    keep_budget(t, index);
    return {static_cast<std::uint16_t>(index), s.check};
}

const drive::entry* found_at(const search_key& key, std::uint64_t position) {
    // No table yet: no search was ever kept.
    if (table == nullptr || key.slot >= slot_count) return nullptr;  // never more or fewer slots
    search_table& t = *table;
    slot& s = t.slots[key.slot];
    if (key.check != s.check || position >= s.entries.size()) return nullptr;
    if (s.on == active_list) {
        const bool last = position + 1 == s.entries.size();
        // The innermost search of a walk is mostly the newest, at the back already.
        if (last)
            t.move_to_back(key.slot, done_list);
        else if (t.tail[active_list] != key.slot)
            t.move_to_back(key.slot, active_list);
    }
    return &s.entries[position];
}

}  // namespace pc::dos
