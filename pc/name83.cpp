// The 8.3 rules over plain bytes. The only table they read is the code page's case
// table, which is built before any thread starts and never changes, so they hold on
// every thread; no locale is ever consulted.
#include "pc/name83.h"

namespace pc::name83 {

// Threads: any.
std::string upper(std::string_view name) {
    std::string s(name);
    for (char& c : s) c = static_cast<char>(upper(static_cast<unsigned char>(c)));
    return s;
}

// Threads: any.
parts split(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return {name, {}, false};
    return {name.substr(0, dot), name.substr(dot + 1), true};
}

// Threads: any.
bool is_canonical(std::string_view name) {
    const parts p = split(name);
    if (p.base.empty() || p.base.size() > base_max) return false;
    if (p.has_dot && (p.ext.empty() || p.ext.size() > ext_max)) return false;
    for (std::string_view part : {p.base, p.ext})
        for (char c : part)
            if (!valid_char(static_cast<unsigned char>(c))) return false;
    return true;
}

// Threads: any.
std::uint32_t detail::fold_with_page(const unsigned char* in, std::size_t n, char* out) {
    const std::array<std::uint8_t, 256>& up = codepage::upper_table();
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char u = up[in[i]];
        out[i] = static_cast<char>(u);
        bits |= std::uint32_t{u != in[i]} << i;
    }
    return bits;
}

bool is_folded(std::string_view name) {
    for (char c : name)
        if (upper(static_cast<unsigned char>(c)) != static_cast<unsigned char>(c)) return false;
    return true;
}

}  // namespace pc::name83
