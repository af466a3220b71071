// Code page 437, the PC's character set, against Unicode: the glyph of every byte for the
// terminal and the headless dump, the byte of a typed or named character, and whole
// names between the host's UTF-8 and DOS's bytes.
//
// Bytes 20h-FFh come from iconv; 00h-1Fh and 7Fh, which iconv leaves as control codes,
// are the PC's glyphs (00h shows as a blank). The tables are built once and only read
// afterwards, so every thread may use them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc::cp437 {

char32_t glyph(std::uint8_t byte);
// The byte that shows c, for printable bytes only (20h-7Eh, 80h-FFh). False for none.
bool byte_of(char32_t c, std::uint8_t& out);

void append_utf8(std::string& out, char32_t c);
// The character of the UTF-8 sequence at s[i] and its length; 0 when no valid sequence
// starts there.
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& c);

// A host name as DOS bytes: ASCII as it is, every other character as its byte of 80h or
// above, and a NUL for each character without one and each byte that is no UTF-8 (NUL
// is never part of a host name, so naming rules can treat it as one invalid character).
std::string from_utf8(std::string_view utf8);
// DOS bytes as UTF-8; false when a NUL is among them.
bool to_utf8(std::string_view bytes, std::string& out);

}  // namespace pc::cp437
