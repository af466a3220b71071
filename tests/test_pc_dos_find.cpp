// Find first and find next (4Eh, 4Fh): the mask rule, patterns, "." and "..", the
// fields of the find block, errors, nested searches with one block per level, and
// blocks that are copied, forged or outlived by their search.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cstring>
#include <ctime>
#include <map>
#include <set>

#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "tests/support/dos_fixture.h"

using namespace dos_test;

namespace {

// Runs searches over a small tree whose contents are known and checks the names, error codes and
// raw bytes they leave. SetUp builds the tree and points the DTA at block; dos_find_first then
// fills whatever block the DTA names, and dos_find_next goes on from the state held in it. A test
// that switches the DTA to another block must switch it back before continuing the first search.
// The later tests use this to copy, damage and abandon searches, and to check which of them can
// still go on.
class DosFind : public ::testing::Test {
protected:
    void SetUp() override {
        t.file("a.txt", std::string(300, 'a'));
        t.file("b.doc");
        t.file("noext");
        t.file("hidden.sys");
        t.file("system.sys");
        t.file("ro.txt");
        t.chmod("ro.txt", 0444);
        t.file("sub/x.txt");
        t.dir("hdir");
        // The chain stops at the first attribute that cannot be stored, so false may mean that
        // none of the three is set. Tests whose answers depend on hidden or system bits skip
        // themselves then; those using mask 37h find the same names either way.
        xattrs_work = stored("hidden.sys", "0x2") && stored("system.sys", "0x4") &&
                      stored("hdir", "0x2");
        std::memset(block, 0, sizeof block);
        dos_set_dta(block);
    }
    bool stored(const std::string& rel, const char* value) {
        return t.dosattrib(rel, value);
    }
    // Every name found for pattern and mask, in order; the first error ends it.
    std::vector<std::string> names(const std::string& pattern, std::uint16_t mask, int* first_error = nullptr) {
        std::vector<std::string> out;
        int e = dos_find_first(pattern, mask);
        if (first_error) *first_error = e;
        while (e == 0) {
            out.push_back(found_name(block));
            e = dos_find_next();
        }
        // Both normal ways out give 12h: nothing matched, or the last match was passed. Any other
        // error fails here, so patterns that must be refused are tested with dos_find_first
        // directly.
        EXPECT_EQ(e, 0x12) << pattern;
        return out;
    }
    support::booted_tree t;
    bool xattrs_work = false;
    // 43 bytes are 1Eh bytes of state and fields followed by a 13-byte name, 30 + 13. DOS writes
    // here through the address given in SetUp.
    std::uint8_t block[43];
};

using list = std::vector<std::string>;

TEST_F(DosFind, MaskRule) {
    if (!xattrs_work) GTEST_SKIP() << "no user extended attributes here";
    // Hidden, system and directory entries appear only when the mask has every such bit they
    // carry: HDIR is 12h, so neither 02h nor 10h finds it, but 12h does. Read-only and archive do
    // not filter, which is why RO.TXT is found with mask 00h and 21h gives the same list.
    const struct { std::uint16_t mask; list found; } cases[] = {
        {0x00, {"A.TXT", "B.DOC", "NOEXT", "RO.TXT"}},
        {0x21, {"A.TXT", "B.DOC", "NOEXT", "RO.TXT"}},
        {0x02, {"A.TXT", "B.DOC", "HIDDEN.SYS", "NOEXT", "RO.TXT"}},
        {0x04, {"A.TXT", "B.DOC", "NOEXT", "RO.TXT", "SYSTEM.SYS"}},
        {0x10, {"A.TXT", "B.DOC", "NOEXT", "RO.TXT", "SUB"}},
        {0x12, {"A.TXT", "B.DOC", "HDIR", "HIDDEN.SYS", "NOEXT", "RO.TXT", "SUB"}},
        {0x37, {"A.TXT", "B.DOC", "HDIR", "HIDDEN.SYS", "NOEXT", "RO.TXT", "SUB", "SYSTEM.SYS"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(names("*.*", c.mask), c.found);
    }
    // A volume label only, which the drive has none of.
    for (std::uint16_t mask : {0x08, 0x09, 0x28}) EXPECT_EQ(dos_find_first("*.*", mask), 0x12);
    // The path is checked before the label rule, so a missing directory gives 3 and not 12h.
    EXPECT_EQ(dos_find_first("\\NODIR\\*.*", 0x08), 3);
}

TEST_F(DosFind, AttributesInTheBlock) {
    if (!xattrs_work) GTEST_SKIP() << "no user extended attributes here";
    std::map<std::string, int> attrs;
    for (int e = dos_find_first("*.*", 0x37); e == 0; e = dos_find_next()) attrs[found_name(block)] = block[0x15];
    EXPECT_EQ(attrs["A.TXT"], 0x20);
    EXPECT_EQ(attrs["RO.TXT"], 0x21);
    EXPECT_EQ(attrs["HIDDEN.SYS"], 0x02);
    EXPECT_EQ(attrs["SYSTEM.SYS"], 0x04);
    EXPECT_EQ(attrs["SUB"], 0x10);
    EXPECT_EQ(attrs["HDIR"], 0x12);
}

TEST_F(DosFind, Patterns) {
    const list all = {"A.TXT", "B.DOC", "HDIR", "HIDDEN.SYS", "NOEXT", "RO.TXT", "SUB", "SYSTEM.SYS"};
    const struct { const char* pattern; list found; } cases[] = {
        {"*.*", all},
        {"????????.???", all},
        {"\\*.*", all},
        {"C:*.*", all},
        {"*", {"HDIR", "NOEXT", "SUB"}},
        {"*.", {"HDIR", "NOEXT", "SUB"}},
        {"????", {"HDIR", "SUB"}},
        {"?.TXT", {"A.TXT"}},
        {"*.T?T", {"A.TXT", "RO.TXT"}},
        {"a*.*", {"A.TXT"}},
        {"A*XYZ.TXT", {"A.TXT"}},  // after "*" the rest of the field is ignored
        {"*.S*", {"HIDDEN.SYS", "SYSTEM.SYS"}},
        {"*.s*q", {"HIDDEN.SYS", "SYSTEM.SYS"}},
        {"b.doc", {"B.DOC"}},
        {"ro.txtxx", {"RO.TXT"}},
        {"sub\\*.*", {".", "..", "X.TXT"}},
        {"/sub/?.*", {".", "X.TXT"}},
        {"sub\\.", {"."}},
        {"sub\\..", {".."}},
        {"NOPE.*", {}},
        {"?", {}},
        {"*.TX", {}},
        {"NOPE", {}},
        {".", {}},  // the root has no "." or ".."
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        int first = -1;
        EXPECT_EQ(names(c.pattern, 0x37, &first), c.found);
        EXPECT_EQ(first, c.found.empty() ? 0x12 : 0);
    }
}

TEST_F(DosFind, DirectFindOfOneFileHonoursTheMask) {
    if (!xattrs_work) GTEST_SKIP() << "no user extended attributes here";
    EXPECT_EQ(dos_find_first("\\HIDDEN.SYS", 0x00), 0x12);
    ASSERT_EQ(dos_find_first("\\HIDDEN.SYS", 0x37), 0);
    EXPECT_EQ(found_name(block), "HIDDEN.SYS");
    EXPECT_EQ(dos_find_next(), 0x12);
}

TEST_F(DosFind, Errors) {
    // Unlike a pattern that merely matches nothing, which gives 12h, these are refused outright. A
    // bad directory part gives 3, whether missing, a file, or holding a wildcard, and so does a
    // path ending in a backslash with no name after it.
    const struct { const char* pattern; int error; } cases[] = {
        {"\\NODIR\\*.*", 3}, {"NODIR\\X.TXT", 3}, {"A.TXT\\*.*", 3},
        {"SUB\\", 3},        {"\\", 3},           {"SU*\\*.*", 3},
        {"D:\\*.*", 3},      {"", 3},             {"A+.TXT", 3},
        {"A.B.C", 2},        {"..X", 2},          {"sub\\x.txt\\", 3},
        {"C:\\", 3},        {"/SUB/", 3},        {"SUB\\*.*\\", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        std::uint8_t before[43];
        // A known filling lets the comparison cover all 43 bytes, so a failed find may not write
        // even part of the block.
        std::memset(block, 0x77, sizeof block);
        std::memcpy(before, block, sizeof block);
        EXPECT_EQ(dos_find_first(c.pattern, 0x37), c.error);
        EXPECT_EQ(std::memcmp(before, block, sizeof block), 0) << "block changed";
    }
}

TEST_F(DosFind, BlockFields) {
    std::tm tm{};
    tm.tm_year = 2001 - 1900;
    tm.tm_mon = 1;
    tm.tm_mday = 3;
    tm.tm_hour = 4;
    tm.tm_min = 5;
    tm.tm_sec = 7;  // odd seconds are halved down
    tm.tm_isdst = -1;
    t.mtime("a.txt", static_cast<long>(std::mktime(&tm)));
    std::memset(block, 0xEE, sizeof block);
    ASSERT_EQ(dos_find_first("A.TXT", 0x37), 0);
    EXPECT_EQ(block[0x15], 0x20);
    // Time packs the hour from bit 11, the minute from bit 5 and half the seconds below: 04:05:07
    // gives 4, 5 and 3, or 20A3h.
    EXPECT_EQ(block[0x16] | block[0x17] << 8, 4 << 11 | 5 << 5 | 3);
    // Years count from 1980, so 2001 is 21, and tm_mon 1 is February, stored as 2.
    EXPECT_EQ(block[0x18] | block[0x19] << 8, 21 << 9 | 2 << 5 | 3);
    // The size is four bytes, low byte first: 300 is 012Ch, stored as 2C 01 00 00.
    EXPECT_EQ(block[0x1A], 0x2C);
    EXPECT_EQ(block[0x1B], 0x01);
    EXPECT_EQ(block[0x1C], 0x00);
    EXPECT_EQ(block[0x1D], 0x00);
    EXPECT_EQ(std::memcmp(block + 0x1E, "A.TXT\0\0\0\0\0\0\0\0", 13), 0);
}

// The name field holds the name, its NUL and zeros, whatever the block held before:
// a long name found before a short one leaves nothing behind.
TEST_F(DosFind, NameFieldIsZeroPastEveryName) {
    std::memset(block, 0xEE, sizeof block);
    int e = dos_find_first("*.*", 0x37);
    ASSERT_EQ(e, 0);
    for (; e == 0; e = dos_find_next()) {
        const char* name = reinterpret_cast<const char*>(block + 0x1E);
        const std::size_t n = strnlen(name, 13);
        // The longest 8.3 name has 12 characters with its dot, so a NUL must fall within the 13
        // bytes.
        ASSERT_LT(n, 13u);
        for (std::size_t i = n; i < 13; ++i) EXPECT_EQ(block[0x1E + i], 0) << name << " at " << i;
    }
    EXPECT_EQ(e, 0x12);
}

TEST_F(DosFind, AxIsZeroOnSuccessAndOtherRegistersStay) {
    const char* pattern = "*.*";
    pc::regs r;
    r.ax = 0x4E00;
    r.bx = 0x1234;
    r.cx = 0x0037;
    r.dx = addr(pattern);
    r.si = 0x5678;
    r.di = 0x9ABC;
    r.flags = pc::carry_flag;
    pc::int21(r);
    EXPECT_FALSE(carry(r));
    EXPECT_EQ(r.ax, 0);  // read as AL by callers of 4Eh and 4Fh
    EXPECT_EQ(r.bx, 0x1234);
    EXPECT_EQ(r.cx, 0x37);
    // AL goes in as FFh, so a zero AX shows that find next sets the whole register. The other
    // registers still hold their values from the first call.
    r.ax = 0x4FFF;
    pc::int21(r);
    EXPECT_FALSE(carry(r));
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(r.bx, 0x1234);
    EXPECT_EQ(r.cx, 0x37);
    EXPECT_EQ(r.dx, addr(pattern));
    EXPECT_EQ(r.si, 0x5678u);
    EXPECT_EQ(r.di, 0x9ABCu);
}

// The scan's walk: one block per level, the DTA set again before every find, a change
// into every directory whose attribute is the directory bit alone.
void walk(const std::string& here, std::multiset<std::string>& seen) {
    std::uint8_t own[43] = {};
    dos_set_dta(own);
    // A deeper walk leaves the DTA on its own block, which is gone once it returns. The step
    // therefore sets own again before asking for the next entry.
    for (int e = dos_find_first("????????.???", 0x37); e == 0; dos_set_dta(own), e = dos_find_next()) {
        const std::string name = found_name(own);
        if (name == "." || name == "..") continue;
        const std::string path = here + "\\" + name;
        seen.insert(path);
        if (own[0x15] == 0x10) {
            ASSERT_EQ(dos_chdir(name), 0);
            walk(path, seen);
            // Patterns and directory names here are relative, so the current directory must be
            // back at this level before the next entry is entered.
            ASSERT_EQ(dos_chdir(".."), 0);
        }
    }
}

TEST(DosFindWalk, NestedSearchesFindEveryEntryOnce) {
    support::booted_tree t;
    // A multiset keeps repeats, so an entry found twice makes the comparison fail just as a
    // missing one does.
    std::multiset<std::string> expected;
    const char* files[] = {"f1", "l1a/f2", "l1a/f3.x", "l1a/l2a/f4", "l1a/l2a/l3/f5",
                           "l1a/l2a/l3/l4/f6", "l1b/f7", "l1b/l2b/f8", "z/f9"};
    for (const char* f : files) t.file(f, "x");
    t.dir("l1a/empty");
    t.dir("l1a/l2a/l3/l4/l5");
    for (const char* p : {"\\F1", "\\L1A", "\\L1A\\F2", "\\L1A\\F3.X", "\\L1A\\L2A", "\\L1A\\L2A\\F4",
                          "\\L1A\\L2A\\L3", "\\L1A\\L2A\\L3\\F5", "\\L1A\\L2A\\L3\\L4",
                          "\\L1A\\L2A\\L3\\L4\\F6", "\\L1A\\L2A\\L3\\L4\\L5", "\\L1A\\EMPTY",
                          "\\L1B", "\\L1B\\F7", "\\L1B\\L2B", "\\L1B\\L2B\\F8", "\\Z", "\\Z\\F9"})
        expected.insert(p);
    std::multiset<std::string> seen;
    walk("", seen);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(pc::dos::current_dir(), "\\");
}

TEST_F(DosFind, CopiedBlockGoesOnWithItsOwnSearch) {
    ASSERT_EQ(dos_find_first("*.*", 0x37), 0);  // A.TXT
    ASSERT_EQ(dos_find_next(), 0);              // B.DOC
    std::uint8_t copy[43];
    std::memcpy(copy, block, sizeof block);
    ASSERT_EQ(dos_find_next(), 0);
    const std::string third = found_name(block);
    dos_set_dta(copy);
    // The position travels in the block: the copy was taken after B.DOC, so it finds the same
    // third name although the original has already moved past it.
    ASSERT_EQ(dos_find_next(), 0);
    EXPECT_EQ(found_name(copy), third);
    // A new search in the copy leaves the original's alone.
    ASSERT_EQ(dos_find_first("sub\\*.*", 0x37), 0);
    EXPECT_EQ(found_name(copy), ".");
    dos_set_dta(block);
    ASSERT_EQ(dos_find_next(), 0);
    EXPECT_NE(found_name(block), third);
    EXPECT_NE(found_name(block), "..");
}

TEST_F(DosFind, ForgedOrStaleBlocksEndTheSearch) {
    std::uint8_t forged[43];
    dos_set_dta(forged);
    std::memset(forged, 0, sizeof forged);
    EXPECT_EQ(dos_find_next(), 0x12);
    std::memset(forged, 0xFF, sizeof forged);
    EXPECT_EQ(dos_find_next(), 0x12);
    // A fixed seed gives the same 2000 random blocks on each run with the same C library.
    std::srand(7);
    for (int i = 0; i < 2000; ++i) {
        for (auto& b : forged) b = static_cast<std::uint8_t>(std::rand());
        EXPECT_EQ(dos_find_next(), 0x12);
    }
    // A real state with its position pushed far out, or its check altered.
    dos_set_dta(block);
    ASSERT_EQ(dos_find_first("*.*", 0x37), 0);
    std::memcpy(forged, block, sizeof block);
    dos_set_dta(forged);
    forged[0x03] = forged[0x04] = forged[0x05] = forged[0x06] = 0xFF;
    EXPECT_EQ(dos_find_next(), 0x12);
    // Each forgery starts from a fresh copy of the real block, so one altered field at a time is
    // what ends the search.
    std::memcpy(forged, block, sizeof block);
    forged[0x0A] ^= 1;
    EXPECT_EQ(dos_find_next(), 0x12);
    std::memcpy(forged, block, sizeof block);
    forged[0x01] ^= 1;  // another slot
    EXPECT_EQ(dos_find_next(), 0x12);
    // The untouched block still goes on.
    dos_set_dta(block);
    EXPECT_EQ(dos_find_next(), 0);
    EXPECT_EQ(found_name(block), "B.DOC");
}

TEST_F(DosFind, SearchUnderWaySurvivesAnyNumberOfFinishedOnes) {
    ASSERT_EQ(dos_find_first("*.*", 0x37), 0);
    std::uint8_t other[43];
    dos_set_dta(other);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(dos_find_first("A.TXT", 0x37), 0);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(dos_find_first("sub\\*.*", 0x37), 0);
        while (dos_find_next() == 0) {
        }
    }
    dos_set_dta(block);
    int rest = 0;
    while (dos_find_next() == 0) ++rest;
    // The tree's root shows eight entries under mask 37h and A.TXT was taken first, which leaves
    // seven.
    EXPECT_EQ(rest, 7);
}

TEST_F(DosFind, SearchOutlivedByItsSlotEnds) {
    ASSERT_EQ(dos_find_first("*.*", 0x37), 0);
    std::uint8_t old[43];
    std::memcpy(old, block, sizeof block);
    std::uint8_t other[43];
    dos_set_dta(other);
    // Each find overwrites other without finishing its search, so 4096 abandoned searches push out
    // the oldest. The last one started must still go on.
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(dos_find_first("*.*", 0x37), 0);  // left unfinished
    dos_set_dta(old);
    EXPECT_EQ(dos_find_next(), 0x12);
    dos_set_dta(other);
    EXPECT_EQ(dos_find_next(), 0);
}

TEST_F(DosFind, ResetEndsEverySearch) {
    ASSERT_EQ(dos_find_first("*.*", 0x37), 0);
    std::uint8_t old[43];
    std::memcpy(old, block, sizeof block);
    pc::machine_reset();
    // The address is set after the reset because the reset puts DOS's own default block back. The
    // bytes in old are unchanged, but the search they refer to is gone.
    dos_set_dta(old);
    EXPECT_EQ(dos_find_next(), 0x12);
}

TEST_F(DosFind, NullTransferAddressIsRefusedNotWritten) {
    dos_set_dta(nullptr);
    EXPECT_EQ(dos_find_first("*.*", 0x37), 0x12);
    EXPECT_EQ(dos_find_next(), 0x12);
}

TEST_F(DosFind, DefaultTransferAddressAfterReset) {
    pc::machine_reset();
    EXPECT_EQ(dos_find_first("*.*", 0x37), 0);  // into DOS's own default block
    EXPECT_EQ(dos_find_next(), 0);
}

}  // namespace
