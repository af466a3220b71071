// Alias stems and alias names. Every alias is a canonical 8.3 name: the stem holds
// valid bytes only, and "~" and the digits of N are valid too.
#include "pc/drive/tree/alias.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pc/name83.h"

namespace pc::drive::detail {
namespace {

constexpr std::size_t stem_base_max = 6;

// What a byte below 80h becomes in a stem, as stem_part says: 0 for one dropped.
constexpr std::array<char, 0x80> ascii_in_stem = [] {
    std::array<char, 0x80> t{};
    for (int c = 0; c < 0x80; ++c) {
        const int up = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
        t[c] = c == ' ' || c == '.' ? 0 : name83::valid_char(static_cast<unsigned char>(up)) ? static_cast<char>(up) : '_';
    }
    return t;
}();

// Threads: any.
// Spaces and dots dropped, a-z folded, other invalid bytes "_", at most max kept in
// out; the count kept.
std::uint8_t stem_part(std::string_view part, char* out, std::size_t max) {
    std::size_t len = 0;
    for (char ch : part) {
        if (len == max) break;
        const unsigned char c = static_cast<unsigned char>(ch);
        char b;
        if (c < 0x80) {
            b = ascii_in_stem[c];
            if (!b) continue;
        } else {
            const unsigned char up = name83::upper(c);
            b = name83::valid_char(up) ? static_cast<char>(up) : '_';
        }
        out[len++] = b;
    }
    return static_cast<std::uint8_t>(len);
}

}  // namespace

// Threads: any.
alias_stem stem_of(std::string_view name) {
    const std::size_t first = name.find_first_not_of('.');
    name = first == std::string_view::npos ? std::string_view() : name.substr(first);
    const std::size_t dot = name.rfind('.');
    alias_stem stem;
    stem.base_len = stem_part(name.substr(0, dot), stem.text, stem_base_max);
    if (dot != std::string_view::npos) stem.ext_len = stem_part(name.substr(dot + 1), stem.text + 6, name83::ext_max);
    return stem;
}

// Threads: any.
// The stem's fixed places let the base and the extension go over whole: the bytes
// past their lengths are written too, and then written over or left past the end.
std::size_t alias_name(const alias_stem& stem, std::uint32_t n, char (&out)[12]) {
    char digits[10];  // n in decimal, ending at the end
    std::size_t count = 0;
    do {
        digits[sizeof digits - ++count] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    if (count + 1 > name83::base_max) return 0;
    const std::size_t keep = std::min<std::size_t>(stem.base_len, name83::base_max - count - 1);
    std::memcpy(out, stem.text, stem_base_max);
    std::size_t len = keep;
    out[len++] = '~';
    for (std::size_t i = sizeof digits - count; i < sizeof digits; ++i) out[len++] = digits[i];
    if (stem.ext_len) {
        out[len++] = '.';
        std::memcpy(out + len, stem.text + stem_base_max, name83::ext_max);  // len is at most 9 here
        len += stem.ext_len;
    }
    return len;
}

}  // namespace pc::drive::detail
