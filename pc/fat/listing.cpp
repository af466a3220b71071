// Looking at directories: listings in slot order, one entry by name, attributes.
// Nothing here writes.
#include "pc/fat/internal.h"

namespace pc::fat {

using namespace detail;

// Damage on the way answers false just as a missing directory does.
bool is_dir(volume& v, const path& dir) {
    sync(v);
    dir_ref r;
    return resolve(v, dir, r) == 0;
}

int list(volume& v, const path& dir, std::vector<entry>& out, bool labels) {
    out.clear();
    sync(v);
    dir_ref r;
    kept_dir* kd = nullptr;
    if (int e = resolve(v, dir, r)) return e;
    if (int e = kept_dir_of(v, r, kd)) return e;
    dir_data& d = kd->d;
    for (std::size_t k = 0; k < d.slots(); ++k) {
        const std::uint8_t* s = d.slot(k);
        if (s[0] == end_mark) return 0;
        if (is_live(s) && (labels || !is_label(s))) out.push_back(entry_of(s));
    }
    // Reached only when no end slot turned up: a directory filled to its last slot gives 0, a
    // broken chain gives 1Fh, with the entries found before the break left in out.
    return d.damaged ? err::general_failure : 0;
}

int lookup(volume& v, const path& dir, const std::string& name, entry& out) {
    sync(v);
    std::uint8_t s[slot_bytes];
    if (int e = look(v, dir, name, s)) return e;
    out = entry_of(s);
    return 0;
}

// The sync happens inside lookup, before the slot is read; out is set only on success.
int get_attr(volume& v, const path& dir, const std::string& name, std::uint8_t& out) {
    entry e;
    if (int r = lookup(v, dir, name, e)) return r;
    out = e.attr;
    return 0;
}

}  // namespace pc::fat
