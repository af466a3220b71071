// The thread that makes pages resident ahead of use: the pages asked for, and only
// those, become resident without the asker touching them, and what they held stays;
// after a settle nothing asked before is made resident any more; a forked child is
// told to populate for itself.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "pc/drive/threads/cpus.h"
#include "pc/drive/threads/pages.h"

using pc::drive::detail::populate_settle;
using pc::drive::detail::populate_soon;

namespace {

const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

std::vector<bool> resident(const char* at, std::size_t pages) {
    std::vector<unsigned char> v(pages);
    EXPECT_EQ(::mincore(const_cast<char*>(at), pages * page, v.data()), 0);
    std::vector<bool> out(pages);
    for (std::size_t i = 0; i < pages; ++i) out[i] = v[i] & 1;
    return out;
}

char* map(std::size_t pages) {
    void* p = ::mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
}

// Waits (a few seconds at most) until pages [from, to) of at are all resident.
bool became_resident(const char* at, std::size_t pages, std::size_t from, std::size_t to) {
    for (int tries = 0; tries < 5000; ++tries) {
        const std::vector<bool> r = resident(at, pages);
        bool all = true;
        for (std::size_t i = from; i < to; ++i) all = all && r[i];
        if (all) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

class Pages : public ::testing::Test {
protected:
    void SetUp() override {
        if (pc::drive::detail::usable_cpus() < 2) GTEST_SKIP() << "no thread is kept on one CPU";
    }
};

// Ranges that begin and end inside pages cover those pages whole; one written before
// it is asked for keeps its bytes.
TEST_F(Pages, AskedPagesAndOnlyThoseBecomeResidentKeepingTheirBytes) {
    constexpr std::size_t pages = 12;
    struct {
        const char* what;
        std::size_t from, bytes, first, last;  // pages first..last (inclusive) asked
    } cases[] = {
        {"whole pages", 2 * page, 3 * page, 2, 4},
        {"from inside a page to inside another", 3 * page + 100, 2 * page, 3, 5},
        {"one byte", 7 * page + 5, 1, 7, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char* mem = map(pages);
        ASSERT_NE(mem, nullptr);
        std::memset(mem + c.first * page, 0x5A, page);  // already resident, with bytes
        ASSERT_TRUE(populate_soon(mem + c.from, c.bytes));
        EXPECT_TRUE(became_resident(mem, pages, c.first, c.last + 1));
        populate_settle();
        const std::vector<bool> r = resident(mem, pages);
        for (std::size_t i = 0; i < pages; ++i) EXPECT_EQ(r[i], i >= c.first && i <= c.last) << "page " << i;
        for (std::size_t i = 0; i < page; ++i) ASSERT_EQ(mem[c.first * page + i], 0x5A) << i;
        for (std::size_t i = (c.first + 1) * page; i < pages * page; ++i) ASSERT_EQ(mem[i], 0) << i;
        ::munmap(mem, pages * page);
    }
}

// Many ranges asked at once, each elsewhere, then a settle: the memory is given back
// and mapped anew at the same place, and none of it becomes resident afterwards.
TEST_F(Pages, NothingAskedBeforeASettleIsMadeResidentAfterIt) {
    constexpr std::size_t pages = 2048;
    for (int round = 0; round < 20; ++round) {
        char* mem = map(pages);
        ASSERT_NE(mem, nullptr);
        for (std::size_t i = 0; i < pages; i += 2) ASSERT_TRUE(populate_soon(mem + i * page, page));
        populate_settle();
        ASSERT_EQ(::munmap(mem, pages * page), 0);
        void* again = ::mmap(mem, pages * page, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (again == MAP_FAILED) continue;  // taken meanwhile by another mapping
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::vector<bool> r = resident(mem, pages);
        for (std::size_t i = 0; i < pages; ++i) ASSERT_FALSE(r[i]) << "round " << round << " page " << i;
        ::munmap(mem, pages * page);
    }
}

TEST_F(Pages, AForkedChildIsToldToPopulateItself) {
    char* mem = map(4);
    ASSERT_NE(mem, nullptr);
    ASSERT_TRUE(populate_soon(mem, page));  // the thread runs before the fork
    populate_settle();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(populate_soon(mem + 2 * page, page) ? 1 : 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(populate_soon(mem + 3 * page, page)) << "the parent keeps its thread";
    populate_settle();
    ::munmap(mem, 4 * page);
}

}  // namespace
