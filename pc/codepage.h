// The PC's code page against Unicode: the glyph of every byte for the terminal and the
// headless dump, the byte of a typed or named character, and whole names between the
// host's UTF-8 and DOS's bytes. One code page serves the whole run: 437 until select()
// names another.
//
// Bytes 20h-7Eh are ASCII and 80h-FFh come from iconv; 00h-1Fh and 7Fh, which iconv
// leaves as control codes, are the PC's own glyphs in every code page (00h shows as a
// blank). A byte the code page leaves undefined shows as U+FFFD and stands for no
// character. Tables are built by select() and never changed or freed after, so every
// thread may read them; select() itself belongs before the threads start.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace pc::codepage {

// Makes code page number the current one. False with a one-line message (no prefix)
// for a number that is no DOS code page known here or one iconv cannot convert; the
// current code page then stays as it was.
bool select(int number, std::string& error);

char32_t glyph(std::uint8_t byte);
// The byte as DOS upper-cases it in a file name: a-z to A-Z, a small letter of 80h-FFh
// to the page's capital (or the plain capital A-Z where the page has none), every
// other byte unchanged.
std::uint8_t upper(std::uint8_t byte);
// upper() of every byte at once, for loops over whole names; good until select() next
// runs, as every table here.
const std::array<std::uint8_t, 256>& upper_table();
// The byte that shows c, for printable bytes only (20h-7Eh, defined 80h-FFh). False for none.
bool byte_of(char32_t c, std::uint8_t& out);

void append_utf8(std::string& out, char32_t c);
// The character of the UTF-8 sequence at s[i] and its length; 0 when no valid sequence
// starts there.
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& c);

// Whether every byte is below 80h: such a name is the same bytes in UTF-8 and in DOS.
// Eight bytes at a time, the last eight (or four) read again where they overlap, and
// inline: every new host name is asked.
inline bool is_ascii(std::string_view s) {
    auto high = [&](std::size_t at, std::size_t bytes) {
        std::uint64_t w = 0;
        std::memcpy(&w, s.data() + at, bytes);
        return (w & 0x8080808080808080u) != 0;
    };
    const std::size_t n = s.size();
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (high(i, 8)) return false;
        return !high(n - 8, 8);
    }
    if (n >= 4) return !high(0, 4) && !high(n - 4, 4);
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
    return true;
}

// A host name as DOS bytes: ASCII as it is, every other character as its byte of 80h or
// above, and a NUL for each character without one and each byte that is no UTF-8 (NUL
// is never part of a host name, so naming rules can treat it as one invalid character).
std::string from_utf8(std::string_view utf8);
// DOS bytes as UTF-8; false when a NUL or a byte the code page leaves undefined is among
// them, since no host name could come back as those bytes.
bool to_utf8(std::string_view bytes, std::string& out);

}  // namespace pc::codepage
