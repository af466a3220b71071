// The code page tables, each built once from iconv plus the control-range glyphs and
// kept for the rest of the run, and the conversions of whole names built on them.
//
// The case table is built as DOS's country tables are: a small letter becomes the
// page's own capital where the page has it, else the plain capital A-Z of a Latin
// letter with marks, else it stays. The Greek letters of a page without the Greek
// alphabet (437's alpha, sigma, phi...) are the PC's mathematical signs and stay too.
#include "pc/codepage.h"

#include <iconv.h>

#include <array>
#include <map>
#include <memory>
#include <unordered_map>

#include "pc/letters.h"

namespace pc::codepage {
namespace {

// The single-byte DOS code pages whose bytes 20h-7Eh are ASCII, as DOS names need.
constexpr int known[] = {437, 737, 775, 850, 852, 855, 857, 858,
                         860, 861, 862, 863, 865, 866, 869};

constexpr char32_t control_glyphs[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

constexpr char32_t undefined = U'\uFFFD';

struct tables {
    std::array<char32_t, 256> glyph{};
    std::array<bool, 256> defined{};  // a character of its own, for names and typing
    bool converted = false;           // iconv knew the code page
    std::unordered_map<char32_t, std::uint8_t> back;
    std::array<std::uint8_t, 256> upper{};
};

iconv_t open_for(int number) {
    const auto failed = reinterpret_cast<iconv_t>(-1);
    iconv_t cd = iconv_open("UTF-32LE", ("CP" + std::to_string(number)).c_str());
    if (cd == failed) cd = iconv_open("UTF-32LE", ("IBM" + std::to_string(number)).c_str());
    return cd;
}

// The character iconv gives for byte b, or undefined. Code points below A0h (ASCII and
// control codes) are refused from the upper half so ASCII keeps one byte each.
char32_t upper_char(iconv_t cd, int b) {
    char in = static_cast<char>(b);
    unsigned char out[8];
    char* ip = &in;
    char* op = reinterpret_cast<char*>(out);
    std::size_t il = 1, ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || ol != sizeof out - 4)
        return undefined;
    const std::uint32_t v =
        out[0] | out[1] << 8 | out[2] << 16 | static_cast<std::uint32_t>(out[3]) << 24;
    if (v < 0xA0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF) || v == undefined)
        return undefined;
    return static_cast<char32_t>(v);
}

bool is_greek(char32_t c) { return c >= 0x370 && c <= 0x3FF; }

void build_upper(tables& t) {
    for (int b = 0; b < 256; ++b) t.upper[b] = static_cast<std::uint8_t>(b);
    for (int b = 'a'; b <= 'z'; ++b) t.upper[b] = static_cast<std::uint8_t>(b - 'a' + 'A');
    const bool greek_page = t.back.count(U'\u0391') != 0;
    for (int b = 0x80; b < 0x100; ++b) {
        if (!t.defined[b]) continue;
        const letters::letter* l = letters::find(t.glyph[b]);
        if (!l || (is_greek(l->small) && !greek_page)) continue;
        auto capital = t.back.find(l->capital);
        if (capital != t.back.end())
            t.upper[b] = capital->second;
        else if (l->plain)
            t.upper[b] = static_cast<std::uint8_t>(l->plain);
    }
}

// Without iconv for the code page only ASCII and the control glyphs are defined.
std::unique_ptr<tables> build(int number) {
    auto t = std::make_unique<tables>();
    iconv_t cd = open_for(number);
    t->converted = cd != reinterpret_cast<iconv_t>(-1);
    for (int b = 0; b < 32; ++b) t->glyph[b] = control_glyphs[b];
    t->glyph[0x7F] = U'\u2302';
    for (int b = 0x20; b < 0x100; ++b) {
        if (b == 0x7F) continue;
        char32_t g = static_cast<char32_t>(b);
        if (b >= 0x80) g = t->converted ? upper_char(cd, b) : undefined;
        t->glyph[b] = g;
        if (g == undefined) continue;
        t->defined[b] = true;
        t->back.emplace(g, static_cast<std::uint8_t>(b));
    }
    if (t->converted) iconv_close(cd);
    build_upper(*t);
    return t;
}

// Written by select() alone, which runs before any thread of the drive does; readers
// only ever see tables already built.
std::map<int, std::unique_ptr<const tables>> built;  // never erased: readers hold pointers
const tables* current = nullptr;

// The tables of number, built on first use.
const tables* obtain(int number) {
    auto it = built.find(number);
    if (it == built.end()) it = built.emplace(number, build(number)).first;
    return it->second.get();
}

// Threads: any (the tables are built before any thread starts).
const tables& the_tables() {
    if (current) return *current;
    // Nothing selected yet: 437, the PC's own, without making it the selection.
    static const tables* const fallback = obtain(437);
    return *fallback;
}

}  // namespace

bool select(int number, std::string& error) {
    bool listed = false;
    for (int k : known) listed = listed || k == number;
    if (!listed) {
        error = "not a DOS code page known here (";
        for (int k : known) error += (k == known[0] ? "" : ", ") + std::to_string(k);
        error += ")";
        return false;
    }
    const tables* t = obtain(number);
    if (!t->converted) {
        error = "iconv on this host cannot convert it";
        return false;
    }
    current = t;
    return true;
}

char32_t glyph(std::uint8_t byte) { return the_tables().glyph[byte]; }

// Threads: any.
std::uint8_t upper(std::uint8_t byte) { return the_tables().upper[byte]; }

// Threads: any.
const std::array<std::uint8_t, 256>& upper_table() { return the_tables().upper; }

// Threads: any.
bool byte_of(char32_t c, std::uint8_t& out) {
    const auto& back = the_tables().back;
    auto it = back.find(c);
    if (it == back.end()) return false;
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

// Threads: any.
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& c) {
    if (i >= s.size()) return 0;
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    std::size_t n;
    std::uint32_t v;
    if (lead < 0x80) {
        c = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2, v = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3, v = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4, v = lead & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        v = v << 6 | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no characters.
    static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < least[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    c = static_cast<char32_t>(v);
    return n;
}

// Threads: any.
std::string from_utf8(std::string_view utf8) {
    // Most host names are ASCII, which is itself in every code page.
    if (is_ascii(utf8)) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c;
        std::size_t n = decode_utf8(utf8, i, c);
        std::uint8_t b = 0;
        if (n == 0) {
            out.push_back('\0');
            ++i;
            continue;
        }
        if (c < 0x80)
            out.push_back(static_cast<char>(c));
        else
            out.push_back(byte_of(c, b) && b >= 0x80 ? static_cast<char>(b) : '\0');
        i += n;
    }
    return out;
}

bool to_utf8(std::string_view bytes, std::string& out) {
    out.clear();
    const tables& t = the_tables();
    for (char ch : bytes) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (b == 0) return false;
        if (b < 0x80) {
            out.push_back(ch);
        } else {
            if (!t.defined[b]) return false;
            append_utf8(out, t.glyph[b]);
        }
    }
    return true;
}

}  // namespace pc::codepage
