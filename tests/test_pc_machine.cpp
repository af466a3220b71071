// The machine on its own: the front end's tick and breakpoint counting on every
// interrupt, reset, and the headless dump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/breakpoints.h"
#include "pc/machine.h"
#include "pc/regs.h"
#include "pc/video/screen.h"

namespace {

struct Machine : ::testing::Test {
    void SetUp() override { pc::machine_reset(); }
    void TearDown() override {
        pc::set_front(nullptr);
        pc::machine_reset();
    }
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

struct ticking_front : pc::frontend {
    int ticks = 0;
    void tick() override { ++ticks; }
    void wait_key() override { throw pc::stop_waiting{}; }
};

// The terminal redraws during long work only through these ticks: one on the first
// interrupt after a reset and then one in every tick_stride, whichever interrupt it is,
// the one that stops at a break included, and none once the front end is not current.
TEST_F(Machine, OneInterruptInEveryStrideTicksTheFrontEndEvenAtItsBreak) {
    ticking_front f;
    pc::set_front(&f);
    pc::regs r;
    r.ax = 0x0300;  // INT 10h: read the cursor
    pc::int10(r);
    EXPECT_EQ(f.ticks, 1);
    for (unsigned i = 1; i < pc::tick_stride; ++i) {
        r.ax = i % 2 ? 0xFF00 : 0x0300;  // INT 21h: no such function, which changes nothing
        if (i % 2) pc::int21(r); else pc::int10(r);
    }
    EXPECT_EQ(f.ticks, 1);
    pc::set_break(0x21, 0xFF, pc::tick_stride / 2 + 1);
    r.ax = 0xFF00;
    EXPECT_THROW(pc::int21(r), pc::stop_break);
    EXPECT_EQ(f.ticks, 2);
    pc::clear_break();
    pc::int21(r);
    EXPECT_EQ(f.ticks, 3);  // counting again from the first
    pc::set_front(nullptr);
    for (unsigned i = 0; i < 2 * pc::tick_stride; ++i) pc::int21(r);
    EXPECT_EQ(f.ticks, 3);  // a front end no longer current hears nothing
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

}  // namespace
