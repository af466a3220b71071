// The calls that change the drive: delete (41h), attributes (43h), rename (56h), each
// with its errors, and that a refused call changes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pc/dos/dos.h"
#include "tests/support/dos_fixture.h"

using namespace dos_test;

namespace {

// Runs the calls that alter a drive and checks their effect twice: through the DOS answer, and by
// looking at the host files behind the drive. SetUp builds a small host tree before each test, so
// every test starts from the same entries. Most calls go through the dos_ helpers, which give back
// a DOS error number or 0; where register contents matter, the test fills pc::regs and calls
// pc::int21 itself. Within a test the steps share one tree, so later rows depend on what earlier
// ones left there.
class DosChanges : public ::testing::Test {
protected:
    void SetUp() override {
        t.file("a.txt", "aaa");
        t.file("b.txt", "bbb");
        t.file("ro.txt", "ro");
        t.chmod("ro.txt", 0444);
        t.file("dos/util/tool.exe", "tool");
        t.dir("empty");
    }
    unsigned perms(const std::string& rel) { return t.mode(rel); }
    support::booted_tree t;
};

TEST_F(DosChanges, Delete) {
    // gone is the host path that must vanish, and null marks a refused row. The row for "A.TXT\\"
    // has to run before a.txt is deleted, so that its error 3 comes from the trailing separator
    // and not from a missing file.
    const struct { const char* path; int error; const char* gone; } cases[] = {
        {"NOPE.TXT", 2, nullptr},     {"\\NODIR\\A.TXT", 3, nullptr}, {"RO.TXT", 5, nullptr},
        // A directory is never found: delete searches files only.
        {"EMPTY", 2, nullptr},        {"DOS", 2, nullptr},            {"DOS\\.", 2, nullptr},
        {"DOS\\UTIL\\..", 2, nullptr}, {"*.TXT", 3, nullptr},
        {"A?TXT", 3, nullptr},        {"A.TXT\\", 3, nullptr},        {"D:\\A.TXT", 3, nullptr},
        {"a.txt", 0, "a.txt"},        {"\\DOS\\UTIL\\TOOL.EXE", 0, "dos/util/tool.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(dos_delete(c.path), c.error);
        if (c.gone) {
            EXPECT_FALSE(t.exists(c.gone));
        }
    }
    // These are entries the refused rows named or could have matched: b.txt would be lost if
    // "*.TXT" were expanded.
    EXPECT_TRUE(t.exists("ro.txt"));
    EXPECT_TRUE(t.exists("empty"));
    EXPECT_TRUE(t.exists("dos/util"));
    EXPECT_TRUE(t.exists("b.txt"));
}

// 4300h answers in CX and, as DOS does, in AX too; nothing else changes.
TEST_F(DosChanges, GetAttributes) {
    // The attribute byte is derived from the host entry: a writable file shows the archive bit
    // 20h, mode 0444 adds the read-only bit 01h to make 21h, and a directory shows 10h alone.
    const struct { const char* path; int error; std::uint16_t attr; } cases[] = {
        {"A.TXT", 0, 0x20},          {"RO.TXT", 0, 0x21},       {"DOS", 0, 0x10},
        {"DOS\\UTIL\\.", 0, 0x10}, {"NOPE", 2, 0},            {"\\NODIR\\A.TXT", 3, 0},
        {"A*.TXT", 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        pc::regs r;
        r.ax = 0x4300;
        r.bx = 0x1111;
        // An unlikely start value, so that the error rows can prove CX was left as it was.
        r.cx = 0xFFFF;
        r.dx = addr(c.path);
        r.si = 0x2222;
        r.di = 0x3333;
        pc::int21(r);
        EXPECT_EQ(r.bx, 0x1111);
        EXPECT_EQ(r.dx, addr(c.path));
        EXPECT_EQ(r.si, 0x2222);
        EXPECT_EQ(r.di, 0x3333);
        if (c.error) {
            EXPECT_TRUE(carry(r));
            EXPECT_EQ(r.ax, c.error);
            EXPECT_EQ(r.cx, 0xFFFF);
        } else {
            EXPECT_FALSE(carry(r));
            EXPECT_EQ(r.ax, c.attr);
            EXPECT_EQ(r.cx, c.attr);
        }
    }
}

TEST_F(DosChanges, SetAttributes) {
    ASSERT_EQ(dos_set_attr("RO.TXT", 0x20), 0);  // the program's "clear read-only"
    std::uint16_t a = 0;
    ASSERT_EQ(dos_get_attr("RO.TXT", a), 0);
    EXPECT_EQ(a & 0x01, 0);
    // Clearing the read-only bit has to reach the host too, as the owner's write permission.
    EXPECT_TRUE(perms("ro.txt") & 0200);
    ASSERT_EQ(dos_set_attr("A.TXT", 0x21), 0);
    ASSERT_EQ(dos_get_attr("A.TXT", a), 0);
    EXPECT_EQ(a & 0x01, 0x01);
    // Setting the read-only bit takes write permission from owner, group and others alike.
    EXPECT_EQ(perms("a.txt") & 0222, 0u);

    // Directory (10h), volume label (08h) and anything above the low byte cannot be set on a file.
    // For a missing name the lookup answers first, so NOPE with 10h gives 2, not 5.
    EXPECT_EQ(dos_set_attr("B.TXT", 0x10), 5);
    EXPECT_EQ(dos_set_attr("B.TXT", 0x08), 5);
    EXPECT_EQ(dos_set_attr("B.TXT", 0x100), 5);
    EXPECT_EQ(dos_set_attr("NOPE", 0x10), 2);
    EXPECT_EQ(dos_set_attr("NOPE", 0x20), 2);
    EXPECT_EQ(dos_set_attr("\\NODIR\\B.TXT", 0x20), 3);
    ASSERT_EQ(dos_get_attr("B.TXT", a), 0);
    EXPECT_EQ(a, 0x20);

    const char* path = "B.TXT";
    // Only subfunctions 0 and 1 exist. CX holds 21h, so if one of these were taken for "set",
    // B.TXT would turn read-only and the check after the loop would show it.
    for (std::uint8_t al : {2, 3, 0xFF}) {
        pc::regs r;
        r.ax = pc::word(0x43, al);
        r.cx = 0x21;
        r.dx = addr(path);
        pc::int21(r);
        EXPECT_TRUE(carry(r));
        EXPECT_EQ(r.ax, 1);
    }
    ASSERT_EQ(dos_get_attr("B.TXT", a), 0);
    EXPECT_EQ(a, 0x20);
}

TEST_F(DosChanges, Rename) {
    ASSERT_EQ(dos_rename("A.TXT", "C.TXT"), 0);
    EXPECT_FALSE(t.exists("a.txt"));
    EXPECT_EQ(t.content("C.TXT"), "aaa");  // created on the host as DOS names it
    // Each rename here starts from the name the previous one left, and this one also moves the
    // file to another directory.
    ASSERT_EQ(dos_rename("\\C.TXT", "\\DOS\\UTIL\\MOVED.TXT"), 0);
    EXPECT_EQ(t.content("dos/util/MOVED.TXT"), "aaa");
    ASSERT_EQ(dos_rename("EMPTY", "e2"), 0);
    EXPECT_TRUE(t.exists("E2"));
    // From \DOS the relative names resolve to \DOS\UTIL\TOOL.EXE and \TOOL.EXE, so both arguments
    // must honour the current directory.
    ASSERT_EQ(dos_chdir("\\DOS"), 0);
    ASSERT_EQ(dos_rename("UTIL\\TOOL.EXE", "..\\TOOL.EXE"), 0);
    EXPECT_EQ(t.content("TOOL.EXE"), "tool");
}

TEST_F(DosChanges, RenameErrorsChangeNothing) {
    // The 10h rows need this: with \DOS\UTIL current, that directory, its parent \DOS and "." are
    // all in use and may not be renamed.
    ASSERT_EQ(dos_chdir("\\DOS\\UTIL"), 0);
    const struct { const char* from; const char* to; int error; } cases[] = {
        {"\\A.TXT", "\\B.TXT", 5},          // never replaces
        {"\\A.TXT", "\\a.txt", 5},
        {"\\A.TXT", "\\DOS", 5},
        {"\\A.TXT", "\\NODIR\\A.TXT", 3},
        {"\\NOPE.TXT", "\\X.TXT", 2},
        {"\\NODIR\\A.TXT", "\\X.TXT", 3},
        // C: is the only drive: another letter is a path that is not there.
        {"\\A.TXT", "D:\\X.TXT", 3},
        {"\\A.TXT", "a:X.TXT", 3},
        {"\\A.TXT", "1:X.TXT", 3},
        {"D:\\A.TXT", "\\X.TXT", 3},
        {"\\A.TXT", "c:\\DOS\\X.TXT\\", 3},
        {"\\A*.TXT", "\\X.TXT", 3},
        {"\\A.TXT", "\\X*.TXT", 3},
        {"\\A.TXT", "\\X?.TXT", 3},
        {"\\A.TXT", "\\X+Y.TXT", 5},
        {"\\A.TXT", "\\X Y.TXT", 5},
        {"\\A.TXT", "\\A.B.C", 5},
        {"\\A.TXT", "\\X[.TXT\\Y.TXT", 3},
        {"\\A.TXT", "\\X.TXT\\", 3},
        {"\\A.TXT\\", "\\X.TXT", 3},
        {"\\A.TXT", "", 3},
        {"\\DOS\\UTIL", "\\UTIL2", 0x10},   // the current directory
        {"\\DOS", "\\DOS2", 0x10},          // one of its ancestors
        {".", "\\X", 0x10},
        // A device's name, with or without an extension, is never an entry's.
        {"\\A.TXT", "\\CON", 5},
        {"\\A.TXT", "NUL.TXT", 5},
        {"\\A.TXT", "\\prn", 5},
        {"\\A.TXT", "\\AUX.X", 5},
        {"\\A.TXT", "\\CLOCK$", 5},
        {"\\A.TXT", "\\COM1", 5},
        {"\\A.TXT", "\\com4.dat", 5},
        {"\\A.TXT", "\\LPT1", 5},
        {"\\A.TXT", "\\LPT3.TXT", 5},
        // A doubled separator names nothing.
        {"\\\\A.TXT", "\\X.TXT", 3},
        {"\\A.TXT", "\\DOS\\\\X.TXT", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(dos_rename(c.from, c.to), c.error);
    }
    EXPECT_EQ(t.content("a.txt"), "aaa");
    EXPECT_EQ(t.content("b.txt"), "bbb");
    EXPECT_TRUE(t.exists("dos/util/tool.exe"));
    EXPECT_EQ(pc::dos::current_dir(), "\\DOS\\UTIL");
    ASSERT_EQ(dos_chdir("\\"), 0);
    // This has to wait until the root is current, since before that \DOS would be refused with 10h
    // as an ancestor of the current directory.
    EXPECT_EQ(dos_rename("\\DOS", "\\DOS\\UTIL\\DOS"), 5);  // into itself
    EXPECT_EQ(dos_rename("\\DOS", "\\DOS2"), 0);  // no longer current
    EXPECT_TRUE(t.exists("DOS2/util/tool.exe"));
    // Names that only begin like a device are names like any other.
    EXPECT_EQ(dos_rename("\\A.TXT", "\\COM5"), 0);
    // The chain goes on from COM5, which the rename before accepted: CONS is longer than CON, and
    // LPT has no digit.
    EXPECT_EQ(dos_rename("\\COM5", "\\CONS.TXT"), 0);
    EXPECT_EQ(dos_rename("\\CONS.TXT", "\\LPT"), 0);
    EXPECT_EQ(t.content("LPT"), "aaa");
}

}  // namespace
