// The name table of one directory: each host name present and its DOS name, found
// either way in constant time.
//
// A flat table, kept for every directory for the whole run, so small: records of 32
// bytes in one array, host names in one arena (records hold offsets, which stay good
// as it grows), DOS names inside the records. A table of more than small_max names
// also has two open-addressing indexes (by host name, by DOS name) holding record
// numbers, linear probing with entries shifted back on erase, so no index ever holds a
// tombstone, each at most half full; a smaller one is searched through, by hash first.
// A big directory's first listing names every entry at once, and node-based maps made
// that the costliest step of all, waiting on memory.
//
// The table only stores; which DOS name a host name gets is decided in names.h.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc::drive::detail {

class dir_names {
public:
    struct named {
        std::uint32_t host_at = 0;  // in the arena
        std::uint16_t host_len = 0;
        std::uint8_t dos_len = 0;
        bool live = false;
        char dos[12] = {};          // a DOS name is at most 12 bytes
        std::uint32_t host_hash = 0, dos_hash = 0;
        std::uint32_t seen = 0;     // the generation that last saw it
    };
    static constexpr std::size_t small_max = 32;

    std::size_t size() const { return live_; }
    std::string_view host_of(const named& n) const { return {arena_.data() + n.host_at, n.host_len}; }
    static std::string_view dos_of(const named& n) { return {n.dos, n.dos_len}; }
    // Records move when the table grows: keep numbers across insertions, not pointers.
    std::uint32_t number(const named& n) const { return static_cast<std::uint32_t>(&n - recs_.data()); }
    named& record(std::uint32_t number) { return recs_[number]; }
    named* find_host(std::string_view host);
    named* find_dos(std::string_view dos);
    // host must be new, dos at most 12 bytes and not taken.
    named& insert(std::string_view host, std::string_view dos);
    named& insert(std::string_view host, std::string_view dos, std::uint32_t host_hash);
    static std::uint32_t hash_of(std::string_view s);
    void erase(named& n);
    template <class F> void erase_if(F unwanted) {
        bool any = false;
        for (auto& n : recs_)
            if (n.live && unwanted(n)) {
                forget(n);
                any = true;
            }
        if (any) reindex(live_);
    }
    // Room for extra more names of host_bytes bytes in all.
    void reserve(std::size_t extra, std::size_t host_bytes);

    std::uint32_t generation = 0;  // of update_names; 0 while it never ran

private:
    void forget(named& n);
    void reindex(std::size_t slots);
    void place(std::vector<std::uint32_t>& slots, std::uint32_t hash, std::uint32_t rec);
    void unplace(std::vector<std::uint32_t>& slots, std::uint32_t rec, bool by_host);
    named* probe(const std::vector<std::uint32_t>& slots, std::string_view key, bool by_host);
    bool matches(const named& n, std::string_view key, std::uint32_t hash, bool by_host) const;

    std::vector<named> recs_;
    std::vector<std::uint32_t> free_;
    std::vector<std::uint32_t> host_slots_, dos_slots_;  // 0 empty, else record + 1; none while small
    std::size_t live_ = 0;
    std::vector<char> arena_;
    std::size_t dead_bytes_ = 0;  // of erased names, given back when they are most of it
};

}  // namespace pc::drive::detail
