// The code pages: the glyph of every byte, the byte of a typed character, names between
// UTF-8 and DOS bytes, UTF-8 itself, and the choice of code page with its refusals.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "pc/codepage.h"
#include "pc/name83.h"
#include "pc/term/keys.h"

namespace {

namespace cp = pc::codepage;

const int tested_pages[] = {437, 737, 775, 850, 852, 855, 857, 858,
                            860, 861, 862, 863, 865, 866, 869};

// Every case starts and ends in 437, whatever it selects on the way.
struct Codepage : ::testing::Test {
    void SetUp() override { use(437); }
    void TearDown() override { use(437); }
    static void use(int number) {
        std::string err;
        ASSERT_TRUE(cp::select(number, err)) << number << ": " << err;
    }
};

TEST_F(Codepage, Cp437GlyphsBothWays) {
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
        EXPECT_EQ(cp::glyph(c.byte), c.glyph) << int(c.byte);
        std::uint8_t back = 0;
        bool printable = c.byte >= 0x20 && c.byte != 0x7F;
        EXPECT_EQ(cp::byte_of(c.glyph, back), printable || c.byte == 0x00) << int(c.byte);
        if (printable) {
            EXPECT_EQ(back, c.byte);
        }
    }
    // Every byte has its own glyph but 00h and 20h, which both show as a blank.
    std::set<char32_t> seen;
    for (int b = 1; b < 256; ++b) seen.insert(cp::glyph(static_cast<std::uint8_t>(b)));
    EXPECT_EQ(seen.size(), 255u);
    std::uint8_t b;
    EXPECT_FALSE(cp::byte_of(U'\u263A', b));  // control-range glyphs are not typed
    EXPECT_FALSE(cp::byte_of(U'\u20AC', b));  // no euro sign in 437
}

TEST_F(Codepage, UpperHalfOfEachPage) {
    struct {
        int page;
        std::uint8_t byte;
        char32_t glyph;
    } cases[] = {
        {850, 0x9B, U'\u00F8'}, {850, 0xD5, U'\u0131'}, {850, 0x9D, U'\u00D8'},
        {850, 0xB5, U'\u00C1'}, {858, 0xD5, U'\u20AC'}, {866, 0x80, U'\u0410'},
        {866, 0xE0, U'\u0440'}, {866, 0x9F, U'\u042F'}, {866, 0xF0, U'\u0401'},
        {866, 0xB3, U'\u2502'}, {852, 0x85, U'\u016F'}, {852, 0x9F, U'\u010D'},
        {852, 0xA5, U'\u0105'}, {852, 0xE6, U'\u0160'}, {857, 0x8D, U'\u0131'},
        {857, 0x98, U'\u0130'}, {857, 0xA6, U'\u011E'}, {857, 0x9E, U'\u015E'},
        {860, 0x84, U'\u00E3'}, {860, 0x8E, U'\u00C3'}, {860, 0x9D, U'\u00D9'},
        {863, 0x84, U'\u00C2'}, {863, 0x86, U'\u00B6'}, {863, 0x8D, U'\u2017'},
        {865, 0x9B, U'\u00F8'}, {865, 0x9D, U'\u00D8'}, {865, 0xAF, U'\u00A4'},
        {437, 0x9B, U'\u00A2'},
    };
    for (const auto& c : cases) {
        use(c.page);
        EXPECT_EQ(cp::glyph(c.byte), c.glyph) << c.page << " " << int(c.byte);
        std::uint8_t back = 0;
        EXPECT_TRUE(cp::byte_of(c.glyph, back) && back == c.byte) << c.page << " " << int(c.byte);
    }
    // A character of one page need not be in another.
    std::uint8_t b = 0;
    use(866);
    EXPECT_FALSE(cp::byte_of(U'\u00E9', b));  // é
    use(437);
    EXPECT_FALSE(cp::byte_of(U'\u0416', b));  // Ж
}

TEST_F(Codepage, ControlRangeIsThePcsInEveryPage) {
    std::vector<std::uint8_t> control;
    for (int b = 0; b < 0x20; ++b) control.push_back(static_cast<std::uint8_t>(b));
    control.push_back(0x7F);
    std::vector<char32_t> pc_glyphs;
    for (std::uint8_t b : control) pc_glyphs.push_back(cp::glyph(b));
    for (int page : tested_pages) {
        use(page);
        for (std::size_t i = 0; i < control.size(); ++i) {
            EXPECT_EQ(cp::glyph(control[i]), pc_glyphs[i]) << page << " " << int(control[i]);
            // Such a glyph types only the page's own byte for it (¶ is F4h in 850), if any.
            std::uint8_t back = 0;
            if (cp::byte_of(pc_glyphs[i], back)) {
                EXPECT_GE(back, 0x20) << page << " " << int(control[i]);
                EXPECT_NE(back, 0x7F) << page << " " << int(control[i]);
            }
        }
        for (int b = 0x20; b < 0x7F; ++b)
            EXPECT_EQ(cp::glyph(static_cast<std::uint8_t>(b)), static_cast<char32_t>(b)) << page;
    }
}

TEST_F(Codepage, UpperHalfRoundTrips) {
    // The bytes each page leaves without a character; every other one comes back.
    struct {
        int page;
        std::set<int> undefined;
    } cases[] = {
        {437, {}},  {737, {}},  {775, {}},  {850, {}},
        {852, {}},  {855, {}},  {857, {0xD5, 0xE7, 0xF2}},
        {858, {}},  {860, {}},  {861, {}},  {862, {}},
        {863, {}},  {865, {}},  {866, {}},
        {869, {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x87, 0x93, 0x94}},
    };
    for (const auto& c : cases) {
        use(c.page);
        for (int b = 0x80; b < 0x100; ++b) {
            const auto byte = static_cast<std::uint8_t>(b);
            const std::string one(1, static_cast<char>(byte));
            std::string host;
            if (c.undefined.count(b)) {
                EXPECT_EQ(cp::glyph(byte), U'\uFFFD') << c.page << " " << b;
                EXPECT_FALSE(cp::to_utf8(one, host)) << c.page << " " << b;
                continue;
            }
            std::uint8_t back = 0;
            EXPECT_TRUE(cp::byte_of(cp::glyph(byte), back) && back == byte) << c.page << " " << b;
            ASSERT_TRUE(cp::to_utf8(one, host)) << c.page << " " << b;
            EXPECT_EQ(cp::from_utf8(host), one) << c.page << " " << b;
        }
        std::uint8_t back = 0;
        EXPECT_FALSE(cp::byte_of(U'\uFFFD', back)) << c.page;
    }
}

TEST_F(Codepage, NamesFollowTheSelectedPage) {
    const std::string report = "\xD0\x9E\xD0\xA2\xD0\xA7\xD0\x81\xD0\xA2.txt";  // ОТЧЁТ.txt
    EXPECT_EQ(cp::from_utf8(report), std::string(5, '\0') + ".txt");
    use(866);
    EXPECT_EQ(cp::from_utf8(report), "\x8E\x92\x97\xF0\x92.txt");
    std::string host;
    ASSERT_TRUE(cp::to_utf8("\x8E\x92\x97\xF0\x92.TXT", host));
    EXPECT_EQ(host, "\xD0\x9E\xD0\xA2\xD0\xA7\xD0\x81\xD0\xA2.TXT");
    // Characters of other pages and bytes that are no UTF-8 become NULs.
    EXPECT_EQ(cp::from_utf8("caf\xC3\xA9\xFF"), std::string("caf\0\0", 5));
    EXPECT_FALSE(cp::to_utf8(std::string("A\0B", 3), host));
    use(857);
    EXPECT_FALSE(cp::to_utf8("A\xD5", host));  // undefined in 857: no host name for it
}

TEST_F(Codepage, TerminalKeysTypeTheSelectedPage) {
    using bytes = std::vector<std::uint8_t>;
    EXPECT_EQ(pc::term::key_bytes(false, 0xE9), bytes{0x82});  // é
    EXPECT_EQ(pc::term::key_bytes(false, 0x416), bytes{});     // Ж
    use(866);
    EXPECT_EQ(pc::term::key_bytes(false, 0x416), bytes{0x86});
    EXPECT_EQ(pc::term::key_bytes(false, 0x451), bytes{0xF1});  // ё
    EXPECT_EQ(pc::term::key_bytes(false, 0xE9), bytes{});
    EXPECT_EQ(pc::term::key_bytes(false, 'a'), bytes{'a'});
}

TEST_F(Codepage, RefusedPagesKeepTheCurrentOne) {
    use(866);
    for (int bad : {999, 0, 864, 1252, 65001, -1}) {
        std::string err;
        EXPECT_FALSE(cp::select(bad, err)) << bad;
        EXPECT_NE(err.find("not a DOS code page known here (437, 737, "), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), std::string::npos) << err;
    }
    EXPECT_EQ(cp::glyph(0x80), U'\u0410');
}

TEST_F(Codepage, DosCaseTables) {
    struct {
        int page;
        std::uint8_t small, capital;
    } cases[] = {
        // 437: the page's capital where it has one...
        {437, 0x81, 0x9A}, {437, 0x82, 0x90}, {437, 0x84, 0x8E}, {437, 0x86, 0x8F},
        {437, 0x87, 0x80}, {437, 0x91, 0x92}, {437, 0x94, 0x99}, {437, 0xA4, 0xA5},
        // ...else the plain capital...
        {437, 0x83, 'A'}, {437, 0x85, 'A'}, {437, 0xA0, 'A'}, {437, 0x88, 'E'},
        {437, 0x89, 'E'}, {437, 0x8A, 'E'}, {437, 0x8B, 'I'}, {437, 0x8C, 'I'},
        {437, 0x8D, 'I'}, {437, 0xA1, 'I'}, {437, 0x93, 'O'}, {437, 0x95, 'O'},
        {437, 0xA2, 'O'}, {437, 0x96, 'U'}, {437, 0x97, 'U'}, {437, 0xA3, 'U'},
        {437, 0x98, 'Y'},
        // ...else unchanged: sharp s, the f with hook, capitals, the math signs.
        {437, 0xE1, 0xE1}, {437, 0x9F, 0x9F}, {437, 0x9A, 0x9A}, {437, 0x80, 0x80},
        {437, 0xE5, 0xE5}, {437, 0xED, 0xED}, {437, 0xE0, 0xE0}, {437, 0xE6, 0xE6},
        {437, 0xB3, 0xB3},
        {850, 0x82, 0x90}, {850, 0x85, 0xB7}, {850, 0xA4, 0xA5}, {850, 0x9B, 0x9D},
        {850, 0xD5, 'I'},  {850, 0x98, 'Y'},  {850, 0xE1, 0xE1}, {850, 0xE6, 0xE6},
        {866, 0xA0, 0x80}, {866, 0xE0, 0x90}, {866, 0xAF, 0x8F}, {866, 0xEF, 0x9F},
        {866, 0xF1, 0xF0}, {866, 0x80, 0x80},
        {852, 0xA5, 0xA4}, {852, 0x88, 0x9D},  // ą, ł
        {857, 0x8D, 'I'},  {857, 0xA7, 0xA6},  // dotless i, ğ
        {737, 0x98, 0x80}, {737, 0xA9, 0x91}, {737, 0xAA, 0x91}, {737, 0xE1, 0xEA},  // α, σ, ς, ά
    };
    for (const auto& c : cases) {
        use(c.page);
        EXPECT_EQ(int(cp::upper(c.small)), int(c.capital)) << c.page << " " << int(c.small);
    }
    // In every page: a-z alone below 80h; a capital stays; 80h and above never folds
    // below 80h but to A-Z, so folded names stay valid 8.3 names.
    for (int page : tested_pages) {
        use(page);
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<std::uint8_t>(b);
            const std::uint8_t up = cp::upper(byte);
            if (b < 0x80) {
                EXPECT_EQ(int(up), b >= 'a' && b <= 'z' ? b - 32 : b) << page << " " << b;
                continue;
            }
            EXPECT_EQ(cp::upper(up), up) << page << " " << b;
            EXPECT_TRUE(up >= 0x80 || (up >= 'A' && up <= 'Z')) << page << " " << b;
            EXPECT_TRUE(pc::name83::valid_char(up)) << page << " " << b;
        }
    }
}

TEST_F(Codepage, NamesFoldWithThePage) {
    EXPECT_EQ(pc::name83::upper("\x82" "cole.txt"), "\x90" "COLE.TXT");  // école in 437
    use(850);
    EXPECT_EQ(pc::name83::upper("\x85\xA4o.d\x82"), "\xB7\xA5O.D\x90");
    EXPECT_TRUE(pc::name83::is_canonical(pc::name83::upper("\x85\xA4o.d\x82")));
    EXPECT_TRUE(pc::name83::is_folded("\xB7\xA5O.D\x90"));
    EXPECT_FALSE(pc::name83::is_folded("\xB7\xA5O.D\x82"));  // é is small in 850
    EXPECT_FALSE(pc::name83::is_folded("\xB7\xA5o.D\x90"));
    use(866);
    // дневник.txt
    EXPECT_EQ(pc::name83::upper("\xA4\xAD\xA5\xA2\xAD\xA8\xAA.txt"),
              "\x84\x8D\x85\x82\x8D\x88\x8A.TXT");
    // 82h is a capital (В) in 866, so the byte that is small é in 850 is folded here.
    EXPECT_TRUE(pc::name83::is_folded("\x82.TXT"));
    EXPECT_FALSE(pc::name83::is_folded("\xA2.TXT"));  // в
}

// is_ascii reads words that overlap at the end: a byte of 80h or above in any place of
// a name of any length must be seen.
TEST(CodepageAscii, AHighByteInAnyPlaceIsSeen) {
    for (std::size_t len = 0; len <= 40; ++len) {
        const std::string plain(len, 'a');
        EXPECT_TRUE(cp::is_ascii(plain)) << len;
        for (std::size_t at = 0; at < len; ++at)
            for (char high : {'\x80', '\xFF'}) {
                std::string s = plain;
                s[at] = high;
                EXPECT_FALSE(cp::is_ascii(s)) << len << " " << at;
            }
    }
}

// The one-pass fold against upper() then is_canonical(), in every page: every byte in
// every place of names of each shape, and the places it reports as changed.
TEST_F(Codepage, FoldCanonicalIsUpperThenIsCanonical) {
    const char* const shapes[] = {"?", "A?", "?B.C", "ABCDEFG?", "ABCDEFGH.?", "ABCDEFGH.T?", "?BCDEFGH.TXT",
                                  "ABC.?", "A.B?", "ABCDEFGH?TXT", "ABCDEFGH.TX?", "ABCDEFGH.TXT?"};
    const char* const names[] = {"", ".", "..", ".A", "A.", "A..B", "A.B.C", "A.BCDE", "ABCDEFGHI", "readme.txt",
                                 "ReadMe.TxT", "a b.txt", "x+y.c", "abcdefgh.txt", "abcdefghi.txt", "~1.-_-"};
    for (int page : tested_pages) {
        use(page);
        std::vector<std::string> all(std::begin(names), std::end(names));
        for (std::string shape : shapes)
            for (std::size_t at = 0; at < shape.size(); ++at)
                if (shape[at] == '?')
                    for (int b = 0; b < 256; ++b) {
                        shape[at] = static_cast<char>(b);
                        all.push_back(shape);
                    }
        for (const std::string& name : all) {
            const std::string up = pc::name83::upper(name);
            char out[12];
            std::uint32_t changed = 0;
            const std::size_t len = pc::name83::fold_canonical(name, out, changed);
            ASSERT_EQ(len != 0, pc::name83::is_canonical(up)) << page << " \"" << name << "\"";
            if (!len) continue;
            ASSERT_EQ(std::string(out, len), up) << page << " \"" << name << "\"";
            for (std::size_t i = 0; i < len; ++i)
                ASSERT_EQ((changed >> i & 1) != 0, up[i] != name[i]) << page << " \"" << name << "\" " << i;
            EXPECT_EQ(changed >> len, 0u) << page << " \"" << name << "\"";
        }
    }
}

TEST_F(Codepage, Utf8) {
    std::string s;
    for (char32_t c : {U'A', U'\u00C7', U'\u2502', U'\U0001F600'}) cp::append_utf8(s, c);
    EXPECT_EQ(s, "A\u00C7\u2502\U0001F600");
    struct {
        const char* text;
        std::size_t len;
        char32_t c;
    } cases[] = {
        {"A", 1, U'A'},
        {"\xD0\x96", 2, U'\u0416'},
        {"\xE2\x94\x82", 3, U'\u2502'},
        {"\xF0\x9F\x98\x80", 4, U'\U0001F600'},
        {"\xC0\x80", 0, 0},          // overlong NUL
        {"\xE0\x80\xAF", 0, 0},      // overlong slash
        {"\xED\xA0\x80", 0, 0},      // surrogate
        {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
        {"\xD0", 0, 0},              // cut short
        {"\x96", 0, 0},              // continuation first
    };
    for (const auto& c : cases) {
        char32_t got = 0;
        EXPECT_EQ(cp::decode_utf8(c.text, 0, got), c.len) << c.text;
        if (c.len) {
            EXPECT_EQ(got, c.c) << c.text;
        }
    }
}

}  // namespace
