// The terminal front end's parts that need no terminal: the key map from curses
// events to the bytes DOS hands out, and the notice of a terminal too small.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/term/keys.h"
#include "pc/term/terminal.h"

namespace {

// The flag is needed because curses key codes and characters overlap as numbers: KEY_DOWN is 258,
// which is also the character U+0102.
TEST(TermKeys, Map) {
    using v = std::vector<std::uint8_t>;
    // An extended key gives two bytes, 0 and then its scan code; other keys give one. F1 to F10
    // run from 3Bh to 44h, but F11 jumps to 85h, so one sum cannot cover them all. An empty list
    // means the key yields nothing, as for the euro sign, which code page 437 lacks.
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

TEST(TermNotice, SaysSizeAndWayOutInLinesThatFit) {
    // The first line is 56 columns long; "60x20." would bring it to 63, past the 60 there are, so
    // it moves down whole.
    EXPECT_EQ(pc::term::small_notice(60, 20),
              "Vardolin needs a terminal of at least 80x25; this one is\n"
              "60x20. Make it larger to go on, or press Ctrl-C to end.");
    EXPECT_EQ(pc::term::small_notice(79, 25),
              "Vardolin needs a terminal of at least 80x25; this one is 79x25. Make it larger\n"
              "to go on, or press Ctrl-C to end.");
    // A word wider than the line is cut at the width, and its rest shares a line with what follows
    // if there is room: "al of" fits in 6, "in needs" does not.
    EXPECT_EQ(pc::term::small_notice(6, 25),
              "Vardol\nin\nneeds\na\ntermin\nal of\nat\nleast\n80x25;\nthis\none is\n6x25.\n"
              "Make\nit\nlarger\nto go\non, or\npress\nCtrl-C\nto\nend.");
    // Too few rows for the whole text: the short form.
    EXPECT_EQ(pc::term::small_notice(40, 2),
              "Needs 80x25, not 40x2. Enlarge it, or\nCtrl-C to end.");
    // The full text would take 112 columns, so 100 are not enough for a single row, but the short
    // form needs just 53.
    EXPECT_EQ(pc::term::small_notice(100, 1),
              "Needs 80x25, not 100x1. Enlarge it, or Ctrl-C to end.");
    // Every width: no line longer, no word lost or split but where it cannot fit.
    for (int w = 1; w < 80; ++w) {
        const std::string n = pc::term::small_notice(w, 25);
        std::string joined;
        std::size_t at = 0;
        // With <= a newline at the very end would show up as an empty last line and fail the check
        // for length above 0.
        while (at <= n.size()) {
            std::size_t end = n.find('\n', at);
            if (end == std::string::npos) end = n.size();
            EXPECT_LE(end - at, static_cast<std::size_t>(w)) << w;
            EXPECT_GT(end - at, 0u) << w;
            joined += n.substr(at, end - at);
            at = end + 1;
        }
        // Wrapping turns some spaces into line breaks, and a split word gains a break where no
        // space was. With spaces removed from all three strings, the comparison no longer depends
        // on where the lines end.
        std::string words = "Vardolin needs a terminal of at least 80x25; this one is " +
                            std::to_string(w) + "x25. Make it larger to go on, or press "
                            "Ctrl-C to end.";
        std::string brief = "Needs 80x25, not " + std::to_string(w) + "x25. Enlarge it, or Ctrl-C to end.";
        for (std::string* s : {&words, &brief, &joined})
            s->erase(std::remove(s->begin(), s->end(), ' '), s->end());
        // Either form will do, but it must be complete even when it overflows the rows: at width 1
        // the short form alone takes 43 lines.
        EXPECT_TRUE(joined == words || joined == brief) << w << ": " << n;
    }
}

}  // namespace
