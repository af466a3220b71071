// 8.3 names: the one set of rules for which bytes a DOS name may hold, folding to upper
// case, and the split of a name into base and extension.
//
// The valid bytes are A-Z, 0-9, 80h-FFh and ! # $ % & ' ( ) - @ ^ _ ` { } ~; a-z count
// only once folded. Folding is DOS's for the code page in use: a-z to A-Z, and the
// small letters of 80h-FFh to their capitals (codepage::upper), so a folded byte of
// 80h or above stays one and a folded name is canonical whenever its shape is. A
// canonical name is what the drive hands out and find returns: 1-8 valid bytes, then
// optionally "." and 1-3 more. Nothing here allocates except upper() on a whole name.
#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "pc/codepage.h"

namespace pc::name83 {

constexpr std::size_t base_max = 8, ext_max = 3;

// A byte of an upper-case DOS name; false for a-z, NUL, blanks, dots and wildcards.
// Inline, as upper is: loops over every byte of every name call them.
inline constexpr std::array<bool, 256> valid_bytes = [] {
    std::array<bool, 256> v{};
    for (int c = 0; c < 256; ++c) v[c] = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
    for (unsigned char c : std::string_view("!#$%&'()-@^_`{}~")) v[c] = true;
    return v;
}();
constexpr bool valid_char(unsigned char c) { return valid_bytes[c]; }

// The fold of the current code page; ASCII bytes never look at its tables.
inline unsigned char upper(unsigned char c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
    return codepage::upper(c);
}
std::string upper(std::string_view name);

// The name split at its first dot; ext is empty when there is no dot or nothing after it.
struct parts {
    std::string_view base, ext;
    bool has_dot = false;
};
parts split(std::string_view name);

bool is_canonical(std::string_view name);

namespace detail {

// The bytes of a name are read into words with byte 0 lowest.
static_assert(std::endian::native == std::endian::little);

inline constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;

// Which bytes of w are 0, as the high bit of each: exact, no carry crosses a byte.
constexpr std::uint64_t zero_bytes(std::uint64_t w) { return ~(((w & ~highs) + ~highs) | w) & highs; }

// The high bits of m's bytes as bits 0-7, byte 0 lowest: the products land apart.
constexpr std::uint32_t gather(std::uint64_t m) {
    return static_cast<std::uint32_t>(((m >> 7) * 0x0102040810204080u) >> 56);
}

// Bytes no folded name may hold, the dot aside (it is looked for on its own): the
// same in every code page, since a byte of 80h or above folds to one of 80h or above
// or to A-Z, and a-z fold to A-Z.
inline constexpr std::array<std::uint8_t, 256> bad_bytes = [] {
    std::array<std::uint8_t, 256> b{};
    for (int c = 0; c < 256; ++c) {
        const int folded = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
        b[c] = !valid_char(static_cast<unsigned char>(folded)) && c != '.';
    }
    return b;
}();

// The first n bytes of in folded by the code page's table into out; the places changed.
// Out of line: the rare path, which should not crowd the common one.
std::uint32_t fold_with_page(const unsigned char* in, std::size_t n, char* out);

}  // namespace detail

// upper(name) into out when that is a canonical name: its length (changed gets the
// places of the bytes the fold changed, as bits: of an ASCII name its a-z), else 0 and
// out and changed unspecified. One pass, for naming every host name of a directory, so
// inline. The name is read as two words padded with 'A', which is valid, no dot and no
// small letter, so that the checks run over fixed widths whatever its length.
[[gnu::always_inline]] inline std::size_t fold_canonical(std::string_view name, char (&out)[12], std::uint32_t& changed) {
    using namespace detail;
    const std::size_t n = name.size();
    if (n == 0 || n > sizeof out) return 0;
    unsigned char in[16];
    std::memset(in, 'A', sizeof in);
    const char* p = name.data();
    if (n >= 8) {
        std::memcpy(in, p, 8);
        std::memcpy(in + n - 8, p + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(in, p, 4);
        std::memcpy(in + n - 4, p + n - 4, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) in[i] = static_cast<unsigned char>(p[i]);
    }
    unsigned bad = 0;
#pragma GCC unroll 12
    for (std::size_t i = 0; i < sizeof out; ++i) bad |= bad_bytes[in[i]];
    if (bad) return 0;
    std::uint64_t w[2];
    std::memcpy(w, in, sizeof w);
    const std::uint64_t dot_words[2] = {w[0] ^ ones * '.', w[1] ^ ones * '.'};
    const std::uint32_t dots = gather(zero_bytes(dot_words[0])) | gather(zero_bytes(dot_words[1])) << 8;
    if (dots & (dots - 1)) return 0;  // a dot may part the name once
    const std::size_t dot = dots ? static_cast<std::size_t>(std::countr_zero(dots)) : n;
    if (dot == 0 || dot > base_max) return 0;
    if (dot != n && (n - dot - 1 == 0 || n - dot - 1 > ext_max)) return 0;
    if (((w[0] | w[1]) & highs) == 0) {
        // Bytes below 80h: a-z are the only ones folding. c + 1Fh reaches 80h from 'a'
        // on, c + 05h from past 'z'; neither carries out of a byte below 80h.
        auto small = [](std::uint64_t v) { return (v + ones * 0x1F) & ~(v + ones * 0x05) & highs; };
        const std::uint64_t s0 = small(w[0]), s1 = small(w[1]);
        changed = gather(s0) | gather(s1) << 8;
        w[0] ^= s0 >> 2;  // 80h >> 2 is the 20h between a and A
        w[1] ^= s1 >> 2;
        std::memcpy(out, w, sizeof out);
        return n;
    }
    changed = fold_with_page(in, n, out);
    return n;
}

// The name is as DOS folds it: upper() would leave every byte as it is. A stored name
// that is not (a small letter of the code page, say) cannot be reached by any path.
bool is_folded(std::string_view name);

}  // namespace pc::name83
