// Delete (41h) and set attributes (43h) on the image.
//
// Everything a change touches is checked before its first write: a file whose chain is
// damaged, shared with another entry or longer or shorter than its size is not deleted. A delete erases the entry (long name first) before its
// clusters are given back, so an interruption leaves lost clusters, never a file with
// clusters that are free. A change that would change nothing writes nothing.
#include "pc/fat/internal.h"

namespace pc::fat {

namespace detail {

int chain_of(volume& v, const std::uint8_t* slot, std::vector<std::uint32_t>& chain) {
    chain.clear();
    const std::uint32_t start = start_of(v, slot);
    if (start == 0) return 0;
    bool at_limit = false;
    return follow(v, start, v.geo.clusters, chain, at_limit) || at_limit ? err::general_failure : 0;
}

int give_back(volume& v, dir_data& d, std::size_t i, const std::vector<std::uint32_t>& chain) {
    if (chain.empty()) return 0;
    for (std::uint32_t c : chain)
        if (int e = set_link(v, c, 0)) {
            forget_fat(v);
            return e;
        }
    if (int e = commit_fat(v)) return e;
    owners_freed(v, slot_key(d, i), chain);
    return note_free(v, static_cast<std::int64_t>(chain.size()), 0);
}

}  // namespace detail

using namespace detail;

int remove(volume& v, const path& dir, const std::string& name) {
    fresh_start(v);
    dir_data d;
    std::size_t i = 0;
    if (int e = locate(v, dir, name, d, i, true)) return e;
    const std::uint8_t* s = d.slot(i);
    if (s[11] & attr::directory) return err::file_not_found;
    if (s[11] & attr::read_only) return err::access_denied;
    std::vector<std::uint32_t> chain;
    if (int e = chain_of(v, s, chain)) return e;
    if (int e = begin_change(v)) return e;
    // A chain another entry shares, or one longer or shorter than the size, is damage:
    // freeing it would free clusters a file still holds.
    if (int e = owns_alone(v, d, i, chain)) return e;
    if (int e = erase_entry(v, d, i)) return e;
    return give_back(v, d, i, chain);
}

int set_attr(volume& v, const path& dir, const std::string& name, std::uint8_t value) {
    fresh_start(v);
    dir_data d;
    std::size_t i = 0;
    if (int e = locate(v, dir, name, d, i, true)) return e;
    constexpr std::uint8_t settable = attr::read_only | attr::hidden | attr::system | attr::archive;
    if ((value & ~settable) || name == "." || name == "..") return err::access_denied;
    std::uint8_t* s = d.slot(i);
    const auto now = static_cast<std::uint8_t>(value | (s[11] & attr::directory));
    if (now == s[11]) return 0;
    if (int e = begin_change(v)) return e;
    s[11] = now;
    return write_slots(v, d, i, 1);
}

}  // namespace pc::fat
