// Code page 437: the glyph of every byte, the byte of a typed character, and UTF-8.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pc/cp437.h"

namespace {

TEST(Cp437, GlyphsBothWays) {
    struct {
        std::uint8_t byte;
        char32_t glyph;
    } cases[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x0F, U'\u263C'}, {0x10, U'\u25BA'},
        {0x18, U'\u2191'}, {0x19, U'\u2193'}, {0x1F, U'\u25BC'}, {0x20, U' '},
        {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
        {0x9E, U'\u20A7'}, {0xB3, U'\u2502'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'},
        {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pc::cp437::glyph(c.byte), c.glyph) << int(c.byte);
        std::uint8_t back = 0;
        bool printable = c.byte >= 0x20 && c.byte != 0x7F;
        EXPECT_EQ(pc::cp437::byte_of(c.glyph, back), printable || c.byte == 0x00) << int(c.byte);
        if (printable) {
            EXPECT_EQ(back, c.byte);
        }
    }
    // Every byte has its own glyph but 00h and 20h, which both show as a blank.
    std::set<char32_t> seen;
    for (int b = 1; b < 256; ++b) seen.insert(pc::cp437::glyph(static_cast<std::uint8_t>(b)));
    EXPECT_EQ(seen.size(), 255u);
    std::uint8_t b;
    EXPECT_FALSE(pc::cp437::byte_of(U'\u263A', b));  // control-range glyphs are not typed
    EXPECT_FALSE(pc::cp437::byte_of(U'\u20AC', b));  // no euro sign in 437
}

TEST(Cp437, Utf8) {
    std::string s;
    for (char32_t c : {U'A', U'\u00C7', U'\u2502', U'\U0001F600'}) pc::cp437::append_utf8(s, c);
    EXPECT_EQ(s, "A\u00C7\u2502\U0001F600");
}

}  // namespace
