// Where the DOS runtime's buffers lie for DOS, built for the host: an offset in the
// data segment goes as it is, one in conventional memory as the segment and offset of
// its linear address, one at or past 1 MB through a low copy; and every buffer the
// program hands DOS has a way through low memory should it lie in XMS.
#include <gtest/gtest.h>

#include "dosrt/far.h"
#include "sys/sys.h"

namespace {

namespace rt = pc::dosrt;
using rt::reach;
using rt::reg;
using rt::use;

TEST(DosFar, PlaceByLinearAddress) {
    constexpr std::uint32_t base = 0x12340;  // DS 1234h
    struct {
        std::uint32_t at;
        reach want;
        std::uint16_t segment, offset;
    } cases[] = {
        {0x0100, reach::data, 0x1234, 0x0100},
        {0xFFFF, reach::data, 0x1234, 0xFFFF},
        {0x10000, reach::low, 0x2234, 0x0000},             // just past the data segment
        {0x8DCBF, reach::low, 0x9FFF, 0x000F},             // the top of conventional memory
        {0xFFFFF - base, reach::low, 0xFFFF, 0x000F},      // the last byte below 1 MB
        {0x100000 - base, reach::high, 0, 0},              // 1 MB: XMS
        {0x3F00000, reach::high, 0, 0},
        {0xFFFFFFF0, reach::high, 0, 0},                   // wraps past 4 GB
    };
    for (const auto& c : cases) {
        rt::far_ptr p{0, 0};
        EXPECT_EQ(rt::place(c.at, base, p), c.want) << std::hex << c.at;
        if (c.want == reach::high) continue;
        EXPECT_EQ(p.segment, c.segment) << std::hex << c.at;
        EXPECT_EQ(p.offset, c.offset) << std::hex << c.at;
        if (c.want == reach::low) {
            EXPECT_EQ(p.segment * 16u + p.offset, base + c.at);
        }
    }
}

TEST(DosFar, EveryBufferTheProgramHandsDosHasAWayThroughLowMemory) {
    namespace v = vardolin;
    struct {
        int fn;
        reg r;
        use want;
    } cases[] = {
        {v::dos_chdir, reg::dx, use::path_in},
        {v::dos_open, reg::dx, use::path_in},
        {v::dos_delete, reg::dx, use::path_in},
        {v::dos_attributes, reg::dx, use::path_in},
        {v::dos_find_first, reg::dx, use::path_in},
        {v::dos_rename, reg::dx, use::path_in},
        {v::dos_rename, reg::di, use::path_in},
        {v::dos_read, reg::dx, use::bytes_out},
        {0x40, reg::dx, use::bytes_in},
        {v::dos_get_cwd, reg::si, use::cwd_out},
        {v::dos_set_dta, reg::dx, use::dta},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rt::buffer_use(static_cast<std::uint8_t>(c.fn), c.r), c.want) << std::hex << c.fn;
}

TEST(DosFar, NoBufferWhereTheFunctionTakesNone) {
    // A register these functions do not read as an address is never copied.
    EXPECT_EQ(rt::buffer_use(0x3B, reg::si), use::none);
    EXPECT_EQ(rt::buffer_use(0x56, reg::si), use::none);
    EXPECT_EQ(rt::buffer_use(0x47, reg::dx), use::none);
    EXPECT_EQ(rt::buffer_use(0x4F, reg::dx), use::none);
    EXPECT_EQ(rt::buffer_use(0x42, reg::dx), use::none);
}

}  // namespace
