// The stand-in options: words to settings and to the DOS command line, the faults
// each bad word is named by, and breakpoint words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/options.h"

namespace {

using pc::options::settings;
using words = std::vector<std::string>;

// Mixes both spellings, "--name value" and "--name=value", in a single call, so a parser that
// handled just one of them would fail here. Options that may be repeated, the keys and the breaks,
// collect in lists that keep the order of the words.
TEST(Options, GoodWords) {
    settings s;
    std::string err;
    // A failed parse has to end the test at once, since the lines below dereference the results
    // and index into the lists.
    ASSERT_TRUE(pc::options::parse({"--drive", "/tmp/d", "--start=\\DOS", "--memory", "4096",
                                    "--keys", "ab{Enter}", "--keys-file=k.txt", "--break",
                                    "21:3b:2", "--break=10:06:1", "--codepage", "866", "--partition=4", "X",
                                    "--memory", "y"},
                                   s, err))
        << err;
    EXPECT_EQ(*s.drive, "/tmp/d");
    EXPECT_EQ(*s.start, "\\DOS");
    EXPECT_EQ(*s.memory, 4096u);
    // Typed keys and key files share one list, so their order relative to each other survives; the
    // file flag tells a literal text from a name to be opened.
    ASSERT_EQ(s.keys.size(), 2u);
    EXPECT_FALSE(s.keys[0].file);
    EXPECT_EQ(s.keys[0].text, "ab{Enter}");
    EXPECT_TRUE(s.keys[1].file);
    EXPECT_EQ(s.keys[1].text, "k.txt");
    ASSERT_EQ(s.breaks.size(), 2u);
    // The interrupt and AH are read as hexadecimal in either letter case: "21" becomes 21h,
    // decimal 33, and "3b" becomes 3Bh.
    EXPECT_EQ(s.breaks[0].intno, 0x21);
    EXPECT_EQ(s.breaks[0].ah, 0x3B);
    EXPECT_EQ(s.breaks[0].n, 2u);
    EXPECT_EQ(s.breaks[1].intno, 0x10);
    EXPECT_EQ(s.breaks[1].ah, 0x06);
    // The first word that is no option starts the DOS command line: later words are its.
    EXPECT_EQ(s.dos_words, (words{"X", "--memory", "y"}));
    EXPECT_EQ(s.codepage, 866);
    EXPECT_EQ(s.partition, 4);
    EXPECT_TRUE(s.headless());
    // The same settings object is used again on purpose: with no words, the code page must go from
    // 866 back to 437 and the partition from 4 to 0, so nothing of the earlier parse is carried
    // over.
    ASSERT_TRUE(pc::options::parse({}, s, err));
    EXPECT_EQ(s.codepage, 437);
    EXPECT_EQ(s.partition, 0);
}

// The rows pin down two rules. The first "--" ends the options and is dropped, while a later one
// is an ordinary DOS word. Keys or a break make the run headless, even when the keys are the empty
// string.
TEST(Options, CommandLineAndModes) {
    struct {
        words in;
        words dos;
        bool headless, help, version;
    } cases[] = {
        {{}, {}, false, false, false},
        {{"--", "--keys", "x"}, {"--keys", "x"}, false, false, false},
        {{"--keys", "", "--", "a", "--"}, {"a", "--"}, true, false, false},
        {{"x", "--help"}, {"x", "--help"}, false, false, false},
        {{"--help"}, {}, false, true, false},
        {{"--version"}, {}, false, false, true},
        {{"--keys", "--", "b"}, {"b"}, true, false, false},  // a value may look like "--"
        {{"--break", "21:07:1"}, {}, true, false, false},
        {{"--memory=0", ">OUT.TXT", "<IN"}, {">OUT.TXT", "<IN"}, false, false, false},
    };
    for (const auto& c : cases) {
        settings s;
        std::string err;
        ASSERT_TRUE(pc::options::parse(c.in, s, err)) << err;
        EXPECT_EQ(s.dos_words, c.dos);
        EXPECT_EQ(s.headless(), c.headless);
        EXPECT_EQ(s.help, c.help);
        EXPECT_EQ(s.version, c.version);
    }
}

// An empty value is judged by each option for itself: --start and --drive refuse one, though
// --keys takes it. The numbers must be read whole and checked for range: "12k" may not pass as 12,
// nor partition "14" as 1.
TEST(Options, BadWords) {
    struct {
        words in;
        const char* says;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--Drive", "x"}, "unknown option --Drive"},
        {{"--drive"}, "--drive needs a value"},
        {{"--keys"}, "--keys needs a value"},
        {{"--drive="}, "--drive needs a host directory or a FAT image"},
        {{"--start", ""}, "--start needs a DOS path"},
        {{"--memory", "12k"}, "--memory needs a number"},
        {{"--memory", "-1"}, "--memory needs a number"},
        {{"--memory", ""}, "--memory needs a number"},
        {{"--memory", "99999999999999999999999"}, "--memory needs a number"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--version=1"}, "--version takes no value"},
        {{"--keys-file="}, "--keys-file needs a file name"},
        {{"--break", "21:3B"}, "--break needs INT:AH:N"},
        {{"--codepage", "x"}, "--codepage needs a code page number"},
        {{"--codepage="}, "--codepage needs a code page number"},
        {{"--codepage", "-850"}, "--codepage needs a code page number"},
        {{"--codepage", "8500000000"}, "--codepage needs a code page number"},
        {{"--partition", "0"}, "--partition needs a partition number from 1 to 4, not \"0\""},
        {{"--partition", "5"}, "--partition needs a partition number from 1 to 4"},
        {{"--partition", "9"}, "--partition needs a partition number from 1 to 4"},
        {{"--partition", "14"}, "--partition needs a partition number from 1 to 4"},
        {{"--partition=x"}, "--partition needs a partition number from 1 to 4"},
        {{"--partition="}, "--partition needs a partition number from 1 to 4"},
        // One dash is no option here, whatever follows it.
        {{"-h"}, "unknown option -h (did you mean --help?)"},
        {{"-drive", "/tmp"}, "unknown option -drive (did you mean --drive?)"},
        {{"-keys-file=k"}, "unknown option -keys-file=k (did you mean --keys-file=k?)"},
        {{"--drive", "d", "-x", "y"}, "unknown option -x (options begin with --"},
        {{"-"}, "unknown option - (options begin with --"},
    };
    for (const auto& c : cases) {
        settings s;
        std::string err;
        EXPECT_FALSE(pc::options::parse(c.in, s, err)) << c.in[0];
        // Only a part of the message is compared, so a row can leave out the tail, such as the
        // quoted value that the first --partition row does spell out.
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        // The fault has to stay on one line.
        EXPECT_EQ(err.find('\n'), std::string::npos);
    }
}

// The form is strict: two hexadecimal digits, two more, then a count of at least 1, with no
// prefix, blank or trailing colon. "22:3B:1" is well formed and still refused, because of its
// interrupt.
TEST(Options, BreakSpecs) {
    const char* bad[] = {"",        "21",      "21:3B",    "22:3B:1",  "21:3:1",   "21:3BB:1",
                         "21:G0:1", "21:3B:0", "21:3B:-1", "21:3B:x",  "21:3B:1:", "0x21:3B:1",
                         "21:3B:99999999999", "21::1", "21:3B: 1"};
    for (const char* b : bad) {
        pc::options::breakpoint bp;
        EXPECT_FALSE(pc::options::parse_break(b, bp)) << b;
    }
    pc::options::breakpoint bp;
    // This is the largest count 32 bits can hold, so it must pass unchanged, while 99999999999 in
    // the list above must be refused and not wrapped.
    ASSERT_TRUE(pc::options::parse_break("10:ff:4294967295", bp));
    EXPECT_EQ(bp.intno, 0x10);
    EXPECT_EQ(bp.ah, 0xFF);
    EXPECT_EQ(bp.n, 4294967295u);
}

}  // namespace
