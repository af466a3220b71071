// The name table's storage: the arena for host names, the two indexes and their
// backward-shift deletion.
#include "pc/drive/nametable.h"

#include <algorithm>

namespace pc::drive::detail {

// Stores pairs of host and DOS names and finds a pair from either one. insert copies the host name
// into the arena, fills a new or previously erased record and enters its number in both indexes;
// find_host and find_dos share one probe, and erase takes the number out of both again. The
// indexes have the same power-of-two size and stay at most half full, so a search reaches an empty
// slot.
std::uint32_t dir_names::hash_of(std::string_view s) {
    std::size_t h = std::hash<std::string_view>{}(s);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::string_view dir_names::keep(std::string_view host) {
    if (host.size() > arena_left_) {
        // Every directory of the drive keeps a table for the run, so chunks start small
        // and double, up to 256 KiB, with the directory.
        std::size_t chunk = std::size_t{512} << std::min<std::size_t>(arena_.size(), 9);
        chunk = std::max(chunk, host.size());
        arena_.push_back(std::unique_ptr<char[]>(new char[chunk]));
        arena_at_ = arena_.back().get();
        arena_left_ = chunk;
    }
    // The copy lies in a heap chunk that stays put when arena_ grows, so records can hold plain
    // views.
    std::copy(host.begin(), host.end(), arena_at_);
    std::string_view kept(arena_at_, host.size());
    arena_at_ += host.size();
    arena_left_ -= host.size();
    return kept;
}

void dir_names::place(std::vector<std::uint32_t>& slots, std::uint32_t hash, std::uint32_t rec) {
    std::size_t mask = slots.size() - 1;
    std::size_t i = hash & mask;
    while (slots[i]) i = (i + 1) & mask;
    // Stored plus one, since record 0 must differ from an empty slot.
    slots[i] = rec + 1;
}

void dir_names::reindex(std::size_t wanted) {
    std::size_t count = 16;  // a power of two, at most half full
    while (count < wanted || count < live_ * 2) count *= 2;
    host_slots_.assign(count, 0);
    dos_slots_.assign(count, 0);
    for (std::uint32_t r = 0; r < recs_.size(); ++r)
        if (recs_[r].live) {
            place(host_slots_, recs_[r].host_hash, r);
            place(dos_slots_, recs_[r].dos_hash, r);
        }
}

void dir_names::reserve(std::size_t extra) {
    recs_.reserve(recs_.size() + extra);
    // Sizes the indexes once for the whole batch instead of doubling during it.
    if (host_slots_.size() < (live_ + extra) * 2) reindex((live_ + extra) * 2);
}

dir_names::named* dir_names::probe(const std::vector<std::uint32_t>& slots, std::string_view key,
                                   bool by_host) {
    // Before the first insertion there are no slots, and the mask below would be meaningless.
    if (slots.empty()) return nullptr;
    const std::uint32_t h = hash_of(key);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = h & mask; slots[i]; i = (i + 1) & mask) {
        named& n = recs_[slots[i] - 1];
        // by_host picks the whole comparison, hash and name, and must match the index passed in.
        if (by_host ? n.host_hash == h && n.host == key : n.dos_hash == h && n.dos == key) return &n;
    }
    return nullptr;
}

dir_names::named* dir_names::find_host(std::string_view host) { return probe(host_slots_, host, true); }

dir_names::named* dir_names::find_dos(std::string_view dos) { return probe(dos_slots_, dos, false); }

dir_names::named& dir_names::insert(std::string_view host, std::string_view dos) {
    return insert(host, dos, hash_of(host));
}

dir_names::named& dir_names::insert(std::string_view host, std::string_view dos, std::uint32_t host_hash) {
    // Counts the name about to be added: 16 live names fill 32 slots to the limit, so the next one
    // makes it 64.
    if ((live_ + 1) * 2 > host_slots_.size()) reindex(std::max<std::size_t>(16, host_slots_.size() * 2));
    std::uint32_t r;
    if (!free_.empty()) {
        r = free_.back();
        free_.pop_back();
    } else {
        r = static_cast<std::uint32_t>(recs_.size());
        recs_.emplace_back();
    }
    named& n = recs_[r];
    n.host = keep(host);
    n.dos.assign(dos);
    n.seen = generation;
    n.host_hash = host_hash;
    n.dos_hash = hash_of(dos);
    n.live = true;
    ++live_;
    place(host_slots_, n.host_hash, r);
    place(dos_slots_, n.dos_hash, r);
    return n;
}

// Finds the slot by record number, which must be present, then pulls later entries of the run back
// into the gap.
void dir_names::unplace(std::vector<std::uint32_t>& slots, std::uint32_t rec, bool by_host) {
    // Backward-shift deletion keeps linear probing free of tombstones.
    std::size_t mask = slots.size() - 1;
    auto home = [&](std::uint32_t r) {
        return (by_host ? recs_[r].host_hash : recs_[r].dos_hash) & mask;
    };
    std::size_t i = home(rec);
    while (slots[i] != rec + 1) i = (i + 1) & mask;
    for (std::size_t j = i;;) {
        j = (j + 1) & mask;
        if (!slots[j]) break;
        std::size_t k = home(slots[j] - 1);
        // With the gap at 3 and an entry at 5, home 4 stays reachable, while home 3 has to move
        // into the gap.
        bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
        if (!stays) {
            slots[i] = slots[j];
            i = j;
        }
    }
    slots[i] = 0;
}

// The index entries go first, while the record still holds the hashes that locate them. Other
// records keep their numbers.
void dir_names::erase(named& n) {
    std::uint32_t r = static_cast<std::uint32_t>(&n - recs_.data());
    unplace(host_slots_, r, true);
    unplace(dos_slots_, r, false);
    n.live = false;
    free_.push_back(r);
    --live_;
}

}  // namespace pc::drive::detail
