// The name table's storage: records, the arena of host names, and the two indexes of a
// big table with their backward-shift deletion.
#include "pc/drive/tree/nametable.h"

#include <algorithm>
#include <bit>

namespace pc::drive::detail {

// A record's DOS name is read as words with byte 0 lowest.
static_assert(std::endian::native == std::endian::little);

namespace {

// Grows v's room to hold needed, by half again at least, so that many small additions
// cost no more than a few big ones; a first reservation is exact.
template <class V> [[gnu::noinline]] void grow(V& v, std::size_t needed) {
    v.reserve(v.capacity() == 0 ? needed : std::max(needed, v.capacity() + v.capacity() / 2));
}
// Inline: every insertion asks, and nearly always finds the room there.
template <class V> inline void room_for(V& v, std::size_t needed) {
    if (needed > v.capacity()) grow(v, needed);
}

// The low bits of a hash pick its slot, so the tag takes the high ones.
std::uint8_t tag_of(std::uint32_t hash) { return static_cast<std::uint8_t>(hash >> 24); }

}  // namespace

// For host "Readme.txt" and DOS name "README.TXT", letters 1 to 5 and 7 to 9 are small, so lower
// becomes 0x3BE. On false, lower means nothing.
bool dir_names::case_of(std::string_view host, std::string_view dos, std::uint32_t& lower) {
    if (host.size() != dos.size() || host.size() > sizeof named::dos) return false;
    lower = 0;
    for (std::size_t i = 0; i < host.size(); ++i) {
        if (host[i] == dos[i]) continue;
        if (dos[i] < 'A' || dos[i] > 'Z' || host[i] != dos[i] + ('a' - 'A')) return false;
        lower |= std::uint32_t{1} << i;
    }
    return true;
}

std::string_view dir_names::host_view(const named& n, char (&buf)[12]) const {
    if (!(n.meta & host_is_dos)) return {arena_.data() + n.host_at, n.host_len};
    // Eight of the small letters' bits as 20h in their bytes: each bit picked in its own
    // byte of eight copies, then every byte that is not 0 made 80h, shifted down.
    auto spread = [](std::uint32_t bits) {
        constexpr std::uint64_t highs = 0x8080808080808080u;
        const std::uint64_t x = (bits & 0xFF) * 0x0101010101010101u & 0x8040201008040201u;
        return ((((x & ~highs) + ~highs) | x) & highs) >> 2;
    };
    std::uint64_t low;
    std::uint32_t high;
    std::memcpy(&low, n.dos, sizeof low);
    std::memcpy(&high, n.dos + sizeof low, sizeof high);
    low ^= spread(n.host_at);
    high ^= static_cast<std::uint32_t>(spread(n.host_at >> 8));
    std::memcpy(buf, &low, sizeof low);
    std::memcpy(buf + sizeof low, &high, sizeof high);
    return {buf, std::size_t{n.meta} & dos_len_mask};
}

// The search for an empty slot ends only because an index is at most half full. Duplicates are not
// looked for; the caller makes sure there are none.
void dir_names::place(std::uint32_t* slots, std::uint32_t hash, std::uint32_t rec) {
    std::size_t mask = slot_count() - 1;
    std::size_t i = hash & mask;
    while (slots[i]) i = (i + 1) & mask;
    slots[i] = rec + 1;
}

// live_then may count names still to come. For 65 names, 130 slots are needed, so each index gets
// 256; at 64 or fewer both indexes go and probe searches the records.
void dir_names::reindex(std::size_t live_then) {
    if (live_then <= small_max) {
        slots_.reset();
        slot_bits_ = 0;
        return;
    }
    std::uint8_t bits = 4;  // a power of two, at most half full
    while ((std::size_t{1} << bits) < live_then * 2) ++bits;
    const std::size_t count = std::size_t{1} << bits;
    // A block of the same size is used again. slot_bits_ changes only after the allocation has
    // succeeded, so it keeps matching the block.
    if (!slots_ || bits != slot_bits_) slots_.reset(new std::uint32_t[count * 2]);
    slot_bits_ = bits;
    std::fill_n(slots_.get(), count * 2, 0u);
    char buf[12];
    for (std::uint32_t r = 0; r < recs_.size(); ++r)
        if (recs_[r].is_live()) {
            place(slots_.get(), hash_of(host_view(recs_[r], buf)), r);
            place(slots_.get() + count, hash_of(dos_of(recs_[r])), r);
        }
}

void dir_names::reserve(std::size_t extra, std::size_t host_bytes) {
    room_for(recs_, recs_.size() + extra);
    room_for(arena_, arena_.size() + host_bytes);
    // Sizing the indexes once for all the names to come spares rebuilding them at each doubling:
    // 1000 names in an empty table get 2048 slots each at once.
    if (live_ + extra > small_max && slot_count() < (live_ + extra) * 2) reindex(live_ + extra);
}

dir_names::named* dir_names::probe(const std::uint32_t* slots, std::string_view key, std::uint32_t h, bool by_host) {
    const std::uint8_t tag = tag_of(h);
    char buf[12];
    auto matches = [&](const named& n) {
        return by_host ? n.host_tag == tag && host_view(n, buf) == key : n.dos_tag == tag && dos_of(n) == key;
    };
    if (!slots) {
        // The tag first: an erased record keeps its old one, so liveness is asked only
        // of the few that pass.
        if (by_host) {
            for (named& n : recs_)
                if (n.host_tag == tag && n.is_live() && host_view(n, buf) == key) return &n;
        } else {
            for (named& n : recs_)
                if (n.dos_tag == tag && n.is_live() && dos_of(n) == key) return &n;
        }
        return nullptr;
    }
    const std::size_t mask = slot_count() - 1;
    for (std::size_t i = h & mask; slots[i]; i = (i + 1) & mask) {
        named& n = recs_[slots[i] - 1];
        if (matches(n)) return &n;
    }
    return nullptr;
}

dir_names::named* dir_names::find_host(std::string_view host) {
    return probe(slots_.get(), host, hash_of(host), true);
}

dir_names::named* dir_names::find_dos(std::string_view dos) { return find_dos(dos, hash_of(dos)); }

dir_names::named* dir_names::find_dos(std::string_view dos, std::uint32_t dos_hash) {
    return probe(slots_ ? slots_.get() + slot_count() : nullptr, dos, dos_hash, false);
}

// Mostly names gone: keep only the live ones, with room for extra bytes more. Apart
// from insert, which then needs fewer registers on its common path.
void dir_names::compact(std::size_t extra) {
    std::vector<char> kept;
    kept.reserve(arena_.size() - dead_bytes_ + extra);
    for (named& n : recs_)
        if (n.is_live() && !(n.meta & host_is_dos)) {
            const std::string_view h(arena_.data() + n.host_at, n.host_len);
            n.host_at = static_cast<std::uint32_t>(kept.size());
            kept.insert(kept.end(), h.begin(), h.end());
        }
    arena_.swap(kept);
    dead_bytes_ = 0;
}

dir_names::named& dir_names::insert(std::string_view host, std::string_view dos) {
    return insert(host, dos, hash_of(host), hash_of(dos));
}

dir_names::named& dir_names::insert(std::string_view host, std::string_view dos, std::uint32_t host_hash,
                                    std::uint32_t dos_hash) {
    std::uint32_t lower = 0;
    const bool same = case_of(host, dos.substr(0, std::min(dos.size(), sizeof named::dos)), lower);
    return insert(host, dos, host_hash, dos_hash, same, lower);
}

dir_names::named& dir_names::insert(std::string_view host, std::string_view dos, std::uint32_t host_hash,
                                    std::uint32_t dos_hash, bool same, std::uint32_t lower) {
    if (live_ + 1 > small_max && (live_ + 1) * 2 > slot_count()) reindex(live_ + 1);
    const std::size_t dos_len = std::min(dos.size(), sizeof named::dos);
    const std::size_t host_bytes = same ? 0 : host.size();
    if (arena_.size() + host_bytes > arena_.capacity() && dead_bytes_ * 2 > arena_.size()) compact(host_bytes);
    std::uint32_t r;
    if (free_) {
        r = free_ - 1;
        free_ = recs_[r].host_at;
    } else {
        r = static_cast<std::uint32_t>(recs_.size());
        room_for(recs_, recs_.size() + 1);
        recs_.emplace_back();
    }
    named& n = recs_[r];
    n.host_len = static_cast<std::uint8_t>(host.size());
    // In two pieces that overlap, as copy_short: no call for a few bytes.
    if (dos_len >= 8) {
        std::memcpy(n.dos, dos.data(), 8);
        std::memcpy(n.dos + dos_len - 8, dos.data() + dos_len - 8, 8);
    } else if (dos_len >= 4) {
        std::memcpy(n.dos, dos.data(), 4);
        std::memcpy(n.dos + dos_len - 4, dos.data() + dos_len - 4, 4);
    } else {
        for (std::size_t i = 0; i < dos_len; ++i) n.dos[i] = dos[i];
    }
    n.meta = static_cast<std::uint8_t>(dos_len | live);
    if (same) {
        n.meta |= host_is_dos;
        n.host_at = lower;
    } else {
        room_for(arena_, arena_.size() + host.size());
        n.host_at = static_cast<std::uint32_t>(arena_.size());
        arena_.insert(arena_.end(), host.begin(), host.end());
    }
    n.host_tag = tag_of(host_hash);
    n.dos_tag = tag_of(dos_hash);
    ++live_;
    if (slots_) {
        place(slots_.get(), host_hash, r);
        place(slots_.get() + slot_count(), dos_hash, r);
    }
    return n;
}

// The record must still hold its names and be in this index: its home slot is hashed from them,
// and the search stops only at the record's own number.
void dir_names::unplace(std::uint32_t* slots, std::uint32_t rec, bool by_host) {
    // Backward-shift deletion keeps linear probing free of tombstones.
    std::size_t mask = slot_count() - 1;
    char buf[12];
    auto home = [&](std::uint32_t r) {
        return hash_of(by_host ? host_view(recs_[r], buf) : dos_of(recs_[r])) & mask;
    };
    std::size_t i = home(rec);
    while (slots[i] != rec + 1) i = (i + 1) & mask;
    for (std::size_t j = i;;) {
        j = (j + 1) & mask;
        if (!slots[j]) break;
        std::size_t k = home(slots[j] - 1);
        // An entry stays when its home k lies after the hole i, going round, up to its place j.
        // With the hole at 5, an entry at 6 with home 5 moves into it; one at 7 with home 7 then
        // stays, being reachable without passing the hole at 6.
        bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
        if (!stays) {
            slots[i] = slots[j];
            i = j;
        }
    }
    slots[i] = 0;
}

// Leaves the indexes alone: erase takes the record out of them first, and erase_if rebuilds them
// afterwards. The record keeps its place, so the numbers of others stay good.
void dir_names::forget(named& n) {
    // Counted before meta is cleared, since that also clears the flag telling whether the name has
    // arena bytes.
    if (!(n.meta & host_is_dos)) dead_bytes_ += n.host_len;
    n.meta = 0;
    n.host_at = free_;
    free_ = number(n) + 1;
    --live_;
}

void dir_names::erase(named& n) {
    // Both indexes come first, because forget destroys the length and offset from which the names
    // are hashed.
    if (slots_) {
        unplace(slots_.get(), number(n), true);
        unplace(slots_.get() + slot_count(), number(n), false);
    }
    forget(n);
}

}  // namespace pc::drive::detail
