// The DOS runtime's heap, compiled for the host over buffers that stand for its tiers
// (the data segment, conventional memory, XMS): blocks stay between the data's end and
// the stack reserve, zero-filled, each its own; each goes to the first tier with room
// and lies in one tier whole; past every tier each allocation fails, a block of 0
// bytes too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "dosrt/dosrt.h"
#include "pc/crt/heap.h"

namespace {

namespace rt = pc::dosrt;

std::uintptr_t at(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(DosHeap, BlocksStayInsideTheBoundsAndAreZeroed) {
    std::vector<unsigned char> segment(rt::stack_reserve + 1000, 0xAB);
    const auto first = at(segment.data()) + 1;  // odd: evened
    const auto top = at(segment.data() + segment.size());
    ASSERT_TRUE(rt::heap_start(first, top));
    const std::uintptr_t limit = top - rt::stack_reserve;

    std::uintptr_t end = 0;
    for (std::size_t size : {0, 1, 7, 100, 0, 3}) {
        auto* p = static_cast<unsigned char*>(pc::zalloc(size));
        ASSERT_NE(p, nullptr) << size;
        EXPECT_EQ(at(p) % 2, 0u);
        EXPECT_GE(at(p), end) << "blocks never overlap";
        for (std::size_t k = 0; k < size; ++k) EXPECT_EQ(p[k], 0) << size;
        end = at(p) + (size ? size : 1);
    }
    // Fill up to the bound: what is left goes in one block, then nothing at all.
    std::size_t left = limit - at(pc::zalloc(0)) - 2;
    ASSERT_NE(pc::zalloc(left), nullptr);
    EXPECT_EQ(pc::zalloc(1), nullptr);
    EXPECT_EQ(pc::zalloc(0), nullptr) << "a block of 0 bytes takes room too";
    EXPECT_EQ(pc::zalloc(SIZE_MAX), nullptr);
    for (std::size_t k = limit - at(segment.data()); k < segment.size(); ++k)
        ASSERT_EQ(segment[k], 0xAB) << "the stack reserve is never touched";
}

TEST(DosHeap, NoRoomForTheStackRefusesTheStart) {
    std::vector<unsigned char> segment(rt::stack_reserve);
    const auto first = at(segment.data()) + 2;
    EXPECT_FALSE(rt::heap_start(first, first + rt::stack_reserve - 2));
}

// Three tiers of 100, 1,000 and 10,000 bytes, each inside a buffer whose bytes outside
// the tier must stay as they are.
TEST(DosHeap, TiersFillInOrderAndABlockNeverStraddlesTwo) {
    std::vector<unsigned char> data(rt::stack_reserve + 100, 0xAB), low(1100, 0xAB), high(10100, 0xAB);
    ASSERT_TRUE(rt::heap_start(at(data.data()), at(data.data() + data.size())));
    ASSERT_TRUE(rt::heap_add(at(low.data() + 50), at(low.data() + 1050)));
    ASSERT_TRUE(rt::heap_add(at(high.data() + 50), at(high.data() + 10050)));
    EXPECT_FALSE(rt::heap_add(at(high.data()), at(high.data() + 10))) << "no fourth tier";
    ASSERT_EQ(rt::heap_tiers(), 3u);

    auto in = [](const std::vector<unsigned char>& b, void* p, std::size_t n, std::size_t from,
                 std::size_t to) {
        return at(p) >= at(b.data() + from) && at(p) + n <= at(b.data() + to);
    };
    void* a = pc::zalloc(60);
    EXPECT_TRUE(in(data, a, 60, 0, 100));
    void* b = pc::zalloc(60);  // 40 bytes left in the first tier: the next one
    EXPECT_TRUE(in(low, b, 60, 50, 1050));
    void* c = pc::zalloc(40);  // the first tier's rest still serves a small block
    EXPECT_TRUE(in(data, c, 40, 0, 100));
    void* d = pc::zalloc(2000);  // larger than the whole second tier
    EXPECT_TRUE(in(high, d, 2000, 50, 10050));
    EXPECT_EQ(rt::heap_tier_bytes(0), 0u);
    EXPECT_EQ(rt::heap_tier_bytes(1), 940u);
    EXPECT_EQ(rt::heap_tier_bytes(2), 8000u);
    EXPECT_EQ(rt::heap_tier_bytes(3), 0u);
    std::memset(d, 0x55, 2000);
    void* e = pc::zalloc(8000);
    EXPECT_TRUE(in(high, e, 8000, 50, 10050));
    for (std::size_t k = 0; k < 8000; ++k) ASSERT_EQ(static_cast<unsigned char*>(e)[k], 0);
    EXPECT_EQ(pc::zalloc(941), nullptr);
    EXPECT_NE(pc::zalloc(940), nullptr);
    EXPECT_EQ(pc::zalloc(0), nullptr);
    for (auto* buffer : {&low, &high}) {
        for (std::size_t k = 0; k < 50; ++k) ASSERT_EQ((*buffer)[k], 0xAB);
        for (std::size_t k = buffer->size() - 50; k < buffer->size(); ++k) ASSERT_EQ((*buffer)[k], 0xAB);
    }
}

TEST(DosHeap, AnEmptyTierIsRefused) {
    std::vector<unsigned char> data(rt::stack_reserve + 100), more(100);
    ASSERT_TRUE(rt::heap_start(at(data.data()), at(data.data() + data.size())));
    EXPECT_FALSE(rt::heap_add(at(more.data() + 10), at(more.data() + 10)));
    EXPECT_FALSE(rt::heap_add(at(more.data() + 11), at(more.data() + 12))) << "nothing once evened";
    EXPECT_EQ(rt::heap_tiers(), 1u);
}

}  // namespace
