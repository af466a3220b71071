// The INT 21h dispatcher: unknown functions, console input (07h), the disk transfer
// address (1Ah), and redirections of the start-up.
#include <gtest/gtest.h>

#include <cstring>

#include "pc/crt/startup.h"
#include "pc/dos/console.h"
#include "pc/dos/dos.h"
#include "pc/keyboard/keyboard.h"
#include "tests/support/dos_fixture.h"

using namespace dos_test;

namespace {

// Drives pc::int21 with registers filled by hand or through the dos_test wrappers, then compares
// registers, found names and file contents with fixed answers. Each test first builds a
// support::booted_tree, the host files that DOS sees as its drive. A redirection lasts across
// calls, so the tests that make one end it with reset_console before they count descriptors or
// read the output back.
TEST(DosDispatch, UnknownFunctionsSetCarryAndAxOneOnly) {
    support::booted_tree t;
    for (std::uint8_t fn : {0x00, 0x01, 0x09, 0x30, 0x3C, 0x42, 0x4C, 0x57, 0x60, 0xFF}) {
        SCOPED_TRACE(int(fn));
        pc::regs r;
        r.ax = pc::word(fn, 0x5A);
        r.bx = 0x1111;
        r.cx = 0x2222;
        r.dx = 0x3333;
        r.si = 0x4444;
        r.di = 0x5555;
        // Bit 9 goes in set, so 0201h on return shows that carry was added and the other flags
        // were kept.
        r.flags = 0x0200;
        pc::int21(r);
        EXPECT_EQ(r.ax, 1);
        EXPECT_EQ(r.flags, 0x0201);
        EXPECT_EQ(r.bx, 0x1111);
        EXPECT_EQ(r.cx, 0x2222);
        EXPECT_EQ(r.dx, 0x3333u);
        EXPECT_EQ(r.si, 0x4444u);
        EXPECT_EQ(r.di, 0x5555u);
    }
}

TEST(DosDispatch, ConsoleInputAnswersInAlOnly) {
    support::booted_tree t;
    pc::keyboard::push(0x03);  // Ctrl-C comes back as a key
    // An extended key takes two reads, 00h and then its code 48h, so two pushes answer three
    // calls.
    pc::keyboard::push_extended(0x48);
    const std::uint8_t want[] = {0x03, 0x00, 0x48};
    for (std::uint8_t w : want) {
        pc::regs r;
        // AL goes in as FFh and carry goes in set, so both must be changed by the call: for the
        // first key 07FFh becomes 0703h with carry clear.
        r.ax = 0x07FF;
        r.bx = 0x1234;
        r.dx = 0xFF;
        r.flags = pc::carry_flag;
        pc::int21(r);
        EXPECT_EQ(r.ax, pc::word(0x07, w));
        EXPECT_FALSE(carry(r));
        EXPECT_EQ(r.bx, 0x1234);
        EXPECT_EQ(r.dx, 0xFFu);
    }
}

TEST(DosDispatch, TransferAddressIsKeptUntilSetAgain) {
    support::booted_tree t;
    t.file("one.txt");
    std::uint8_t first[43] = {}, second[43] = {};
    dos_set_dta(first);
    ASSERT_EQ(dos_find_first("*.*", 0x37), 0);
    EXPECT_EQ(found_name(first), "ONE.TXT");
    // From here results must land in second, although dos_chdir comes between setting the address
    // and the find.
    dos_set_dta(second);
    ASSERT_EQ(dos_chdir("\\"), 0);  // other calls leave it alone
    ASSERT_EQ(dos_find_first("ONE.TXT", 0x37), 0);
    EXPECT_EQ(found_name(second), "ONE.TXT");
}

TEST(DosDispatch, RedirectionErrorsNameTheDosPathAndTheDosError) {
    support::booted_tree t;
    t.dir("sub");
    struct { const char* line; const char* message; } cases[] = {
        {"<KEYS.TXT", "cannot redirect standard input from KEYS.TXT: file not found"},
        {"<\\NODIR\\KEYS.TXT", "cannot redirect standard input from \\NODIR\\KEYS.TXT: path not found"},
        {"<SUB", "cannot redirect standard input from SUB: access denied"},
        {">\\NODIR\\OUT.TXT", "cannot redirect standard output to \\NODIR\\OUT.TXT: path not found"},
        {">>X:OUT.TXT", "cannot redirect standard output to X:OUT.TXT: path not found"},
    };
    for (const auto& c : cases) {
        pc::crt::startup_words w;
        std::string error;
        // Parsing accepts names that cannot be opened; the failure has to come from
        // apply_redirections.
        ASSERT_TRUE(pc::crt::parse_command_line(c.line, w, error)) << error;
        EXPECT_FALSE(pc::crt::apply_redirections(w, error)) << c.line;
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(error.find(t.root()), std::string::npos);
    }
}

TEST(DosDispatch, RedirectedStandardInputGivesTheFileBytes) {
    support::booted_tree t;
    t.file("sub/keys.txt", "ab\rq");
    ASSERT_EQ(dos_chdir("SUB"), 0);  // names are relative to the current directory
    const int before = open_fds();
    ASSERT_EQ(pc::dos::redirect_stdin("keys.txt"), 0);
    pc::regs r;
    // Function 07h takes the first byte, and handle 0 goes on from there: three of the four bytes
    // remain, then a count of 0 marks the end.
    r.ax = 0x0700;
    pc::int21(r);
    EXPECT_EQ(pc::al(r), 'a');
    char buf[8] = {};
    std::uint16_t got = 0;
    ASSERT_EQ(dos_read(0, buf, 8, got), 0);  // raw bytes from a file, not lines
    EXPECT_EQ(std::string(buf, got), "b\rq");
    ASSERT_EQ(dos_read(0, buf, 8, got), 0);
    EXPECT_EQ(got, 0);
    pc::dos::reset_console();
    EXPECT_EQ(open_fds(), before);  // the file is closed with its reader
}

TEST(DosDispatch, RedirectedStandardOutputCreatesEmptiesOrAppends) {
    support::booted_tree t;
    t.dir("sub");
    ASSERT_EQ(dos_chdir("SUB"), 0);
    const int before = open_fds();
    // The flag chooses appending: false starts with an empty file, true writes after what it
    // holds.
    ASSERT_EQ(pc::dos::redirect_stdout("out.txt", false), 0);
    pc::dos::stdout_write("one\r\n", 5);
    pc::dos::reset_console();
    EXPECT_EQ(open_fds(), before);
    EXPECT_EQ(t.content("sub/OUT.TXT"), "one\r\n");
    ASSERT_EQ(pc::dos::redirect_stdout("OUT.TXT", true), 0);
    pc::dos::stdout_write("two\r\n", 5);
    pc::dos::reset_console();
    EXPECT_EQ(t.content("sub/OUT.TXT"), "one\r\ntwo\r\n");
    // Nothing is written this time, so opening alone must have dropped the ten bytes left by the
    // two writes before.
    ASSERT_EQ(pc::dos::redirect_stdout("\\SUB\\OUT.TXT", false), 0);
    pc::dos::reset_console();
    EXPECT_EQ(t.content("sub/OUT.TXT"), "");
}

}  // namespace
