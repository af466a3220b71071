// The 8.3 rules over plain bytes. The only table they read is the code page's case
// table, which is built before any thread starts and never changes, so they hold on
// every thread; no locale is ever consulted.
#include "pc/name83.h"

#include <bit>
#include <cstring>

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

namespace {

// The bytes of a name are read into words with byte 0 lowest.
static_assert(std::endian::native == std::endian::little);

constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;

// Which bytes of w are 0, as the high bit of each: exact, no carry crosses a byte.
constexpr std::uint64_t zero_bytes(std::uint64_t w) { return ~(((w & ~highs) + ~highs) | w) & highs; }

// The high bits of m's bytes as bits 0-7, byte 0 lowest: the products land apart.
constexpr std::uint32_t gather(std::uint64_t m) {
    return static_cast<std::uint32_t>(((m >> 7) * 0x0102040810204080u) >> 56);
}

// Bytes no folded name may hold, the dot aside (it is looked for on its own): the
// same in every code page, since a byte of 80h or above folds to one of 80h or above
// or to A-Z, and a-z fold to A-Z.
constexpr std::array<std::uint8_t, 256> bad_bytes = [] {
    std::array<std::uint8_t, 256> b{};
    for (int c = 0; c < 256; ++c) b[c] = !valid_char(static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c)) && c != '.';
    return b;
}();

// The first n bytes of in folded by the code page's table into out; the places changed.
// Apart, so that the common path keeps its registers.
[[gnu::noinline]] std::uint32_t fold_with_page(const unsigned char* in, std::size_t n, char* out) {
    const std::array<std::uint8_t, 256>& up = codepage::upper_table();
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char u = up[in[i]];
        out[i] = static_cast<char>(u);
        bits |= std::uint32_t{u != in[i]} << i;
    }
    return bits;
}

}  // namespace

// Threads: any.
// The name is read as two words padded with 'A', which is valid, no dot and no small
// letter, so that the checks below run over fixed widths without looking at its length.
std::size_t fold_canonical(std::string_view name, char (&out)[12], std::uint32_t& changed) {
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
    const std::uint32_t dots = gather(zero_bytes(w[0] ^ ones * '.')) | gather(zero_bytes(w[1] ^ ones * '.')) << 8;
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

bool is_folded(std::string_view name) {
    for (char c : name)
        if (upper(static_cast<unsigned char>(c)) != static_cast<unsigned char>(c)) return false;
    return true;
}

}  // namespace pc::name83
