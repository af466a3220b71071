// The code page 437 tables, built once from iconv plus the control-range glyphs.
#include "pc/term/cp437.h"

#include <iconv.h>

#include <array>
#include <unordered_map>

namespace pc::term {
namespace {

constexpr char32_t control_glyphs[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

// Both directions are filled together in the constructor. The glyphs of 00h-1Fh and 7Fh go into
// glyph alone, so looking up U+2665 in back finds nothing rather than control byte 03h.
struct tables {
    std::array<char32_t, 256> glyph{};
    std::unordered_map<char32_t, std::uint8_t> back;

    tables() {
        for (int b = 0; b < 32; ++b) glyph[b] = control_glyphs[b];
        glyph[0x7F] = U'\u2302';
        iconv_t cd = iconv_open("UTF-32LE", "CP437");
        for (int b = 0x20; b < 0x100; ++b) {
            if (b == 0x7F) continue;
            // Stands when iconv has no converter or refuses the byte: ASCII maps to itself, the
            // upper half to a question mark.
            char32_t g = b < 0x80 ? static_cast<char32_t>(b) : U'?';
            if (cd != reinterpret_cast<iconv_t>(-1)) {
                char in = static_cast<char>(b);
                unsigned char out[8];
                char* ip = &in;
                char* op = reinterpret_cast<char*>(out);
                std::size_t il = 1, ol = sizeof out;
                // Only a result of exactly one 4-byte unit is taken. It is assembled low byte
                // first, whatever the host's byte order: C7 00 00 00 for byte 80h gives U+00C7.
                if (iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1) &&
                    ol == sizeof out - 4)
                    g = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 |
                                              static_cast<std::uint32_t>(out[3]) << 24);
            }
            glyph[b] = g;
            // emplace keeps the first entry, so '?' still maps back to 3Fh when upper bytes have
            // fallen back to it.
            back.emplace(g, static_cast<std::uint8_t>(b));
        }
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
};

const tables& the_tables() {
    // Built on the first call and kept until exit, so iconv is not consulted again.
    static const tables t;
    return t;
}

}  // namespace

char32_t cp437_glyph(std::uint8_t byte) { return the_tables().glyph[byte]; }

bool cp437_byte(char32_t c, std::uint8_t& out) {
    const auto& back = the_tables().back;
    auto it = back.find(c);
    if (it == back.end()) return false;
    // Written only on a match; otherwise the caller's value stays as it was.
    out = it->second;
    return true;
}

void append_utf8(std::string& out, char32_t c) {
    auto put = [&](std::uint32_t v) { out += static_cast<char>(v); };
    std::uint32_t v = c;
    if (v < 0x80) {
        put(v);
    } else if (v < 0x800) {
        put(0xC0 | v >> 6);
        put(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
        // U+2302 takes this branch: 2, 0Ch and 02h become E2 8C 82.
        put(0xE0 | v >> 12);
        put(0x80 | (v >> 6 & 0x3F));
        put(0x80 | (v & 0x3F));
    } else {
        put(0xF0 | v >> 18);
        put(0x80 | (v >> 12 & 0x3F));
        put(0x80 | (v >> 6 & 0x3F));
        put(0x80 | (v & 0x3F));
    }
}

}  // namespace pc::term
