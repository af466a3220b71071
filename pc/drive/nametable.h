// The name table of one directory: each host name present and its DOS name, found
// either way in constant time.
//
// A flat table: records in one array, host names in an arena, two open-addressing
// indexes (by host name, by DOS name) holding record numbers, linear probing with
// entries shifted back on erase, so no index ever holds a tombstone. Each index is at
// most half full. A big directory's first listing names every entry at once, and
// node-based maps made that the costliest step of all, waiting on memory.
//
// The table only stores; which DOS name a host name gets is decided in names.h.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pc::drive::detail {

class dir_names {
public:
    struct named {
        std::string_view host;  // in the arena
        std::string dos;        // at most 12 bytes: kept in place
        std::uint64_t seen = 0;
        std::uint32_t host_hash = 0, dos_hash = 0;
        bool live = false;
    };

    std::size_t size() const { return live_; }
    // Records move when the table grows: keep numbers across insertions, not pointers.
    std::uint32_t number(const named& n) const { return static_cast<std::uint32_t>(&n - recs_.data()); }
    named& record(std::uint32_t number) { return recs_[number]; }
    named* find_host(std::string_view host);
    named* find_dos(std::string_view dos);
    named& insert(std::string_view host, std::string_view dos);  // host must be new
    named& insert(std::string_view host, std::string_view dos, std::uint32_t host_hash);
    static std::uint32_t hash_of(std::string_view s);
    void erase(named& n);
    template <class F> void erase_if(F unwanted) {
        bool any = false;
        for (auto& n : recs_)
            if (n.live && unwanted(n)) {
                n.live = false;
                free_.push_back(static_cast<std::uint32_t>(&n - recs_.data()));
                --live_;
                any = true;
            }
        if (any) reindex(host_slots_.size());
    }
    void reserve(std::size_t extra);

    // Per stem: every N below this one is known taken (a shortcut for big directories).
    std::unordered_map<std::string, std::uint32_t> next_n;
    std::uint64_t generation = 0;

private:
    std::string_view keep(std::string_view host);
    void reindex(std::size_t slots);
    void place(std::vector<std::uint32_t>& slots, std::uint32_t hash, std::uint32_t rec);
    void unplace(std::vector<std::uint32_t>& slots, std::uint32_t rec, bool by_host);
    named* probe(const std::vector<std::uint32_t>& slots, std::string_view key, bool by_host);

    std::vector<named> recs_;
    std::vector<std::uint32_t> free_;
    std::vector<std::uint32_t> host_slots_, dos_slots_;  // 0 empty, else record + 1
    std::size_t live_ = 0;
    std::vector<std::unique_ptr<char[]>> arena_;
    std::size_t arena_left_ = 0;
    char* arena_at_ = nullptr;
};

}  // namespace pc::drive::detail
