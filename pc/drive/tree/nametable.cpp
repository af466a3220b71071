// The name table's storage: records, the arena of host names, and the two indexes of a
// big table with their backward-shift deletion.
#include "pc/drive/tree/nametable.h"

#include <algorithm>
#include <functional>

namespace pc::drive::detail {

namespace {

// Grows v's room to hold needed, by half again at least, so that many small additions
// cost no more than a few big ones; a first reservation is exact.
template <class V> void room_for(V& v, std::size_t needed) {
    if (needed <= v.capacity()) return;
    v.reserve(v.capacity() == 0 ? needed : std::max(needed, v.capacity() + v.capacity() / 2));
}

}  // namespace

std::uint32_t dir_names::hash_of(std::string_view s) {
    std::size_t h = std::hash<std::string_view>{}(s);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

bool dir_names::matches(const named& n, std::string_view key, std::uint32_t hash, bool by_host) const {
    return by_host ? n.host_hash == hash && host_of(n) == key : n.dos_hash == hash && dos_of(n) == key;
}

void dir_names::place(std::vector<std::uint32_t>& slots, std::uint32_t hash, std::uint32_t rec) {
    std::size_t mask = slots.size() - 1;
    std::size_t i = hash & mask;
    while (slots[i]) i = (i + 1) & mask;
    slots[i] = rec + 1;
}

void dir_names::reindex(std::size_t live_then) {
    if (live_then <= small_max) {
        std::vector<std::uint32_t>().swap(host_slots_);
        std::vector<std::uint32_t>().swap(dos_slots_);
        return;
    }
    std::size_t count = 16;  // a power of two, at most half full
    while (count < live_then * 2) count *= 2;
    host_slots_.assign(count, 0);
    dos_slots_.assign(count, 0);
    for (std::uint32_t r = 0; r < recs_.size(); ++r)
        if (recs_[r].live) {
            place(host_slots_, recs_[r].host_hash, r);
            place(dos_slots_, recs_[r].dos_hash, r);
        }
}

void dir_names::reserve(std::size_t extra, std::size_t host_bytes) {
    room_for(recs_, recs_.size() + extra);
    room_for(arena_, arena_.size() + host_bytes);
    if (live_ + extra > small_max && host_slots_.size() < (live_ + extra) * 2) reindex(live_ + extra);
}

dir_names::named* dir_names::probe(const std::vector<std::uint32_t>& slots, std::string_view key,
                                   bool by_host) {
    const std::uint32_t h = hash_of(key);
    if (slots.empty()) {
        for (named& n : recs_)
            if (n.live && matches(n, key, h, by_host)) return &n;
        return nullptr;
    }
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = h & mask; slots[i]; i = (i + 1) & mask) {
        named& n = recs_[slots[i] - 1];
        if (matches(n, key, h, by_host)) return &n;
    }
    return nullptr;
}

dir_names::named* dir_names::find_host(std::string_view host) { return probe(host_slots_, host, true); }

dir_names::named* dir_names::find_dos(std::string_view dos) { return probe(dos_slots_, dos, false); }

dir_names::named& dir_names::insert(std::string_view host, std::string_view dos) {
    return insert(host, dos, hash_of(host));
}

dir_names::named& dir_names::insert(std::string_view host, std::string_view dos, std::uint32_t host_hash) {
    if (live_ + 1 > small_max && (live_ + 1) * 2 > host_slots_.size()) reindex(live_ + 1);
    if (arena_.size() + host.size() > arena_.capacity() && dead_bytes_ * 2 > arena_.size()) {
        // Mostly names gone: keep only the live ones.
        std::vector<char> kept;
        kept.reserve(arena_.size() - dead_bytes_ + host.size());
        for (named& n : recs_)
            if (n.live) {
                const std::string_view h = host_of(n);
                n.host_at = static_cast<std::uint32_t>(kept.size());
                kept.insert(kept.end(), h.begin(), h.end());
            }
        arena_.swap(kept);
        dead_bytes_ = 0;
    }
    std::uint32_t r;
    if (!free_.empty()) {
        r = free_.back();
        free_.pop_back();
    } else {
        r = static_cast<std::uint32_t>(recs_.size());
        room_for(recs_, recs_.size() + 1);
        recs_.emplace_back();
    }
    room_for(arena_, arena_.size() + host.size());
    named& n = recs_[r];
    n.host_at = static_cast<std::uint32_t>(arena_.size());
    n.host_len = static_cast<std::uint16_t>(host.size());
    arena_.insert(arena_.end(), host.begin(), host.end());
    n.dos_len = static_cast<std::uint8_t>(std::min(dos.size(), sizeof n.dos));
    std::copy_n(dos.begin(), n.dos_len, n.dos);
    n.seen = generation;
    n.host_hash = host_hash;
    n.dos_hash = hash_of(dos_of(n));
    n.live = true;
    ++live_;
    if (!host_slots_.empty()) {
        place(host_slots_, n.host_hash, r);
        place(dos_slots_, n.dos_hash, r);
    }
    return n;
}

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
        bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
        if (!stays) {
            slots[i] = slots[j];
            i = j;
        }
    }
    slots[i] = 0;
}

void dir_names::forget(named& n) {
    n.live = false;
    free_.push_back(number(n));
    --live_;
    dead_bytes_ += n.host_len;
}

void dir_names::erase(named& n) {
    if (!host_slots_.empty()) {
        unplace(host_slots_, number(n), true);
        unplace(dos_slots_, number(n), false);
    }
    forget(n);
}

}  // namespace pc::drive::detail
