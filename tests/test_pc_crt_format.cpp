// The shared printf conversions against the host's C library, the one thing they must
// equal on either machine: every size the program prints through %.0f and %10.0f and
// whole-number doubles past them, 64-bit integers, and output leaving through INT 21h 40h.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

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

// The program prints sizes, 32-bit counts made doubles, through "%.0f" and "%10.0f".
// Every value to 2^17, the neighbours of every power of two and of ten, and a walk
// across the rest with a stride that meets every digit position.
TEST_F(Format, EverySizeAsTheHostWritesIt) {
    std::vector<std::uint32_t> sizes;
    for (std::uint32_t v = 0; v <= 1u << 17; ++v) sizes.push_back(v);
    for (std::uint64_t p = 1; p <= 0xFFFFFFFFu; p *= 2)
        for (std::uint64_t v = p - 3; v <= p + 3 && v <= 0xFFFFFFFFu; ++v) sizes.push_back(static_cast<std::uint32_t>(v));
    for (std::uint64_t p = 10; p <= 0xFFFFFFFFu; p *= 10)
        for (std::uint64_t v = p - 3; v <= p + 3; ++v) sizes.push_back(static_cast<std::uint32_t>(v));
    for (std::uint64_t v = 1u << 17; v <= 0xFFFFFFFFu; v += 12347) sizes.push_back(static_cast<std::uint32_t>(v));
    sizes.push_back(0xFFFFFFFFu);
    int wrong = 0;
    for (std::uint32_t v : sizes)
        for (const char* f : {"%.0f", "%10.0f"}) {
            const double d = static_cast<double>(v);
            if (out(f, d) != host(f, d) && ++wrong <= 5)
                ADD_FAILURE() << f << " of " << v << ": " << got << " against " << host(f, d);
        }
    EXPECT_EQ(wrong, 0);
}

// Beyond the sizes, what "%.0f" writes must still be the host's: halves to even, the
// smallest values and the last ones below 2^64, signs, and a sweep of random doubles
// of every magnitude the writer takes.
TEST_F(Format, WholeNumbersRoundedAsTheHost) {
    std::vector<double> doubles = {
        0.0, -0.0, 0.5, 1.5, 2.5, -2.5, -0.4, 0.49999999999999994, 0.5000000000000001,
        std::numeric_limits<double>::denorm_min(), 2.2250738585072014e-308,
        4503599627370495.5, 4503599627370496.5, 9007199254740993.0, 1234567.891, 1e19,
        18446744073709549568.0, -18446744073709549568.0};
    std::mt19937_64 random(25);
    for (int k = 0; k < 20000; ++k) {
        const double d = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 129) - 117);
        doubles.push_back(k % 2 ? -d : d);
    }
    int wrong = 0;
    for (double d : doubles)
        for (const char* f : {"%.0f", "%10.0f", "%-22.0f", "%012.0f"})
            if (out(f, d) != host(f, d) && ++wrong <= 5)
                ADD_FAILURE() << f << " of " << host("%.17g", d) << ": " << got << " against " << host(f, d);
    EXPECT_EQ(wrong, 0);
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
