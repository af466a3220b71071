// Matching names against find patterns, field by field, and the attribute mask rule.
//
// Both sides are canonical (upper case) by the time they meet here; folding again on
// compare keeps a lower-case byte from ever deciding a match.
#include <algorithm>
#include <cstring>

#include "pc/dos/find.h"
#include "pc/name83.h"

namespace pc::dos {

namespace {

void put_field(std::string_view part, char* field, std::size_t width) {
    for (std::size_t i = 0; i < part.size() && i < width; ++i) {
        if (part[i] == '*') {
            std::memset(field + i, '?', width - i);
            return;
        }
        field[i] = part[i];
    }
}

// The 8+3 fields of a name or pattern.
void fields_of(std::string_view name, char out[11]) {
    std::memset(out, ' ', 11);
    if (name == "." || name == "..") {
        std::memcpy(out, name.data(), name.size());
        return;
    }
    const name83::parts parts = name83::split(name);
    put_field(parts.base, out, name83::base_max);
    put_field(parts.ext, out + name83::base_max, name83::ext_max);
}

}  // namespace

pattern pattern_of(const std::string& canonical) {
    pattern p;
    fields_of(canonical, p.fields);
    p.any_name = std::all_of(p.fields, p.fields + sizeof p.fields, [](char c) { return c == '?'; });
    return p;
}

bool matches(const pattern& p, std::string_view name) {
    char f[sizeof p.fields];
    fields_of(name, f);
    for (std::size_t i = 0; i < sizeof p.fields; ++i) {
        const auto want = static_cast<unsigned char>(p.fields[i]);
        if (want != '?' && name83::upper(want) != name83::upper(static_cast<unsigned char>(f[i])))
            return false;
    }
    return true;
}

bool has_wildcard(const std::string& name) { return name.find_first_of("?*") != std::string::npos; }

bool passes_mask(std::uint8_t mask, std::uint8_t attr) {
    using namespace drive::attr;
    return (attr & (hidden | system | directory | volume) & ~mask) == 0;
}

}  // namespace pc::dos
