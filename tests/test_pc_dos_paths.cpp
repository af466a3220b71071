// Paths and the current directory: 3Bh and 47h, the path rules every call shares (drive
// letters, separators, ".", "..", 8.3 cutting, characters, the 63-character limit), and
// the start directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <random>

#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "tests/support/dos_fixture.h"

using namespace dos_test;

namespace {

// Runs DOS path strings through the change-directory, open, attribute, delete and find calls
// against a small host tree, and compares the returned code with the expected one, 0 meaning
// success. Some tests go through helpers that take a string, others fill the registers themselves
// and raise int 21h. The current directory lives in the DOS layer rather than in the fixture, so a
// test sets it first where its paths are relative, and a successful change stays in force for the
// calls that follow.
class DosPaths : public ::testing::Test {
protected:
    void SetUp() override {
        t.file("dos/util/tool.exe", "x");
        // The two readme files differ in content, so a test that opens a relative path can tell
        // which one it reached.
        t.file("games/readme.txt", "hello");
        t.file("readme.txt", "root");
        // Exactly eight characters, so a longer name such as DOSLONGNAMEXYZ lands here once its
        // base is cut.
        t.dir("doslongn");
        t.dir("a/b/c");
    }
    support::booted_tree t;
};

struct chdir_case {
    const char* from;
    const char* path;
    int error;
    // Written in upper case with the leading backslash; in rows that expect an error it equals
    // from.
    const char* cwd;  // afterwards
};

TEST_F(DosPaths, ChangeDirectory) {
    // From \DOS\UTIL one ".." gives \DOS and two give the root, while a third has nowhere to go
    // and yields 3. A drive letter without a separator stays relative: from \DOS, "C:UTIL" is
    // \DOS\UTIL.
    const chdir_case cases[] = {
        {"\\", "\\DOS", 0, "\\DOS"},
        {"\\", "dos", 0, "\\DOS"},
        {"\\", "/dos/util", 0, "\\DOS\\UTIL"},
        {"\\", "\\dos\\\\util", 3, "\\"},  // a doubled separator names nothing
        {"\\", "\\\\DOS", 3, "\\"},
        {"\\", "//dos", 3, "\\"},
        {"\\", "dos/\\util", 3, "\\"},
        {"\\", "C:\\DOS", 0, "\\DOS"},
        {"\\", "c:/dos", 0, "\\DOS"},
        {"\\DOS", "C:..\\GAMES", 0, "\\GAMES"},
        {"\\DOS", "C:UTIL", 0, "\\DOS\\UTIL"},
        {"\\DOS\\UTIL", "..", 0, "\\DOS"},
        {"\\DOS\\UTIL", "..\\..", 0, "\\"},
        {"\\DOS\\UTIL", "C:..\\..", 0, "\\"},
        {"\\DOS\\UTIL", "C:..\\..\\..", 3, "\\DOS\\UTIL"},
        {"\\DOS\\UTIL", ".", 0, "\\DOS\\UTIL"},
        {"\\DOS\\UTIL", "\\", 0, "\\"},
        {"\\DOS", "/", 0, "\\"},
        {"\\DOS", "C:\\", 0, "\\"},
        {"\\DOS", "c:/", 0, "\\"},
        {"\\DOS", "\\DOS\\..\\GAMES\\.", 0, "\\GAMES"},
        {"\\", "\\DOSLONGNAMEXYZ", 0, "\\DOSLONGN"},
        {"\\", "\\doslongn.abcd", 3, "\\"},  // cut to DOSLONGN.ABC, not there
        {"\\", "\\A\\B\\C", 0, "\\A\\B\\C"},
        {"\\DOS", "..", 0, "\\"},
        // Errors leave the directory as it was.
        {"\\DOS", "..\\..", 3, "\\DOS"},
        {"\\", "..", 3, "\\"},
        {"\\", "\\DOS\\..\\..", 3, "\\"},
        {"\\DOS", "D:\\DOS", 3, "\\DOS"},
        {"\\DOS", "a:\\", 3, "\\DOS"},
        {"\\DOS", "1:\\", 3, "\\DOS"},
        {"\\DOS", "\\README.TXT", 3, "\\DOS"},
        {"\\DOS", "\\NOPE", 3, "\\DOS"},
        // One bare name, worked out on the current directory itself.
        {"\\DOS", "NOPE", 3, "\\DOS"},
        {"\\", "README.TXT", 3, "\\"},
        {"\\", "doslongnamexyz", 0, "\\DOSLONGN"},
        {"\\A\\B", "c", 0, "\\A\\B\\C"},
        {"\\A\\B", "..", 0, "\\A"},
        {"\\A", "...", 3, "\\A"},
        {"\\A", "B*", 3, "\\A"},
        {"\\A", "B C", 3, "\\A"},
        {"\\DOS", "", 3, "\\DOS"},
        {"\\DOS", "C:", 3, "\\DOS"},
        // A trailing separator, the root's own aside.
        {"\\", "dos/util/", 3, "\\"},
        {"\\", "\\DOS\\", 3, "\\"},
        {"\\", "C:\\DOS\\", 3, "\\"},
        {"\\", "C:DOS/", 3, "\\"},
        {"\\DOS", "..\\", 3, "\\DOS"},
        {"\\DOS", ".\\", 3, "\\DOS"},
        {"\\DOS", "\\\\", 3, "\\DOS"},
        {"\\", "\\DO*", 3, "\\"},
        {"\\", "\\D?S", 3, "\\"},
        {"\\", "\\DOS+", 3, "\\"},
        {"\\", "\\D S", 3, "\\"},
        {"\\", "\\A.B.C\\X", 3, "\\"},
        {"\\", "\\..X", 3, "\\"},
        {"\\", "\\DOS\\...", 3, "\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " then " + c.path);
        // The starting paths are absolute, so a row does not depend on where the previous one
        // ended. A failure here stops the test, since the row's result would be measured from the
        // wrong directory.
        ASSERT_EQ(dos_chdir(c.from), 0);
        EXPECT_EQ(dos_chdir(c.path), c.error);
        // Checked after refusals too, which shows that a failed change moved nothing.
        EXPECT_EQ(pc::dos::current_dir(), c.cwd);
    }
}

TEST_F(DosPaths, InvalidCharactersAreRefusedAndAllowedOnesWork) {
    for (const char* bad : {"\"", "[", "]", "|", "<", ">", "+", "=", ";", ",", " ", "\x01", ":"}) {
        SCOPED_TRACE(bad);
        std::uint16_t h = 0;
        // A forbidden character gives 3 even in the last component, unlike the badly formed names
        // further down, which give 2 there.
        EXPECT_EQ(dos_open(std::string("\\A") + bad + "B.TXT", 0, h), 3);
        EXPECT_EQ(dos_chdir(std::string("\\A") + bad + "B"), 3);
    }
    // Both names are exactly eight characters long, so they fit 8.3 without an alias and the test
    // depends on the characters alone.
    t.dir("!#$%&'()");
    t.dir("-@^_`{}~");
    EXPECT_EQ(dos_chdir("\\!#$%&'()"), 0);
    EXPECT_EQ(dos_chdir("\\-@^_`{}~"), 0);
    EXPECT_EQ(pc::dos::current_dir(), "\\-@^_`{}~");
}

TEST_F(DosPaths, BytesFromEightyHexStayAsTheyAre) {
    t.file("\xc3\xa9t\xc3\xa9.txt", "cp437");  // UTF-8 "été.txt" is 82h 'T' 82h in CP437
    std::uint16_t h = 0;
    ASSERT_EQ(dos_open("\\\x82t\x82.txt", 0, h), 0);
    char buf[8] = {};
    std::uint16_t got = 0;
    ASSERT_EQ(dos_read(h, buf, 8, got), 0);
    EXPECT_EQ(std::string(buf, got), "cp437");
    EXPECT_EQ(dos_close(h), 0);
}

TEST_F(DosPaths, MalformedNamesAreFileNotFoundLastAndPathNotFoundEarlier) {
    std::uint16_t h = 0;
    // One dot may separate base and extension. A second dot, a name that merely begins with "..",
    // or an empty base matches no file, so the last component answers 2.
    EXPECT_EQ(dos_open("\\A.B.C", 0, h), 2);
    EXPECT_EQ(dos_open("\\..X", 0, h), 2);
    EXPECT_EQ(dos_open("\\.TXT", 0, h), 2);
    // The same bad name now stands where a directory is needed, so the search ends before
    // README.TXT is considered.
    EXPECT_EQ(dos_open("\\A.B.C\\README.TXT", 0, h), 3);
    EXPECT_EQ(dos_open("\\..X\\README.TXT", 0, h), 3);
}

TEST_F(DosPaths, FileNamesAreCutToEightDotThree) {
    std::uint16_t h = 0;
    ASSERT_EQ(dos_open("\\README.TXTXYZ", 0, h), 0);
    EXPECT_EQ(dos_close(h), 0);
    // The base READMEXYZ12 is cut to READMEXY. Its directory exists and only the file is missing,
    // hence 2 and not 3.
    ASSERT_EQ(dos_open("\\games\\readmexyz12.txt", 0, h), 2);  // READMEXY.TXT is not there
    t.file("games/readmexy.txt", "cut");
    // Base and extension are both cut here, to READMEXY.TXT. The file was added after the failed
    // open, so that earlier miss must not be remembered.
    ASSERT_EQ(dos_open("\\games\\readmexyz12.txtt", 0, h), 0);
    EXPECT_EQ(dos_close(h), 0);
}

TEST_F(DosPaths, TrailingSeparatorIsPathNotFoundForAFile) {
    std::uint16_t h = 0, a = 0;
    EXPECT_EQ(dos_open("\\README.TXT\\", 0, h), 3);
    EXPECT_EQ(dos_get_attr("\\README.TXT\\", a), 3);
    EXPECT_EQ(dos_delete("\\README.TXT\\"), 3);
    EXPECT_EQ(dos_open("\\", 0, h), 3);
    // Nor does a doubled one stand for one.
    EXPECT_EQ(dos_open("\\\\README.TXT", 0, h), 3);
    EXPECT_EQ(dos_get_attr("C:\\\\README.TXT", a), 3);
    EXPECT_EQ(dos_delete("\\\\README.TXT"), 3);
    // Looks at the host side to confirm that the refused deletes removed nothing.
    EXPECT_TRUE(t.exists("readme.txt"));
}

TEST_F(DosPaths, RelativePathsStartAtTheCurrentDirectory) {
    ASSERT_EQ(dos_chdir("\\GAMES"), 0);
    std::uint16_t h = 0;
    ASSERT_EQ(dos_open("readme.txt", 0, h), 0);
    char buf[16] = {};
    std::uint16_t got = 0;
    ASSERT_EQ(dos_read(h, buf, 16, got), 0);
    EXPECT_EQ(std::string(buf, got), "hello");
    dos_close(h);
    ASSERT_EQ(dos_open("..\\readme.txt", 0, h), 0);
    ASSERT_EQ(dos_read(h, buf, 16, got), 0);
    // The buffer still holds "hello" from the first read and now contains "rooto"; taking only the
    // count returned, 4, leaves "root".
    EXPECT_EQ(std::string(buf, got), "root");
    dos_close(h);
}

TEST_F(DosPaths, MissingNulWithinTheBoundIsPathNotFound) {
    char unterminated[200];
    // Fills all 200 bytes, so the array holds no terminator and the call has to stop at its own
    // length limit.
    std::memset(unterminated, 'A', sizeof unterminated);
    pc::regs r;
    r.ax = 0x3B00;
    r.dx = addr(unterminated);
    pc::int21(r);
    EXPECT_TRUE(carry(r));
    EXPECT_EQ(r.ax, 3);
    // Clears the registers left by the first call, so DX is zero and the carry and code checked
    // below come from the second call.
    r = {};
    r.ax = 0x3B00;  // a null address is refused, not followed
    pc::int21(r);
    EXPECT_TRUE(carry(r));
    EXPECT_EQ(r.ax, 3);
}

TEST_F(DosPaths, CurrentDirectoryStaysWithinSixtyThreeCharacters) {
    // 6 levels of 8 characters are 53 characters; "\ABCDEF.GH" makes 63, "\ABCDEFG.HI" 64.
    const std::string base = "aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff";
    t.dir(base + "/abcdef.gh/x");
    t.dir(base + "/abcdefg.hi");
    std::string dos = "\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF";
    ASSERT_EQ(dos_chdir(dos), 0);
    // The directory exists on the host, so length alone is the reason for refusal.
    EXPECT_EQ(dos_chdir("ABCDEFG.HI"), 3);
    EXPECT_EQ(pc::dos::current_dir(), dos);
    ASSERT_EQ(dos_chdir("ABCDEF.GH"), 0);
    // 63 characters plus the leading backslash, which the limit does not count.
    EXPECT_EQ(pc::dos::current_dir().size(), 64u);
    // X exists too, but "\X" would bring the path to 65 characters.
    EXPECT_EQ(dos_chdir("X"), 3);
    EXPECT_EQ(dos_chdir("X\\.."), 0);  // resolved as text before the limit applies

    // 63 characters, the terminator and one guard byte, which must still hold its fill value after
    // the call.
    char buf[65];
    std::memset(buf, 0x55, sizeof buf);
    pc::regs r;
    r.ax = 0x4700;
    r.si = addr(buf);
    pc::int21(r);
    // Must stop the test on failure: an unfilled buffer has no terminator, and strlen would run
    // past its end.
    ASSERT_FALSE(carry(r));
    EXPECT_EQ(std::strlen(buf), 63u);
    EXPECT_EQ(std::string(buf), pc::dos::current_dir().substr(1));
    EXPECT_EQ(static_cast<unsigned char>(buf[64]), 0x55);
}

TEST_F(DosPaths, GetCurrentDirectory) {
    // The root comes back as an empty string, because 47h leaves out the drive and the leading
    // backslash.
    EXPECT_EQ(dos_getcwd(), "");
    ASSERT_EQ(dos_chdir("\\dos\\util"), 0);
    EXPECT_EQ(dos_getcwd(), "DOS\\UTIL");
    // DL 0 means the current drive, 1 is A and 3 is C; only C exists here, so 0 and 3 succeed.
    struct { std::uint8_t dl; bool ok; } drives[] = {{0, true}, {3, true}, {1, false}, {2, false}, {4, false}, {26, false}};
    for (auto d : drives) {
        char buf[64];
        std::memset(buf, 'z', sizeof buf);
        pc::regs r;
        // AL starts as FFh, so the 0100h expected on success cannot be a leftover of the input.
        r.ax = 0x47FF;
        r.bx = 0x1111;
        r.cx = 0x2222;
        r.dx = d.dl;
        r.si = addr(buf);
        r.di = 0x3333;
        pc::int21(r);
        SCOPED_TRACE(int(d.dl));
        EXPECT_EQ(carry(r), !d.ok);
        // 0Fh is the DOS code for an invalid drive. The registers checked next must keep their
        // values whether the call succeeds or fails.
        EXPECT_EQ(r.ax, d.ok ? 0x0100 : 0x0F);
        EXPECT_EQ(r.bx, 0x1111);
        EXPECT_EQ(r.cx, 0x2222);
        EXPECT_EQ(r.dx, d.dl);
        EXPECT_EQ(r.si, addr(buf));
        EXPECT_EQ(r.di, 0x3333u);
        if (d.ok) {
            EXPECT_STREQ(buf, "DOS\\UTIL");
        } else {
            EXPECT_EQ(buf[0], 'z');
        }
    }
}

TEST_F(DosPaths, StartDirectory) {
    std::string error;
    EXPECT_TRUE(pc::dos::set_start_dir("\\DOS\\UTIL", error));
    EXPECT_EQ(pc::dos::current_dir(), "\\DOS\\UTIL");
    // An ordinary change of directory must not alter the stored start directory, which the reset
    // below brings back.
    ASSERT_EQ(dos_chdir("\\GAMES"), 0);
    pc::machine_reset();  // a reset starts again where the start directory is
    EXPECT_EQ(pc::dos::current_dir(), "\\DOS\\UTIL");
    EXPECT_TRUE(pc::dos::set_start_dir("C:\\dos", error));
    EXPECT_EQ(pc::dos::current_dir(), "\\DOS");
    // The current directory is \DOS at this point, and it holds no GAMES, so a search from there
    // would fail.
    EXPECT_TRUE(pc::dos::set_start_dir("games", error));  // relative to the root
    EXPECT_EQ(pc::dos::current_dir(), "\\GAMES");
    EXPECT_TRUE(pc::dos::set_start_dir("\\", error));
    EXPECT_EQ(pc::dos::current_dir(), "\\");
    // An option, not a DOS call: a trailing separator is taken as a shell takes it.
    EXPECT_TRUE(pc::dos::set_start_dir("\\DOS\\UTIL\\", error));
    EXPECT_EQ(pc::dos::current_dir(), "\\DOS\\UTIL");
    EXPECT_TRUE(pc::dos::set_start_dir("C:/dos//", error));
    EXPECT_EQ(pc::dos::current_dir(), "\\DOS");
    EXPECT_TRUE(pc::dos::set_start_dir("C:\\", error));
    EXPECT_EQ(pc::dos::current_dir(), "\\");

    for (const char* bad : {"\\NOPE", "\\README.TXT", "D:\\DOS", "..", ""}) {
        SCOPED_TRACE(bad);
        // Emptied so that the message checked below must come from this call and not from the
        // previous name.
        error.clear();
        EXPECT_FALSE(pc::dos::set_start_dir(bad, error));
        EXPECT_NE(error.find("path not found"), std::string::npos) << error;
        EXPECT_EQ(pc::dos::current_dir(), "\\");
    }
}

TEST_F(DosPaths, StartDirectoryThatVanishedFallsBackToTheRoot) {
    std::string error;
    ASSERT_TRUE(pc::dos::set_start_dir("\\A\\B\\C", error));
    ::rmdir(t.at("a/b/c").c_str());
    pc::machine_reset();
    // The fallback goes straight to the root, although the parent \A\B still exists.
    EXPECT_EQ(pc::dos::current_dir(), "\\");
}

}  // namespace

namespace {

// Random paths from the characters that matter to the parser, into every path call:
// none throws, each answers carry with a DOS code or success, and the current directory
// stays a directory of the drive within 63 characters.
TEST_F(DosPaths, RandomPathsAreAnsweredSoundly) {
    // The letters can spell names in the tree such as DOS, UTIL and A, and repeating the dots and
    // separators makes them come up more often.
    const std::string alphabet = "AbDdOoSsUuTtIiLl..\\\\//::?*C c+~\x82\x01";
    // A fixed seed gives the same paths on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    std::uint8_t block[43];
    // Find-first writes its result to this area, so it has to be set before the loop.
    dos_set_dta(block);
    for (int i = 0; i < 20000; ++i) {
        std::string p;
        // Lengths run from 0 to 23, so the empty path is tried as well.
        const std::size_t n = rng() % 24;
        for (std::size_t k = 0; k < n; ++k) p += alphabet[rng() % alphabet.size()];
        SCOPED_TRACE(p);
        std::uint16_t h = 0, a = 0;
        // A braced list is evaluated left to right, so a successful change of directory already
        // applies to the two calls after it. The mask 37h takes in read-only, hidden, system,
        // directory and archive entries, but not volume labels; 12h is find-first's answer for no
        // match.
        for (int e : {dos_chdir(p), dos_find_first(p, 0x37), dos_get_attr(p, a)})
            ASSERT_TRUE(e == 0 || e == 2 || e == 3 || e == 0x12) << e;
        // Kept apart from the calls above because its allowed codes differ: 5, access denied, may
        // occur, but 12h may not.
        const int e = dos_open(p, 0, h);
        ASSERT_TRUE(e == 0 || e == 2 || e == 3 || e == 5) << e;
        if (e == 0) {
            // Without this, successful opens would use up the handles over 20000 rounds.
            ASSERT_EQ(dos_close(h), 0);
        }
        const std::string cwd = pc::dos::current_dir();
        ASSERT_LE(cwd.size(), 64u);
        // Both views of the current directory must agree, apart from the leading backslash that
        // 47h omits.
        ASSERT_EQ(dos_getcwd(), cwd.substr(1));
    }
}

}  // namespace
