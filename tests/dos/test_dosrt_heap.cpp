// The DOS runtime's heap, compiled for the host over a buffer that stands for the data
// segment: blocks stay between the data's end and the stack reserve, zero-filled, each
// its own; past the bound every allocation fails, a block of 0 bytes too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "dosrt/dosrt.h"
#include "pc/crt/heap.h"

namespace {

namespace rt = pc::dosrt;

TEST(DosHeap, BlocksStayInsideTheBoundsAndAreZeroed) {
    std::vector<unsigned char> segment(rt::stack_reserve + 1000, 0xAB);
    const auto first = reinterpret_cast<std::uintptr_t>(segment.data()) + 1;  // odd: evened
    const auto top = reinterpret_cast<std::uintptr_t>(segment.data() + segment.size());
    ASSERT_TRUE(rt::heap_start(first, top));
    const std::uintptr_t limit = top - rt::stack_reserve;

    std::uintptr_t end = 0;
    std::vector<void*> blocks;
    for (std::size_t size : {0, 1, 7, 100, 0, 3}) {
        auto* p = static_cast<unsigned char*>(pc::zalloc(size));
        ASSERT_NE(p, nullptr) << size;
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        EXPECT_EQ(at % 2, 0u);
        EXPECT_GE(at, end) << "blocks never overlap";
        for (std::size_t k = 0; k < size; ++k) EXPECT_EQ(p[k], 0) << size;
        end = at + (size ? size : 1);
        blocks.push_back(p);
    }
    // Fill up to the bound: what is left goes in one block, then nothing at all.
    std::size_t left = limit - reinterpret_cast<std::uintptr_t>(pc::zalloc(0)) - 2;
    ASSERT_NE(pc::zalloc(left), nullptr);
    EXPECT_EQ(pc::zalloc(1), nullptr);
    EXPECT_EQ(pc::zalloc(0), nullptr) << "a block of 0 bytes takes room too";
    EXPECT_EQ(pc::zalloc(SIZE_MAX), nullptr);
    for (std::size_t k = limit - reinterpret_cast<std::uintptr_t>(segment.data()); k < segment.size(); ++k)
        ASSERT_EQ(segment[k], 0xAB) << "the stack reserve is never touched";
}

TEST(DosHeap, NoRoomForTheStackRefusesTheStart) {
    std::vector<unsigned char> segment(rt::stack_reserve);
    const auto first = reinterpret_cast<std::uintptr_t>(segment.data()) + 2;
    EXPECT_FALSE(rt::heap_start(first, first + rt::stack_reserve - 2));
}

}  // namespace
