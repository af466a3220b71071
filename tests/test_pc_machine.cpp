// The machine on its own: option words, breakpoint counting, the headless dump, the
// code page 437 glyphs and the terminal's key map.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <gtest/gtest.h>

#include <set>

#include "pc/machine.h"
#include "pc/options.h"
#include "pc/cp437.h"
#include "pc/term/keys.h"
#include "pc/term/terminal.h"
#include "pc/video/screen.h"

namespace {

using pc::options::settings;
using words = std::vector<std::string>;

TEST(Options, GoodWords) {
    settings s;
    std::string err;
    ASSERT_TRUE(pc::options::parse({"--drive", "/tmp/d", "--start=\\DOS", "--memory", "4096",
                                    "--keys", "ab{Enter}", "--keys-file=k.txt", "--break",
                                    "21:3b:2", "--break=10:06:1", "X", "--memory", "y"},
                                   s, err))
        << err;
    EXPECT_EQ(*s.drive, "/tmp/d");
    EXPECT_EQ(*s.start, "\\DOS");
    EXPECT_EQ(*s.memory, 4096u);
    ASSERT_EQ(s.keys.size(), 2u);
    EXPECT_FALSE(s.keys[0].file);
    EXPECT_EQ(s.keys[0].text, "ab{Enter}");
    EXPECT_TRUE(s.keys[1].file);
    EXPECT_EQ(s.keys[1].text, "k.txt");
    ASSERT_EQ(s.breaks.size(), 2u);
    EXPECT_EQ(s.breaks[0].intno, 0x21);
    EXPECT_EQ(s.breaks[0].ah, 0x3B);
    EXPECT_EQ(s.breaks[0].n, 2u);
    EXPECT_EQ(s.breaks[1].intno, 0x10);
    EXPECT_EQ(s.breaks[1].ah, 0x06);
    // The first word that is no option starts the DOS command line: later words are its.
    EXPECT_EQ(s.dos_words, (words{"X", "--memory", "y"}));
    EXPECT_TRUE(s.headless());
}

TEST(Options, CommandLineAndModes) {
    struct {
        words in;
        words dos;
        bool headless, help, version;
    } cases[] = {
        {{}, {}, false, false, false},
        {{"--", "--keys", "x"}, {"--keys", "x"}, false, false, false},
        {{"--keys", "", "--", "a", "--"}, {"a", "--"}, true, false, false},
        {{"-x", "--help"}, {"-x", "--help"}, false, false, false},
        {{"--help"}, {}, false, true, false},
        {{"--version"}, {}, false, false, true},
        {{"--keys", "--", "b"}, {"b"}, true, false, false},  // a value may look like "--"
        {{"--break", "21:07:1"}, {}, true, false, false},
        {{"--memory=0", ">OUT.TXT", "<IN"}, {">OUT.TXT", "<IN"}, false, false, false},
    };
    for (const auto& c : cases) {
        settings s;
        std::string err;
        ASSERT_TRUE(pc::options::parse(c.in, s, err)) << err;
        EXPECT_EQ(s.dos_words, c.dos);
        EXPECT_EQ(s.headless(), c.headless);
        EXPECT_EQ(s.help, c.help);
        EXPECT_EQ(s.version, c.version);
    }
}

TEST(Options, BadWords) {
    struct {
        words in;
        const char* says;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--Drive", "x"}, "unknown option --Drive"},
        {{"--drive"}, "--drive needs a value"},
        {{"--keys"}, "--keys needs a value"},
        {{"--drive="}, "--drive needs a host directory"},
        {{"--start", ""}, "--start needs a DOS path"},
        {{"--memory", "12k"}, "--memory needs a number"},
        {{"--memory", "-1"}, "--memory needs a number"},
        {{"--memory", ""}, "--memory needs a number"},
        {{"--memory", "99999999999999999999999"}, "--memory needs a number"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--version=1"}, "--version takes no value"},
        {{"--keys-file="}, "--keys-file needs a file name"},
        {{"--break", "21:3B"}, "--break needs INT:AH:N"},
    };
    for (const auto& c : cases) {
        settings s;
        std::string err;
        EXPECT_FALSE(pc::options::parse(c.in, s, err)) << c.in[0];
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), std::string::npos);
    }
}

TEST(Options, BreakSpecs) {
    const char* bad[] = {"",        "21",      "21:3B",    "22:3B:1",  "21:3:1",   "21:3BB:1",
                         "21:G0:1", "21:3B:0", "21:3B:-1", "21:3B:x",  "21:3B:1:", "0x21:3B:1",
                         "21:3B:99999999999", "21::1", "21:3B: 1"};
    for (const char* b : bad) {
        pc::options::breakpoint bp;
        EXPECT_FALSE(pc::options::parse_break(b, bp)) << b;
    }
    pc::options::breakpoint bp;
    ASSERT_TRUE(pc::options::parse_break("10:ff:4294967295", bp));
    EXPECT_EQ(bp.intno, 0x10);
    EXPECT_EQ(bp.ah, 0xFF);
    EXPECT_EQ(bp.n, 4294967295u);
}

struct Machine : ::testing::Test {
    void SetUp() override { pc::machine_reset(); }
    void TearDown() override { pc::machine_reset(); }
};

// How many calls go through before the break throws.
int calls_until_break(std::uint8_t intno, std::uint8_t ah, int limit) {
    for (int i = 1; i <= limit; ++i) {
        try {
            pc::before_interrupt(intno, ah);
        } catch (const pc::stop_break&) {
            return i;
        }
    }
    return 0;
}

TEST_F(Machine, BreakCountsPerInterruptAndFunction) {
    pc::set_break(0x21, 0x3B, 3);
    // Other functions and the other interrupt with the same AH do not count.
    for (int i = 0; i < 5; ++i) {
        pc::before_interrupt(0x21, 0x3C);
        pc::before_interrupt(0x10, 0x3B);
    }
    EXPECT_EQ(calls_until_break(0x21, 0x3B, 10), 3);
    EXPECT_EQ(pc::break_text(), "21:3B:3");
    // Past its call, the break stays quiet.
    EXPECT_EQ(calls_until_break(0x21, 0x3B, 10), 0);
}

TEST_F(Machine, SeveralBreaksAndReset) {
    pc::set_break(0x10, 0x06, 2);
    pc::set_break(0x21, 0x07, 1);
    pc::before_interrupt(0x10, 0x06);
    EXPECT_THROW(pc::before_interrupt(0x21, 0x07), pc::stop_break);
    EXPECT_EQ(pc::break_text(), "21:07:1");
    EXPECT_THROW(pc::before_interrupt(0x10, 0x06), pc::stop_break);
    EXPECT_EQ(pc::break_text(), "10:06:2");

    pc::machine_reset();  // no breaks, counts from zero
    EXPECT_EQ(pc::break_text(), "");
    EXPECT_EQ(calls_until_break(0x10, 0x06, 5), 0);
    pc::set_break(0x10, 0x06, 1);
    EXPECT_EQ(calls_until_break(0x10, 0x06, 5), 0);  // the first call since reset was earlier
    pc::clear_break();
    pc::set_break(0x10, 0x06, 1);
    EXPECT_EQ(calls_until_break(0x10, 0x06, 5), 1);
}

void put_text(int row, int col, const std::string& s, std::uint8_t attr = 0x07) {
    for (std::size_t i = 0; i < s.size(); ++i)
        pc::video::put(row, col + static_cast<int>(i),
                       {static_cast<std::uint8_t>(s[i]), attr});
}

TEST_F(Machine, DumpOfBlankScreen) {
    std::string expect(25, '\n');
    expect += "=cursor 0,0\n=cwd \\\n=waiting\n";
    EXPECT_EQ(pc::dump("=waiting"), expect);
}

TEST_F(Machine, DumpRowsGlyphsAndCursor) {
    put_text(0, 0, "  Duplicate Files   ");
    put_text(2, 5, "A\x18\x19\xB3\xDB\x80", 0x70);
    pc::video::put(3, 79, {0xFF, 0x07});   // a no-break space is no blank
    pc::video::put(4, 10, {0x00, 0x07});   // 00h shows as a blank, trailing too
    put_text(24, 78, "\x01\x7F");
    pc::video::set_cursor(24, 1);
    std::string d = pc::dump("=ended 0");
    std::vector<std::string> lines;
    for (std::size_t at = 0, nl; (nl = d.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(d.substr(at, nl - at));
    ASSERT_EQ(lines.size(), 28u);
    EXPECT_EQ(d.back(), '\n');
    EXPECT_EQ(lines[0], "  Duplicate Files");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "     A\u2191\u2193\u2502\u2588\u00C7");
    EXPECT_EQ(lines[3], std::string(79, ' ') + "\u00A0");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[24], std::string(78, ' ') + "\u263A\u2302");
    EXPECT_EQ(lines[25], "=cursor 24,1");
    EXPECT_EQ(lines[26], "=cwd \\");
    EXPECT_EQ(lines[27], "=ended 0");
}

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

TEST(TermKeys, Map) {
    using v = std::vector<std::uint8_t>;
    struct {
        bool fkey;
        std::uint32_t code;
        v bytes;
    } cases[] = {
        {true, KEY_UP, {0, 0x48}},      {true, KEY_DOWN, {0, 0x50}},
        {true, KEY_LEFT, {0, 0x4B}},    {true, KEY_RIGHT, {0, 0x4D}},
        {true, KEY_PPAGE, {0, 0x49}},   {true, KEY_NPAGE, {0, 0x51}},
        {true, KEY_HOME, {0, 0x47}},    {true, KEY_END, {0, 0x4F}},
        {true, KEY_IC, {0, 0x52}},      {true, KEY_DC, {0, 0x53}},
        {true, KEY_F(1), {0, 0x3B}},    {true, KEY_F(10), {0, 0x44}},
        {true, KEY_F(11), {0, 0x85}},   {true, KEY_F(12), {0, 0x86}},
        {true, KEY_ENTER, {0x0D}},      {true, KEY_BACKSPACE, {0x08}},
        {true, KEY_F(13), {}},          {true, KEY_MOUSE, {}},
        {false, '\r', {0x0D}},          {false, '\n', {0x0D}},
        {false, 0x7F, {0x08}},          {false, 0x08, {0x08}},
        {false, '\t', {0x09}},          {false, 0x1B, {0x1B}},
        {false, 0x03, {0x03}},          {false, 0x1A, {0x1A}},
        {false, 0x01, {0x01}},          {false, 0x00, {}},
        {false, 'q', {'q'}},            {false, ' ', {' '}},
        {false, U'\u00E9', {0x82}},     {false, U'\u00C7', {0x80}},
        {false, U'\u2591', {0xB0}},     {false, U'\u20AC', {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pc::term::key_bytes(c.fkey, c.code), c.bytes) << c.fkey << " " << c.code;
}

TEST(TermNotice, SaysSize) {
    EXPECT_EQ(pc::term::small_notice(60, 20),
              "Vardolin needs a terminal of at least 80x25; this one is 60x20.");
}

}  // namespace
