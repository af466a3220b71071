// The name table of one directory: each host name present and its DOS name, found
// either way in constant time.
//
// A flat table, kept for every directory for the whole run, so small: records of 20
// bytes in one array, host names in one arena (records hold offsets, which stay good
// as it grows), DOS names inside the records; a host name that is its DOS name but for
// the case of some letters (most 8.3 names) takes no arena bytes: the record keeps
// which of its letters are small, and the host name is made from the DOS name. A record keeps 8
// bits of each name's hash, enough to pass over nearly every other name; the full hash
// is made again from the name where an index needs it. A table of more than small_max
// names also has two open-addressing indexes (by host name, by DOS name) in one block,
// holding record numbers, linear probing with entries shifted back on erase, so no
// index ever holds a tombstone, each at most half full; a smaller one is searched
// through, by hash first. Erased records are chained for reuse through their host_at.
// A big directory's first listing names every entry at once, and node-based maps made
// that the costliest step of all, waiting on memory.
//
// The table only stores; which DOS name a host name gets is decided in names.h.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pc::drive::detail {

// Threads: any, on a table that thread alone holds (a reader's own; the namer's while
// beside runs; else the walk's); hash_of and case_of on any.
class dir_names {
public:
    struct named {
        std::uint32_t host_at = 0;  // in the arena; host_is_dos: its a-z; erased: the next free record + 1
        std::uint8_t host_len = 0;  // a host name is at most 255 bytes (NAME_MAX)
        std::uint8_t meta = 0;      // the DOS name's length (low 4 bits), live, host_is_dos
        char dos[12] = {};          // a DOS name is at most 12 bytes
        std::uint8_t host_tag = 0, dos_tag = 0;  // of their hashes
        bool is_live() const { return meta & live; }
    };
    static constexpr std::uint8_t dos_len_mask = 0x0F, live = 0x10, host_is_dos = 0x20;
    static constexpr std::size_t small_max = 64;

    dir_names() = default;
    dir_names(dir_names&&) noexcept = default;
    dir_names& operator=(dir_names&&) noexcept = default;

    std::size_t size() const { return live_; }
    // Records, live or not; numbers run below this.
    std::size_t records() const { return recs_.size(); }
    // n's host name, in buf when it is made from the DOS name, else in the arena (good
    // until the table next changes).
    std::string_view host_view(const named& n, char (&buf)[12]) const;
    std::string host_of(const named& n) const {
        char buf[12];
        return std::string(host_view(n, buf));
    }
    // Whether host is dos with some of its A-Z as a-z (or none); lower gets those as bits.
    static bool case_of(std::string_view host, std::string_view dos, std::uint32_t& lower);
    static std::string_view dos_of(const named& n) { return {n.dos, std::size_t{n.meta} & dos_len_mask}; }
    // Records move when the table grows: keep numbers across insertions, not pointers.
    std::uint32_t number(const named& n) const { return static_cast<std::uint32_t>(&n - recs_.data()); }
    named& record(std::uint32_t number) { return recs_[number]; }
    named* find_host(std::string_view host);
    named* find_dos(std::string_view dos);
    named* find_dos(std::string_view dos, std::uint32_t dos_hash);
    // host must be new, dos at most 12 bytes and not taken; the hashes, when given, are
    // hash_of(host) and hash_of(dos).
    named& insert(std::string_view host, std::string_view dos);
    named& insert(std::string_view host, std::string_view dos, std::uint32_t host_hash, std::uint32_t dos_hash);
    // As above, with same and lower as case_of(host, dos) gives them, for a caller that
    // has them already.
    named& insert(std::string_view host, std::string_view dos, std::uint32_t host_hash, std::uint32_t dos_hash,
                  bool same, std::uint32_t lower);
    static std::uint32_t hash_of(std::string_view s);
    void erase(named& n);
    template <class F> void erase_if(F unwanted) {
        bool any = false;
        for (auto& n : recs_)
            if (n.is_live() && unwanted(n)) {
                forget(n);
                any = true;
            }
        if (any) reindex(live_);
    }
    // Room for extra more names of host_bytes bytes in all.
    void reserve(std::size_t extra, std::size_t host_bytes);

    std::uint32_t generation = 0;  // of update_names; 0 while it never ran

private:
    std::size_t slot_count() const { return slots_ ? std::size_t{1} << slot_bits_ : 0; }
    void forget(named& n);
    [[gnu::noinline]] void compact(std::size_t extra);
    void reindex(std::size_t slots);
    void place(std::uint32_t* slots, std::uint32_t hash, std::uint32_t rec);
    void unplace(std::uint32_t* slots, std::uint32_t rec, bool by_host);
    named* probe(const std::uint32_t* slots, std::string_view key, std::uint32_t hash, bool by_host);

    std::vector<named> recs_;
    std::vector<char> arena_;
    // The host index, then the DOS index, slot_count() each: 0 empty, else record + 1;
    // none while small.
    std::unique_ptr<std::uint32_t[]> slots_;
    std::uint32_t live_ = 0;
    std::uint32_t dead_bytes_ = 0;  // of erased names in the arena, given back when they are most of it
    std::uint32_t free_ = 0;        // the first erased record + 1, 0 for none
    std::uint8_t slot_bits_ = 0;
};
static_assert(sizeof(dir_names::named) == 20);

// The first n bytes of p into out (n at most what out holds; the rest of out as it
// was), copied in pieces of a fixed size that overlap, so that no call is made for a
// short name. For sort keys made of a name's first bytes.
template <std::size_t N>
inline void copy_short(const char* p, std::size_t n, unsigned char (&out)[N]) {
    if (N >= 16 && n >= 16) {
        std::memcpy(out, p, 16);
        std::memcpy(out + n - 16, p + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(out, p, 8);
        std::memcpy(out + n - 8, p + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(out, p, 4);
        std::memcpy(out + n - 4, p + n - 4, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(p[i]);
    }
}

// Multiply-and-fold over eight bytes at a time, inline: every new name is hashed twice
// and most are short, where a library hash's call and generality were most of the cost.
// Equal bytes give equal hashes; nothing else is promised or kept between runs.
inline std::uint32_t dir_names::hash_of(std::string_view s) {
    constexpr std::uint64_t k0 = 0xa0761d6478bd642full, k1 = 0xe7037ed1a0b428dbull, k2 = 0x8ebc6af09c88c6e3ull;
    // The 128-bit product folded to 64: each bit of either factor reaches the high bits.
    auto mix = [](std::uint64_t a, std::uint64_t b) {
        const unsigned __int128 m = static_cast<unsigned __int128>(a) * b;
        return static_cast<std::uint64_t>(m) ^ static_cast<std::uint64_t>(m >> 64);
    };
    auto load = [](const char* p, std::size_t bytes) {
        std::uint64_t v = 0;
        std::memcpy(&v, p, bytes);
        return v;
    };
    const char* p = s.data();
    std::size_t n = s.size();
    std::uint64_t a = 0, b = 0, seed = k0;
    if (n <= 16) {
        // Two loads that overlap cover every length without a loop.
        if (n >= 8) {
            a = load(p, 8);
            b = load(p + n - 8, 8);
        } else if (n >= 4) {
            a = load(p, 4);
            b = load(p + n - 4, 4);
        } else if (n > 0) {
            a = std::uint64_t{static_cast<unsigned char>(p[0])} << 16 |
                std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 | static_cast<unsigned char>(p[n - 1]);
        }
    } else {
        for (; n > 16; p += 16, n -= 16) seed = mix(load(p, 8) ^ k1, load(p + 8, 8) ^ seed);
        a = load(p + n - 16, 8);
        b = load(p + n - 8, 8);
    }
    const std::uint64_t h = mix(k2 ^ s.size(), mix(a ^ k1, b ^ seed));
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

}  // namespace pc::drive::detail
