// The shared printf conversions against the host's C library, the one thing they must
// equal on either machine: doubles written exactly at every precision the program and
// its tests use, 64-bit integers, and output leaving through INT 21h 40h.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "pc/breakpoints.h"
#include "pc/front.h"
#include "pc/crt/startup.h"
#include "pc/crt/stdio.h"
#include "pc/dos/console.h"
#include "pc/regs.h"
#include "support/pcbase_fixture.h"

namespace {

// Each test formats values through the program's printf, catches the text in a standard output
// writer and compares it with what the host's snprintf or std::to_string gives, or with a fixed
// string. The writer is set after the base set-up, and each call of out empties the caught text,
// prints and flushes, so that it returns that call's output alone. The last test goes below printf
// to the INT 21h write that the flush uses.
class Format : public pcbase_test::machine {
protected:
    std::string got;
    void SetUp() override {
        machine::SetUp();
        pc::dos::set_stdout_writer([this](const char* b, std::size_t n) { got.append(b, n); });
    }
    template <class... A>
    std::string out(const char* fmt, const A&... a) {
        got.clear();
        pc::printf(fmt, a...);
        pc::crt::flush_stdout();
        return got;
    }
};

std::string host(const char* fmt, double d) {
    // The longest text is the largest double under "%.100f": 309 digits, a point and 100 decimals,
    // which fits.
    char buf[1024];
    std::snprintf(buf, sizeof buf, fmt, d);
    return buf;
}

TEST_F(Format, DoublesAsTheHostLibraryWritesThem) {
    // The halves test rounding of ties, and -0.0 its sign. 9007199254740993 is 2^53 + 1, which no
    // double holds, so it is stored as 9007199254740992.
    const double doubles[] = {
        0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, 1e-7, 0.1, 2.0 / 3, 1234567.891,
        4294967295.0, 4294967296.0, 9007199254740993.0, 1e22, 1.7976931348623157e308,
        std::numeric_limits<double>::denorm_min(), 2.2250738585072014e-308, 999.9999995,
        0.045, 1e15 + 0.5, -123456789012.0625};
    const char* formats[] = {"%.0f", "%10.0f", "%f", "%.3f", "%.17f", "%-12.2f", "%012.1f",
                             "%.100f"};
    for (double d : doubles)
        for (const char* f : formats) {
            SCOPED_TRACE(std::string(f) + " of " + host("%.17g", d));
            EXPECT_EQ(out(f, d), host(f, d));
        }
    // C libraries may spell a NaN differently, so the expected text is fixed here and not asked of
    // the host.
    EXPECT_EQ(out("%f|%.0f", std::numeric_limits<double>::infinity(), -std::nan("")),
              "inf|-nan");
}

TEST_F(Format, IntegersOfEveryWidth) {
    const std::int64_t ints[] = {0, 7, -1, 65535, 65536, 2147483647, -2147483648LL,
                                 4294967296LL, 1000000000000LL,
                                 std::numeric_limits<std::int64_t>::min(),
                                 std::numeric_limits<std::int64_t>::max()};
    for (std::int64_t v : ints) {
        SCOPED_TRACE(v);
        EXPECT_EQ(out("%d", v), std::to_string(v));
        char padded[64];
        std::snprintf(padded, sizeof padded, "%05lld", static_cast<long long>(v));
        // The sign counts in the width: -1 gives "-0001".
        EXPECT_EQ(out("%05d", v), padded);
        char hex[16];
        // %x shows the low 32 bits, so 4294967296 gives "0" and -1 gives "FFFFFFFF".
        std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(static_cast<std::uint32_t>(v)));
        EXPECT_EQ(out("%x", v), hex);
    }
    EXPECT_EQ(out("%u", std::uint64_t{4294967295u}), "4294967295");
    EXPECT_EQ(out("[%5s|%-4s|%.2s|%3c]", "ab", "cd", "efgh", 'x'), "[   ab|cd  |ef|  x]");
}

TEST_F(Format, OutputLeavesThroughInt21Write) {
    // A breakpoint on 40h stops the flush before anything reaches the console.
    pc::set_break(0x21, 0x40, 1);
    EXPECT_THROW(pc::printf("held\n"), pc::stop_break);
    EXPECT_TRUE(got.empty());
    pc::clear_break();

    pc::regs r;
    const char text[] = "direct";
    r.ax = pc::word(0x40, 0);
    r.bx = 1;
    // Six characters leave out the NUL. AX returns the number written, with carry clear.
    r.cx = 6;
    r.dx = reinterpret_cast<std::uintptr_t>(text);
    got.clear();
    pc::int21(r);
    EXPECT_EQ(got, "direct");
    EXPECT_EQ(r.ax, 6);
    EXPECT_FALSE(r.flags & pc::carry_flag);

    // AX held the returned count, so the function number must be set again. The error code is also
    // 6, and carry is what tells it from a count.
    r.ax = pc::word(0x40, 0);
    r.bx = 9;  // never opened
    pc::int21(r);
    EXPECT_TRUE(r.flags & pc::carry_flag);
    EXPECT_EQ(r.ax, 0x06);
}

}  // namespace
