// Placeholder suite; replaced by real suites.
#include <gtest/gtest.h>
#include "pc/regs.h"
TEST(Regs, ByteHalves) { pc::regs r; r.ax = 0x1234; EXPECT_EQ(pc::ah(r), 0x12); EXPECT_EQ(pc::al(r), 0x34); }
