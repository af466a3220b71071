// DOS names for host names: the 8.3 rules and the ~N aliases of one directory.
//
// A directory's table maps each host name present to its DOS name and back. A host name
// keeps the DOS name it got for as long as it exists, so an alias never changes meaning
// during a run; a host name that disappears frees its DOS name. New host names are named
// in ascending byte order: first those that are a valid 8.3 name once a-z are folded
// (each keeps that name unless an earlier one already has it), then the rest get the
// lowest free alias. So an alias never equals a name that appears as itself.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pc::drive::detail {

bool valid_char(unsigned char c);

// An upper-case 8.3 name: 1-8 valid characters, then optionally "." and 1-3 more.
bool valid_83(std::string_view name);

// a-z to A-Z, nothing else.
std::string fold(std::string_view name);

// The alias stem of a host name in code page 437: leading dots dropped (a dot-name's
// dot is no separator), the rest split at its last dot; in both parts spaces and dots
// dropped, a-z folded, every other invalid character made "_"; the base kept to six
// characters (all that ~1..~9 leave room for), the extension to three.
struct alias_stem {
    std::string base, ext;
};
alias_stem stem_of(std::string_view cp437_name);

// base cut to 8 - len("~N") characters, "~N", then "." and the extension if any.
// Empty when N is too large for eight characters.
std::string alias_name(const alias_stem& stem, std::uint32_t n);

// One directory's names. A flat table: records in one array, host names in an arena,
// two open-addressing indexes (by host name, by DOS name) holding record numbers. A big
// directory's first listing names every entry at once, and node-based maps made that
// the costliest step of all, waiting on memory.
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

    std::vector<named> recs_;
    std::vector<std::uint32_t> free_;
    std::vector<std::uint32_t> host_slots_, dos_slots_;  // 0 empty, else record + 1
    std::size_t live_ = 0;
    std::vector<std::unique_ptr<char[]>> arena_;
    std::size_t arena_left_ = 0;
    char* arena_at_ = nullptr;
};

// Brings the table up to the host names present now (only entries that are on the
// drive) and gives each its DOS name in dos_out (same order as hosts).
// The numbers of the records it made go to added, when given, so that undo_names can
// take them back.
void update_names(dir_names& table, const std::vector<std::string_view>& hosts,
                  std::vector<const std::string*>& dos_out, std::vector<std::uint32_t>* added = nullptr);
void undo_names(dir_names& table, const std::vector<std::uint32_t>& added);

// Names one host name that has just been created under its DOS name.
void add_name(dir_names& table, const std::string& host, const std::string& dos);
void drop_name(dir_names& table, const std::string& host);

}  // namespace pc::drive::detail
