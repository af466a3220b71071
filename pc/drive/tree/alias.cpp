// Alias stems and alias names. Every alias is a canonical 8.3 name: the stem holds
// valid bytes only, and "~" and the digits of N are valid too.
#include "pc/drive/tree/alias.h"

#include "pc/name83.h"

namespace pc::drive::detail {
namespace {

constexpr std::size_t stem_base_max = 6;

// Threads: any.
// Spaces and dots dropped, a-z folded, other invalid bytes "_", at most max kept.
std::string stem_part(std::string_view part, std::size_t max) {
    std::string out;
    for (char ch : part) {
        if (out.size() == max) break;
        if (ch == ' ' || ch == '.') continue;
        const unsigned char c = name83::upper(static_cast<unsigned char>(ch));
        out.push_back(name83::valid_char(c) ? static_cast<char>(c) : '_');
    }
    return out;
}

}  // namespace

// Threads: any.
alias_stem stem_of(std::string_view name) {
    const std::size_t first = name.find_first_not_of('.');
    name = first == std::string_view::npos ? std::string_view() : name.substr(first);
    const std::size_t dot = name.rfind('.');
    alias_stem stem;
    if (dot == std::string_view::npos) {
        stem.base = stem_part(name, stem_base_max);
    } else {
        stem.base = stem_part(name.substr(0, dot), stem_base_max);
        stem.ext = stem_part(name.substr(dot + 1), name83::ext_max);
    }
    return stem;
}

// Threads: any.
std::string alias_name(const alias_stem& stem, std::uint32_t n) {
    const std::string tail = "~" + std::to_string(n);
    if (tail.size() > name83::base_max) return {};
    std::string name = stem.base.substr(0, name83::base_max - tail.size()) + tail;
    if (!stem.ext.empty()) name += "." + stem.ext;
    return name;
}

}  // namespace pc::drive::detail
