// File handles: open (3Dh), close (3Eh), read (3Fh): handle numbers and their limit,
// access codes, buffered reads against the file's bytes, the standard devices, and
// host descriptors released on close.
#include <gtest/gtest.h>
#include <fcntl.h>

#include <random>

#include "pc/dos/internal.h"
#include "pc/keyboard/keyboard.h"
#include "pc/machine.h"
#include "pc/video/screen.h"
#include "tests/support/dos_fixture.h"

using namespace dos_test;

namespace {

// Exercises opening, reading and closing by handle, for files and for the standard devices. The
// fixture supplies a 300-byte file, an empty one and a directory. A test opens one of them, passes
// the handle it gets to dos_read and dos_close, and compares the bytes, counts and DOS errors.
// Handles come from one shared table that a close or a machine reset empties, and open_fds()
// checks that the host descriptors behind them go at the same time.
class DosHandles : public ::testing::Test {
protected:
    void SetUp() override {
        t.file("f300.bin", std::string(300, 'q'));
        t.file("empty");
        t.dir("sub");
    }
    support::booted_tree t;
};

TEST_F(DosHandles, FilesTakeTheLowestFreeHandleFromFiveUpToNineteen) {
    std::uint16_t h = 0;
    // Handles 0 to 4 belong to the standard devices, so files get 5 to 19, fifteen at once.
    for (int want = 5; want < 20; ++want) {
        ASSERT_EQ(dos_open("F300.BIN", 0, h), 0);
        EXPECT_EQ(h, want);
    }
    EXPECT_EQ(dos_open("F300.BIN", 0, h), 4);
    // With the table full even a missing file gives 4, not 2, so the limit is checked before the
    // name.
    EXPECT_EQ(dos_open("NOPE", 0, h), 4);
    ASSERT_EQ(dos_close(7), 0);
    ASSERT_EQ(dos_close(12), 0);
    // The holes are filled from the lowest up: 7 first, then 12, whatever order they were closed
    // in.
    ASSERT_EQ(dos_open("F300.BIN", 0, h), 0);
    EXPECT_EQ(h, 7);
    ASSERT_EQ(dos_open("F300.BIN", 0, h), 0);
    EXPECT_EQ(h, 12);
}

TEST_F(DosHandles, OpenErrors) {
    // The low three bits are the access code. Codes 1 and 2 ask to write and are refused with 5,
    // but a missing file still gives 2. Code 3 or 7, reserved bit 08h and sharing mode 5 (50h) are
    // invalid and give 0Ch.
    const struct { const char* path; std::uint8_t mode; int error; } cases[] = {
        {"NOPE.TXT", 0, 2},     {"\\NODIR\\F300.BIN", 0, 3}, {"SUB", 0, 5},
        {"F300.BIN", 1, 5},     {"F300.BIN", 2, 5},          {"NOPE.TXT", 1, 2},
        {"F300.BIN", 3, 0x0C},  {"F300.BIN", 7, 0x0C},       {"F300.BIN", 0x08, 0x0C},
        {"F300.BIN", 0x50, 0x0C}, {"F*.BIN", 0, 3},          {"F300.BIN\\", 0, 3},
        {"SUB\\.", 0, 5},       {"D:F300.BIN", 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + std::string(" mode ") + std::to_string(c.mode));
        std::uint16_t h = 0xBEEF;
        EXPECT_EQ(dos_open(c.path, c.mode, h), c.error);
    }
    // Sharing modes and the no-inherit bit are accepted for reading.
    std::uint16_t h = 0;
    ASSERT_EQ(dos_open("F300.BIN", 0x40 | 0x80, h), 0);
    EXPECT_EQ(dos_close(h), 0);
}

TEST_F(DosHandles, ReadsOfOneHundredTwentyEightOverThreeHundredBytes) {
    std::uint16_t h = 0;
    ASSERT_EQ(dos_open("F300.BIN", 0, h), 0);
    std::vector<std::uint16_t> counts;
    std::string bytes;
    for (int i = 0; i < 5; ++i) {
        char buf[128];
        // Starts at a value no read of 128 can give, so a count left unwritten would show.
        std::uint16_t got = 0xFFFF;
        ASSERT_EQ(dos_read(h, buf, 128, got), 0);
        counts.push_back(got);
        bytes.append(buf, got);
    }
    // 300 splits into 128 + 128 + 44, and reading on at the end is no error but a count of 0, as
    // often as it is asked.
    EXPECT_EQ(counts, (std::vector<std::uint16_t>{128, 128, 44, 0, 0}));
    EXPECT_EQ(bytes, std::string(300, 'q'));
    EXPECT_EQ(dos_close(h), 0);
}

TEST_F(DosHandles, BufferedReadsGiveTheFileExactly) {
    // 197842 bytes, more than one 16-bit count can ask for, so the file must be pieced together
    // from several reads.
    std::string data(3 * 65536 + 1234, '\0');
    std::mt19937 rng(42);
    for (char& c : data) c = static_cast<char>(rng());
    t.file("big.bin", data);
    std::uint16_t h = 0;
    ASSERT_EQ(dos_open("BIG.BIN", 0, h), 0);
    std::string back;
    // The mix makes reads start at uneven offsets and includes a zero-byte read, which must not
    // move the position. The first seven take 134762 bytes, so the eighth asks for 65535 and gets
    // the last 63080.
    const std::uint16_t sizes[] = {1, 127, 65535, 4096, 0, 65000, 3, 65535, 65535};
    std::vector<char> buf(65536);
    for (std::size_t i = 0; back.size() < data.size(); ++i) {
        std::uint16_t got = 0;
        const std::uint16_t n = sizes[i % std::size(sizes)];
        ASSERT_EQ(dos_read(h, buf.data(), n, got), 0);
        ASSERT_LE(got, n);
        // A short count is allowed only where the file ends; anywhere else the read must be
        // filled.
        if (n && back.size() + n <= data.size()) {
            ASSERT_EQ(got, n);
        }
        back.append(buf.data(), got);
        // Stops the loop if reads keep returning nothing before the end is reached.
        ASSERT_LT(i, 1000u);
    }
    EXPECT_EQ(back, data);
    std::uint16_t got = 1;
    EXPECT_EQ(dos_read(h, buf.data(), 100, got), 0);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(dos_close(h), 0);
}

TEST_F(DosHandles, EmptyFileReadsZero) {
    std::uint16_t h = 0, got = 9;
    ASSERT_EQ(dos_open("EMPTY", 0, h), 0);
    char buf[4];
    EXPECT_EQ(dos_read(h, buf, 4, got), 0);
    EXPECT_EQ(got, 0);
}

TEST_F(DosHandles, BadHandles) {
    char buf[8];
    std::uint16_t got = 0;
    // 5 and 19 are possible file handles that are not open, the others lie beyond the table, and
    // both kinds give 6.
    for (std::uint16_t h : {5, 19, 20, 255, 0xFFFF}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(dos_close(h), 6);
        EXPECT_EQ(dos_read(h, buf, 8, got), 6);
    }
    std::uint16_t h = 0;
    ASSERT_EQ(dos_open("F300.BIN", 0, h), 0);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(dos_close(h), 6);
    EXPECT_EQ(dos_read(h, buf, 8, got), 6);
}

TEST_F(DosHandles, OutputDevicesCannotBeRead) {
    char buf[8];
    std::uint16_t got = 0;
    // These handles are open, so the answer is access denied (5) and not a bad handle (6).
    for (std::uint16_t h : {1, 2, 3, 4}) EXPECT_EQ(dos_read(h, buf, 8, got), 5);
}

TEST_F(DosHandles, StandardInputFromTheKeyboardIsOneLine) {
    pc::keyboard::push_bytes({'a', 'b', '\r', 'c', '\r'});
    char buf[16] = {};
    std::uint16_t got = 0;
    // Enter puts CR LF in the line, four bytes here, so a count of 3 leaves the LF for the next
    // read.
    ASSERT_EQ(dos_read(0, buf, 3, got), 0);
    EXPECT_EQ(std::string(buf, got), "ab\r");
    // There is room for 16 bytes, but a read stops at the end of the line in hand and does not
    // join the next one to it.
    ASSERT_EQ(dos_read(0, buf, 16, got), 0);
    EXPECT_EQ(std::string(buf, got), "\n");
    ASSERT_EQ(dos_read(0, buf, 16, got), 0);
    EXPECT_EQ(std::string(buf, got), "c\r\n");
    // Echoed as typed, each Enter as CR LF.
    EXPECT_EQ(pc::video::at(0, 0).ch, 'a');
    EXPECT_EQ(pc::video::at(0, 1).ch, 'b');
    EXPECT_EQ(pc::video::at(1, 0).ch, 'c');
    EXPECT_EQ(pc::video::cursor_row(), 2);
    EXPECT_EQ(pc::video::cursor_col(), 0);
    pc::keyboard::push_bytes({0x1A, 'x', '\r'});
    ASSERT_EQ(dos_read(0, buf, 16, got), 0);
    EXPECT_EQ(got, 0);  // a line that begins with Ctrl-Z is the end of the input
}

TEST_F(DosHandles, CloseReleasesTheHostDescriptor) {
    const int before = open_fds();
    std::uint16_t h = 0;
    for (int i = 0; i < 15; ++i) ASSERT_EQ(dos_open("F300.BIN", 0, h), 0);
    // Each open handle holds one host descriptor of its own, even though all name the same file.
    EXPECT_EQ(open_fds(), before + 15);
    for (std::uint16_t k = 5; k < 20; ++k) ASSERT_EQ(dos_close(k), 0);
    EXPECT_EQ(open_fds(), before);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(dos_open("F300.BIN", 0, h), 0);
    pc::machine_reset();  // a reset closes them too
    EXPECT_EQ(open_fds(), before);
    EXPECT_EQ(dos_close(5), 6);
}

TEST_F(DosHandles, OnlyAxAndCarryAnswer) {
    const char* path = "F300.BIN";
    pc::regs r;
    r.ax = 0x3D00;
    r.bx = 0x1111;
    r.cx = 0x2222;
    r.dx = addr(path);
    r.si = 0x3333;
    r.di = 0x4444;
    pc::int21(r);
    ASSERT_FALSE(carry(r));
    EXPECT_EQ(r.ax, 5);
    EXPECT_EQ(r.bx, 0x1111);
    EXPECT_EQ(r.cx, 0x2222);
    EXPECT_EQ(r.dx, addr(path));
    EXPECT_EQ(r.si, 0x3333u);
    EXPECT_EQ(r.di, 0x4444u);
    char buf[300];
    r.ax = 0x3F00;
    // The registers are carried on from the open: BX now holds the handle it returned and stays 5
    // for both closes below.
    r.bx = 5;
    r.cx = 300;
    r.dx = addr(buf);
    pc::int21(r);
    ASSERT_FALSE(carry(r));
    EXPECT_EQ(r.ax, 300);
    EXPECT_EQ(r.bx, 5);
    EXPECT_EQ(r.cx, 300);
    r.ax = 0x3E00;
    pc::int21(r);
    EXPECT_FALSE(carry(r));
    // A successful close reports through carry alone and leaves AX as the caller set it.
    EXPECT_EQ(r.ax, 0x3E00);
    r.ax = 0x3E00;
    pc::int21(r);
    EXPECT_TRUE(carry(r));
    EXPECT_EQ(r.ax, 6);
    EXPECT_EQ(r.bx, 5);
}

TEST(DosFileReader, HostReadErrorsAreReportedNotTakenForTheEnd) {
    // A directory descriptor fails every read (EISDIR), as a failing disk would.
    pc::drive::open_file f;
    f.fd = ::open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(f.fd, 0);
    pc::dos::file_reader r(std::move(f));
    std::uint8_t buf[16];
    std::size_t got = 99;
    // False is what tells an error from the end of the file, which would be true with a count of
    // 0.
    EXPECT_FALSE(r.read(buf, sizeof buf, got));
    // A single byte has no separate error answer, so a failed read comes back as -1.
    EXPECT_EQ(r.next_byte(), -1);
}

}  // namespace
