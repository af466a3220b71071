// Looking at directories: listings in slot order, one entry by name, attributes.
// Nothing here writes.
#include "pc/fat/internal.h"

namespace pc::fat {

using namespace detail;

bool is_dir(volume& v, const path& dir) {
    sync(v);
    dir_ref r;
    return resolve(v, dir, r) == 0;
}

int list(volume& v, const path& dir, std::vector<entry>& out, bool labels) {
    out.clear();
    sync(v);
    dir_ref r;
    dir_data d;
    if (int e = resolve(v, dir, r)) return e;
    if (int e = load_dir(v, r, d)) return e;
    for (std::size_t k = 0; k < d.slots(); ++k) {
        const std::uint8_t* s = d.slot(k);
        if (s[0] == end_mark) return 0;
        if (is_live(s) && (labels || !is_label(s))) out.push_back(entry_of(s));
    }
    return d.damaged ? err::general_failure : 0;
}

int lookup(volume& v, const path& dir, const std::string& name, entry& out) {
    sync(v);
    dir_data d;
    std::size_t i = 0;
    if (int e = locate(v, dir, name, d, i)) return e;
    out = entry_of(d.slot(i));
    return 0;
}

int get_attr(volume& v, const path& dir, const std::string& name, std::uint8_t& out) {
    entry e;
    if (int r = lookup(v, dir, name, e)) return r;
    out = e.attr;
    return 0;
}

}  // namespace pc::fat
