// The C runtime of the stand-in: formatted output and its buffer, word input, the
// console device's Ctrl-C checks, the start-up's words, the heap's ceiling, and the
// memory a table gives back.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pc/crt/heap.h"
#include "pc/crt/startup.h"
#include "pc/crt/stdio.h"
#include "pc/dos/console.h"
#include "pc/keyboard/keyboard.h"
#include "pc/regs.h"
#include "support/pcbase_fixture.h"

using support::row_text;
namespace video = pc::video;
namespace kb = pc::keyboard;

namespace {

// The writes log and the last result belong to the fixture object, which the test framework builds
// afresh for each test, so neither carries over from one case to the next.
class Crt : public pcbase_test::machine {
protected:
    // Standard output captured: each hand-over of the buffer is one entry.
    std::vector<std::string> writes;
    // The length comes with the pointer, so an entry holds exactly the bytes handed over. While
    // this writer is set, printed text no longer reaches the screen, so a test looks either at
    // writes or at row_text.
    void capture_stdout() {
        pc::dos::set_stdout_writer(
            [this](const char* b, std::size_t n) { writes.emplace_back(b, n); });
    }
    // Keys are queued before the code that reads them runs. An assertion that fails in here leaves
    // only this helper, with no key pushed, and the calling test goes on.
    void keys(const char* script) {
        std::vector<std::uint8_t> b;
        std::string err;
        ASSERT_TRUE(kb::parse_script(script, b, err)) << err;
        kb::push_bytes(b);
    }
    // The position is held through a shared pointer, so copies of the reader advance the same one.
    // The cast to unsigned char keeps a byte of FFh apart from the -1 that means end of file.
    static void redirect_stdin_text(std::string text) {
        auto pos = std::make_shared<std::size_t>(0);
        pc::dos::set_stdin_reader([text, pos]() -> int {
            if (*pos >= text.size()) return -1;
            return static_cast<unsigned char>(text[(*pos)++]);
        });
    }
    // The returned string stops at the first NUL, so it relies on scan_word ending the buffer even
    // when there is no word. If scan_word throws, last keeps its earlier value.
    std::string word(std::size_t size = 64) {
        std::vector<char> buf(size + 1, '#');
        last = pc::scan_word(buf.data(), size);
        return buf.data();
    }
    // Set by word() alone; tests that call scan_word directly compare its return value instead.
    pc::word_result last{};
};

// Formats one call and returns what reached standard output.
template <class... A>
std::string formatted(const char* fmt, const A&... a) {
    // The writer refers to this local string, so it has to be taken away before the function
    // returns. The flush comes first because text without a newline is still waiting in the buffer
    // and would otherwise miss the string.
    std::string got;
    pc::dos::set_stdout_writer([&](const char* b, std::size_t n) { got.append(b, n); });
    pc::printf(fmt, a...);
    pc::crt::flush_stdout();
    pc::dos::set_stdout_writer(nullptr);
    return got;
}

// A width is a minimum: shorter text is padded on the left and longer text is printed whole.
TEST_F(Crt, Conversions) {
    EXPECT_EQ(formatted("[%5s]", "abc"), "[  abc]");
    EXPECT_EQ(formatted("[%8s]", "longer than eight"), "[longer than eight]");
    EXPECT_EQ(formatted("[%s]", ""), "[]");
    // An array that is not const has to be accepted as a string too, not only a literal.
    char name[] = "NAME.EXT";
    EXPECT_EQ(formatted("%s", name), "NAME.EXT");
    EXPECT_EQ(formatted("[%2d][%2d][%d]", 7, 123, -5), "[ 7][123][-5]");
    // The argument's own type decides the sign, so an unsigned value with all 32 bits set prints
    // as 4294967295 and not as -1. The same holds for the 16-bit 65535 below.
    EXPECT_EQ(formatted("%d %d", 4294967295UL, 100000L), "4294967295 100000");
    EXPECT_EQ(formatted("%d", static_cast<std::uint16_t>(65535)), "65535");
    EXPECT_EQ(formatted("%x %x %x", 0, 255, 0xABCDEF), "0 FF ABCDEF");
    EXPECT_EQ(formatted("%x", -1), "FFFFFFFF");  // the low 32 bits
    EXPECT_EQ(formatted("%x", 0x12), "12");
    EXPECT_EQ(formatted("%c%c%%", 'O', 'K'), "OK%");
    EXPECT_EQ(formatted("[%10.0f]", 1234567.0), "[   1234567]");
    // Eleven digits overflow the field of ten without being cut, and the value is also beyond 32
    // bits.
    EXPECT_EQ(formatted("[%10.0f]", 12345678901.0), "[12345678901]");
    EXPECT_EQ(formatted("%.0f %.0f %.0f %.0f", 0.5, 1.5, 2.5, 2.6), "0 2 2 3");  // to even
    EXPECT_EQ(formatted("%.0f", 4294967295.0), "4294967295");
}

// A mismatch is reported as std::logic_error at the call, before any of its text is buffered.
TEST_F(Crt, ArgumentsMustMatchTheirConversions) {
    capture_stdout();
    // The second member only names the case when no exception comes; it is not compared with the
    // exception's message.
    struct { std::function<void()> call; const char* what; } cases[] = {
        {[] { pc::printf("%d", "text"); }, "string to %d"},
        {[] { pc::printf("%s", 5); }, "integer to %s"},
        {[] { pc::printf("%x", 1.5); }, "double to %x"},
        {[] { pc::printf("%10.0f", 3); }, "integer to %f"},
        {[] { pc::printf("%f", 1.5); }, "digits after the point"},
        {[] { pc::printf("%.2f", 1.5); }, "digits after the point"},
        {[] { pc::printf("%.0f", 18446744073709551616.0); }, "2^64"},
        {[] { pc::printf("%.0f", std::numeric_limits<double>::infinity()); }, "infinity"},
        {[] { pc::printf("%.0f", std::nan("")); }, "NaN"},
        {[] { pc::printf("%c", "c"); }, "string to %c"},
        {[] { pc::printf("%d %d", 1); }, "missing argument"},
        {[] { pc::printf("%d", 1, 2); }, "extra argument"},
        {[] { pc::printf("%q", 1); }, "unknown conversion"},
        {[] { pc::printf("100%"); }, "format ends in a conversion"},
    };
    for (auto& t : cases) {
        try {
            t.call();
            ADD_FAILURE() << t.what << ": no exception";
        } catch (const std::logic_error& e) {
            // The message has to quote the call, so that whoever reads it can find the faulty
            // format.
            EXPECT_NE(std::string(e.what()).find("printf(\""), std::string::npos) << e.what();
        }
    }
    // Text left in the buffer would not show in writes yet. For "%d %d" with one argument, a
    // partial "1 " could be waiting, and the flush would bring it out.
    pc::crt::flush_stdout();
    EXPECT_TRUE(writes.empty()) << "a faulty format prints nothing";
}

TEST_F(Crt, OutputWaitsForNewlineThenGoesAsCrLf) {
    capture_stdout();
    pc::printf("one");
    // The first call only fills the buffer. The newline here sends both pieces as one write and
    // leaves "three" waiting, which is why the next newline gives "three" and not an empty line.
    pc::printf(" two\nthree");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], "one two\r\n");
    // Each newline is a hand-over of its own, so two in one call make two writes, the second with
    // nothing but the line end.
    pc::printf("\n\n");
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[1], "three\r\n");
    EXPECT_EQ(writes[2], "\r\n");
}

TEST_F(Crt, OutputGoesAtThe512thCharacter) {
    capture_stdout();
    const std::string a(511, 'a');
    // With 511 characters the buffer is one short of full. Of the next two, b is the 512th and
    // triggers the write, while c starts the next buffer.
    pc::printf("%s", a.c_str());
    EXPECT_TRUE(writes.empty());
    pc::printf("bc");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], a + "b");
    pc::crt::flush_stdout();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1], "c");
    pc::crt::flush_stdout();
    EXPECT_EQ(writes.size(), 2u) << "nothing waits, nothing is written";
}

// One call's text goes out in the same pieces however its newlines and the buffer's end
// fall within a run of plain text or padding.
TEST_F(Crt, OneCallIsHandedOverAtEveryNewlineAndEvery512thCharacter) {
    const std::string a511(511, 'a'), a512(512, 'a'), x1030(1030, 'x');
    // Here writes is what leaves during the call and rest is what a later flush gives. For
    // "%600s|" with "z" there are 599 blanks: 512 go at once, and 87 wait with "z|". A newline
    // counts as one character towards the 512 though it leaves as two bytes.
    struct { const char* what; std::string format; std::vector<std::string> writes; std::string rest; } cases[] = {
        {"two buffers and a part", x1030, {x1030.substr(0, 512), x1030.substr(512, 512)}, "xxxxxx"},
        {"a newline as the 512th character", a511 + "\nb", {a511 + "\r\n"}, "b"},
        {"a newline just past it", a512 + "\n", {a512, "\r\n"}, ""},
        {"newlines in a row", "x\n\ny\nz", {"x\r\n", "\r\n", "y\r\n"}, "z"},
        {"padding across the end", "%600s|", {std::string(512, ' ')}, std::string(87, ' ') + "z|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writes.clear();
        capture_stdout();
        // Only a format with a conversion is given an argument, since an extra one would throw.
        if (c.format.find('%') != std::string::npos)
            pc::printf(c.format.c_str(), "z");
        else
            pc::printf(c.format.c_str());
        EXPECT_EQ(writes, c.writes);
        writes.clear();
        pc::crt::flush_stdout();
        // A flush with nothing waiting makes no write at all, so an empty rest means an empty list
        // and not a list holding an empty string.
        EXPECT_EQ(writes, c.rest.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.rest});
    }
}

// Text waiting in the buffer has no place on the screen yet. It appears where the cursor stands
// when the line is handed over, not where it stood at the first print.
TEST_F(Crt, ScreenOperationBetweenPrintsOfOneLineActsFirst) {
    pc::printf("Hello, ");
    pc::regs r;
    // Function 02h of INT 10h sets the cursor, with the row in DH and the column in DL. It acts at
    // once, while "Hello, " is still buffered.
    r.ax = 0x0200;
    pc::set_dx(r, 5, 10);
    pc::int10(r);
    EXPECT_EQ(row_text(0), "");
    pc::printf("%s\n", "world");
    EXPECT_EQ(row_text(5), "          Hello, world");
    EXPECT_EQ(video::cursor_row(), 6);
    EXPECT_EQ(video::cursor_col(), 0);
}

// The check for Ctrl-C belongs to the hand-over of the buffer, not to printf itself, so the first
// print passes and the one with the newline throws.
TEST_F(Crt, CtrlCWaitingWhenOutputIsWrittenEndsTheRun) {
    video::set_cursor(3, 4);
    kb::push(0x03);
    kb::push('x');
    pc::printf("lost");
    EXPECT_THROW(pc::printf(" line\n"), pc::ctrl_c_end);
    EXPECT_EQ(row_text(3), "    ^C");
    EXPECT_EQ(video::cursor_row(), 4);
    EXPECT_EQ(video::cursor_col(), 0);
    EXPECT_EQ(kb::pending(), 1u) << "only the Ctrl-C is taken";
    // A second flush shows that the buffer was emptied before the exception left. Otherwise "lost
    // line" would come out here, after the run had ended.
    pc::crt::flush_stdout();
    EXPECT_EQ(row_text(3), "    ^C") << "the line is gone, not shown later";
}

// Only the key at the head of the queue is looked at. The Ctrl-C behind the a is not seen, and
// both keys stay queued for a later read.
TEST_F(Crt, OtherWaitingKeysDoNotStopOutput) {
    kb::push('a');
    kb::push(0x03);
    pc::printf("shown\n");
    EXPECT_EQ(row_text(0), "shown");
    EXPECT_EQ(kb::pending(), 2u);
}

TEST_F(Crt, RedirectedOutputSkipsTheScreenAndTheCtrlCCheck) {
    capture_stdout();
    kb::push(0x03);
    pc::printf("to the file\n");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(row_text(0), "");
    EXPECT_EQ(kb::pending(), 1u);
}

TEST_F(Crt, WordInputTakesWordsAndLeavesTheRestOfTheLine) {
    video::set_cursor(10, 5);
    // Four lines: two words, an empty line, one of blanks, and the last word. The whole first line
    // is read and echoed before its first word is returned.
    keys("  first\tsecond {Enter}{Enter}   {Enter}third{Enter}");
    EXPECT_EQ(word(), "first");
    EXPECT_EQ(last, pc::word_result::stored);
    EXPECT_EQ(row_text(10), "       first\tsecond");  // echoed at the cursor, tab as its glyph
    EXPECT_EQ(video::cursor_row(), 11);
    EXPECT_EQ(video::cursor_col(), 0);
    // If this count fell during the next call, that call would have gone to the keyboard instead
    // of to the line already read.
    const std::size_t left = kb::pending();
    EXPECT_EQ(word(), "second");
    EXPECT_EQ(kb::pending(), left) << "the rest of the line was read, not the keyboard";
    EXPECT_EQ(word(), "third");  // empty and blank lines are skipped
    // The echo began in row 10 and each of the four Enters moves down one row, the two for skipped
    // lines included.
    EXPECT_EQ(video::cursor_row(), 14);
    // The line is used up and no key is left. Waiting for one would hang the test, so the read
    // ends in an exception.
    EXPECT_THROW(word(), pc::stop_waiting);
}

// The prompt has no newline and would stay in the buffer, so reading a line has to flush it before
// the first key is echoed.
TEST_F(Crt, WordInputShowsWaitingOutputFirst) {
    keys("abc{Enter}");
    pc::printf("Name: ");
    EXPECT_EQ(word(), "abc");
    EXPECT_EQ(row_text(0), "Name: abc");
}

// The backspace takes nothing out of the line: the word is four characters long, 08h among them.
// On the screen the cursor steps back and c overwrites b, which gives "ac".
TEST_F(Crt, BackspaceIsStoredAndEchoedAsMoveLeft) {
    keys("ab{Backspace}c{Up}{Enter}");  // the extended key is no character of the line
    EXPECT_EQ(word(), "ab\bc");
    EXPECT_EQ(row_text(0), "ac");
}

// Ctrl-Z also discards what was typed before it on the same line, so "lost" is not returned as a
// word.
TEST_F(Crt, CtrlZEndsInputForTheRestOfTheRun) {
    keys("one{Enter}lost{Ctrl-Z}");
    EXPECT_EQ(word(), "one");
    EXPECT_EQ(word(), "");
    EXPECT_EQ(last, pc::word_result::end);
    keys("two{Enter}");
    EXPECT_EQ(word(), "");
    EXPECT_EQ(last, pc::word_result::end);
    EXPECT_EQ(kb::pending(), 4u) << "no key is read after the end";
    // The reset clears the remembered end but leaves the queued keys, so the four that were not
    // read can now be taken.
    pc::crt::reset();
    EXPECT_EQ(word(), "two");
}

TEST_F(Crt, CtrlCDuringLineInputEndsTheRun) {
    video::set_cursor(2, 0);
    keys("ab{Ctrl-C}cd");
    EXPECT_THROW(word(), pc::ctrl_c_end);
    EXPECT_EQ(row_text(2), "ab^C");
    EXPECT_EQ(video::cursor_row(), 3);
    EXPECT_EQ(video::cursor_col(), 0);
}

TEST_F(Crt, TooLongWordIsConsumedAndNothingIsWrittenPastTheBuffer) {
    keys("abcd abc x{Enter}");
    char buf[6];
    // The two outer bytes are guards around the four that scan_word may use. The inner fill shows
    // that a word too long is not stored in part.
    std::memset(buf, '#', sizeof buf);
    // "abcd" needs five bytes with its NUL. It is still taken from the line, so the next call goes
    // on with "abc".
    EXPECT_EQ(pc::scan_word(buf + 1, 4), pc::word_result::too_long);
    EXPECT_EQ(buf[1], '\0');
    EXPECT_EQ(std::string(buf + 2, 3), "###");
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(buf[5], '#');
    EXPECT_EQ(pc::scan_word(buf + 1, 4), pc::word_result::stored);  // exactly fits with its NUL
    EXPECT_STREQ(buf + 1, "abc");
    EXPECT_EQ(buf[5], '#');
    // With size 0 there is no room even for the NUL, so the null pointer is not touched. The word
    // x is consumed all the same, and the next call finds neither text nor keys.
    EXPECT_EQ(pc::scan_word(nullptr, 0), pc::word_result::too_long);  // size 0 writes nothing
    EXPECT_THROW(pc::scan_word(nullptr, 0), pc::stop_waiting);
}

TEST_F(Crt, RedirectedInputIsReadWithoutEchoToItsEnd) {
    // The last word has no line end behind it; the end of the file has to finish it as well as a
    // newline would.
    redirect_stdin_text("one two\r\n\r\nthree");
    EXPECT_EQ(word(), "one");
    EXPECT_EQ(word(), "two");
    EXPECT_EQ(word(), "three");
    EXPECT_EQ(last, pc::word_result::stored);
    EXPECT_EQ(word(), "");
    EXPECT_EQ(last, pc::word_result::end);
    keys("key{Enter}");
    EXPECT_EQ(word(), "");
    EXPECT_EQ(last, pc::word_result::end) << "the end stays, keys or not";
    for (int r = 0; r < video::rows; ++r) EXPECT_EQ(row_text(r), "") << r;
}

TEST_F(Crt, CtrlZInRedirectedInputIsItsEnd) {
    // The literal is split because a hex escape takes every hex digit that follows, and c would
    // become part of it. The b before the 1Ah is dropped, as on the keyboard.
    redirect_stdin_text("a\r\nb\x1A" "c\r\n");
    EXPECT_EQ(word(), "a");
    EXPECT_EQ(word(), "");
    EXPECT_EQ(last, pc::word_result::end);
}

// Unlike word input, this call does not stop at the end of the file but goes on to the keyboard.
TEST_F(Crt, RawInputTakesTheFileThenTheKeyboard) {
    redirect_stdin_text("x");
    kb::push_extended(kb::scan::f1);
    pc::regs r;
    // AX is loaded for every call because the character comes back in AL. Function 07h reads one
    // character without echo; an extended key takes two reads, first 0 and then its scan code, 3Bh
    // for F1.
    auto raw = [&] {
        r.ax = 0x0700;
        pc::int21(r);
        return pc::al(r);
    };
    EXPECT_EQ(raw(), 'x');
    EXPECT_EQ(raw(), 0x00);
    EXPECT_EQ(raw(), 0x3B);
    EXPECT_THROW(raw(), pc::stop_waiting);
}

TEST(Startup, CommandLineJoinsWordsWithSingleBlanks) {
    EXPECT_EQ(pc::crt::join_words({}), "");
    // Joining adds no quotes, so the word "b c" can no longer be told from two words, and "<in" is
    // left for the parser to treat as a redirection.
    EXPECT_EQ(pc::crt::join_words({"a", "<in", "b c"}), "a <in b c");
}

TEST(Startup, StartupWordsAreNoArguments) {
    // The program itself counts as one argument, so an empty line gives 1. In "a\t<i >>o =1 b"
    // only a and b remain, which makes 3. When a later redirection replaces an earlier one, it
    // brings its own append flag.
    struct { const char* line; int argc; const char* in; const char* out; bool append; } cases[] = {
        {"", 1, "", "", false},
        {"  \t ", 1, "", "", false},
        {"x", 2, "", "", false},
        {"<IN.TXT", 1, "IN.TXT", "", false},
        {">OUT", 1, "", "OUT", false},
        {">>LOG", 1, "", "LOG", true},
        {"=4096", 1, "", "", false},
        {"a\t<i >>o =1 b", 3, "i", "o", true},
        {">first >>second", 1, "", "second", true},  // the last one wins
        {">>first >second", 1, "", "second", false},
        {"<a <b", 1, "b", "", false},
        {"x=1 y<z", 3, "", "", false},  // only a word's first character counts
    };
    for (const auto& t : cases) {
        pc::crt::startup_words w;
        std::string err;
        ASSERT_TRUE(pc::crt::parse_command_line(t.line, w, err)) << t.line << ": " << err;
        EXPECT_EQ(pc::crt::argument_count(w), t.argc) << t.line;
        // A name that was not given may be a null pointer, from which no string can be built, so
        // it is compared as an empty string.
        auto text = [](const char* name) { return std::string(name ? name : ""); };
        EXPECT_EQ(text(w.words.stdin_name), t.in) << t.line;
        EXPECT_EQ(text(w.words.stdout_name), t.out) << t.line;
        EXPECT_EQ(w.words.stdout_append, t.append) << t.line;
    }
}

TEST(Startup, WordsTheStartupCannotTake) {
    struct { const char* line; const char* message; } cases[] = {
        {"<", "redirection \"<\" names no file"},
        {"a >", "redirection \">\" names no file"},
        {">>", "redirection \">>\" names no file"},
        {"=", "stack size \"=\" is not \"=\" followed by digits"},
        {"=12k", "stack size \"=12k\" is not \"=\" followed by digits"},
    };
    for (const auto& t : cases) {
        pc::crt::startup_words w;
        // A marker value: if the parser stored its results before it had checked the whole line,
        // the 7 would be gone.
        w.words.args = 7;
        std::string err;
        EXPECT_FALSE(pc::crt::parse_command_line(t.line, w, err)) << t.line;
        EXPECT_EQ(err, t.message);
        EXPECT_EQ(w.words.args, 7) << "untouched on a fault";
    }
}

TEST(Startup, NoRedirectionOpensNothing) {
    pc::crt::startup_words w;
    std::string err;
    EXPECT_TRUE(pc::crt::apply_redirections(w, err));
    EXPECT_EQ(err, "");
}

class Heap : public pcbase_test::machine {};

TEST_F(Heap, ZeroFilledUpToTheCeiling) {
    // The ceiling counts the bytes asked for. After 60, a request for 41 would make 101 and is
    // refused without changing the count, while 40 makes exactly 100 and is given.
    pc::heap::set_ceiling(100);
    auto* a = static_cast<unsigned char*>(pc::zalloc(60));
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(a[i], 0);
    EXPECT_EQ(pc::zalloc(41), nullptr);
    EXPECT_EQ(pc::heap::handed_out(), 60u);
    EXPECT_NE(pc::zalloc(40), nullptr);  // fits exactly
    EXPECT_EQ(pc::heap::handed_out(), 100u);
    EXPECT_EQ(pc::zalloc(1), nullptr);
    // A block of size 0 costs nothing, so it is given even with the ceiling reached. It is still a
    // pointer of its own, which callers can tell from failure and from other blocks.
    void* z1 = pc::zalloc(0);
    void* z2 = pc::zalloc(0);
    EXPECT_NE(z1, nullptr);
    EXPECT_NE(z1, z2);
    EXPECT_EQ(pc::heap::handed_out(), 100u);
    // Added to the 100 already given, this size would wrap round to 99 and seem to fit, so the
    // limit has to be tested without that overflow.
    EXPECT_EQ(pc::zalloc(static_cast<std::size_t>(-1)), nullptr);
}

// Blocks of every size, past many chunks and with large ones between: each aligned for
// any type, zero when given, and none overlapping another (each keeps its own bytes).
TEST_F(Heap, BlocksAreAlignedZeroAndApart) {
    struct block {
        unsigned char* p;
        std::size_t n;
    };
    for (int round = 0; round < 2; ++round) {  // the second after a reset reuses nothing
        std::vector<block> blocks;
        std::size_t n = 0;
        for (int i = 0; i < 40000; ++i) {
            // Every 997th block is large. From it the sizes run 13, 104, 141, 0 and then repeat,
            // so blocks of no bytes are mixed in and must be aligned as well.
            n = i % 997 == 0 ? 300000 : (n * 7 + 13) % 200;
            auto* p = static_cast<unsigned char*>(pc::zalloc(n));
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u);
            for (std::size_t k = 0; k < n; ++k) ASSERT_EQ(p[k], 0) << i;
            // Neighbours get different fill bytes. They are compared only after all blocks are
            // given, because a later block could overwrite an earlier one.
            std::memset(p, i & 0xFF, n);
            blocks.push_back({p, n});
        }
        for (std::size_t i = 0; i < blocks.size(); ++i)
            for (std::size_t k = 0; k < blocks[i].n; ++k)
                ASSERT_EQ(blocks[i].p[k], i & 0xFF) << i;
        pc::heap::reset();
    }
}

// A discarded stretch gives back the whole pages inside it and no byte around it, however
// it lies across the pages; the memory can be written again afterwards.
TEST(Discard, GivesBackWholePagesInsideAndKeepsTheRest) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    constexpr std::size_t pages = 6;
    // With pages of 4096 bytes, the second case runs from 4196 to 16484 and holds only pages 2 and
    // 3 whole. The third and fourth hold no whole page, so nothing may be given back.
    struct { const char* what; std::size_t from, bytes; } cases[] = {
        {"whole pages", page, 3 * page},
        {"from inside a page to inside another", page + 100, 3 * page},
        {"less than a page", 2 * page + 1, page - 2},
        {"across one boundary only", 2 * page - 8, page},
        {"nothing", 3 * page, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* mem = static_cast<unsigned char*>(::mmap(nullptr, pages * page, PROT_READ | PROT_WRITE,
                                                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(mem, MAP_FAILED);
        // Writing every byte makes all pages resident, so a page missing afterwards is one that
        // the discard gave back.
        std::memset(mem, 0xAB, pages * page);
        pc::discard(mem + c.from, c.bytes);
        unsigned char resident[pages];
        // Residency is read before any byte is looked at, because touching a discarded page would
        // bring it back. The loop below reads only bytes outside the stretch for the same reason
        // that their contents are the ones promised.
        ASSERT_EQ(::mincore(mem, pages * page, resident), 0);
        for (std::size_t i = 0; i < pages * page; ++i) {
            const bool inside = i >= c.from && i < c.from + c.bytes;
            if (!inside) {
                ASSERT_EQ(mem[i], 0xAB) << i;
            }
        }
        for (std::size_t k = 0; k < pages; ++k) {
            const bool whole_inside = k * page >= c.from && (k + 1) * page <= c.from + c.bytes;
            EXPECT_EQ((resident[k] & 1) == 0, whole_inside) << "page " << k;
        }
        std::memset(mem, 0x5A, pages * page);
        for (std::size_t i = 0; i < pages * page; ++i) ASSERT_EQ(mem[i], 0x5A) << i;
        ::munmap(mem, pages * page);
    }
}

#if defined(__SANITIZE_ADDRESS__)
// True in builds with AddressSanitizer, where the heap takes each block from the host's allocator
// and asks no helper for pages. The nested test below is separate because a preprocessor without
// __has_feature could not parse its call.
constexpr bool block_by_block = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool block_by_block = true;
#else
constexpr bool block_by_block = false;
#endif
#else
constexpr bool block_by_block = false;
#endif

// A stand-in for the thread that makes pages resident: it records what it is asked
// for, makes nothing resident (so those pages fault in when written), and may refuse.
struct recorded_helper {
    // Static, because the heap is given plain functions with no object to go with them. The
    // constructor therefore has to clear what an earlier test left.
    static inline std::vector<std::pair<std::uintptr_t, std::uintptr_t>> asks;  // page numbers [from, to)
    static inline bool refuse = false;
    static inline int calls = 0, settles = 0;
    static bool soon(void* from, std::size_t bytes) {
        ++calls;
        if (refuse) return false;
        const auto at = reinterpret_cast<std::uintptr_t>(from);
        // The start is rounded down to a page and the end up. With pages of 4096 bytes, 100 bytes
        // at address 4196 give the range from 1 to 2, which is page 1 alone.
        asks.push_back({at / page_bytes(), (at + bytes + page_bytes() - 1) / page_bytes()});
        return true;
    }
    static void settle() { ++settles; }
    static std::uintptr_t page_bytes() { return static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)); }

    explicit recorded_helper(bool refusing) {
        asks.clear();
        refuse = refusing;
        calls = settles = 0;
        pc::heap::populate_with({soon, settle});
    }
    // The reset comes while the helper is still installed, so it is settled before the chunks go.
    // Only then is it taken away, and later tests start without it.
    ~recorded_helper() {
        pc::heap::reset();
        pc::heap::populate_with({});
    }
};

// Over several chunks of catalogue-sized blocks: every page is asked for before a block
// is cut from it, but for the first stretch, which the heap makes resident itself; no
// page twice; never more than a stretch (64 KB) asked ahead of the blocks, as much as
// the heap alone keeps resident ahead; the blocks are zero though the helper made
// nothing resident; and a reset settles the helper before it frees the chunks.
TEST_F(Heap, AHelperIsAskedForThePagesAheadOfTheBlocks) {
    recorded_helper helper(false);
    const std::uintptr_t page = recorded_helper::page_bytes();
    // With pages of 4 KB this is 16 and one more, since a stretch that does not begin on a page
    // boundary touches an extra page.
    const std::uintptr_t most_ahead = 64 * 1024 / page + 1;
    std::map<std::uintptr_t, bool> asked;  // page -> a block was cut from it since
    std::set<std::uintptr_t> cut;          // pages blocks were cut from
    std::size_t seen = 0, ahead = 0;       // asks looked at; pages asked and not yet cut
    for (int i = 0; i < 150000; ++i) {
        const std::size_t n = i % 5 ? 32 : 4 + i % 200;
        auto* p = static_cast<unsigned char*>(pc::zalloc(n));
        ASSERT_NE(p, nullptr);
        // The asks made during this zalloc are looked at before the block's own pages are marked
        // as cut. In the other order, a page asked for just in time would count as asked too late.
        for (; seen < recorded_helper::asks.size(); ++seen) {
            for (auto pg = recorded_helper::asks[seen].first; pg < recorded_helper::asks[seen].second; ++pg) {
                ASSERT_FALSE(asked.count(pg)) << "page asked twice, block " << i;
                ASSERT_FALSE(cut.count(pg)) << "page asked for after a block was cut from it, block " << i;
                asked[pg] = false;
                ++ahead;
            }
        }
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        // A block may lie across a page boundary, so each page from its first byte to its last is
        // marked. A page leaves the count of those ahead only at its first block.
        for (auto pg = at / page; pg <= (at + n - 1) / page; ++pg) {
            cut.insert(pg);
            if (auto a = asked.find(pg); a != asked.end() && !a->second) {
                a->second = true;
                --ahead;
            }
        }
        ASSERT_LE(ahead, most_ahead) << "block " << i;
        for (std::size_t k = 0; k < n; ++k) ASSERT_EQ(p[k], 0) << i;
        std::memset(p, 0xFF, n);
    }
    if (block_by_block) {
        EXPECT_EQ(recorded_helper::calls, 0) << "block by block, the host's allocator has the pages";
    } else {
        // And a chunk's first and last page, which it may share with its neighbours.
        const std::size_t chunks = cut.size() * page / (1u << 20) + 1;
        std::size_t unasked = 0;
        for (auto pg : cut) unasked += !asked.count(pg);
        // The allowance is the first stretch plus two edge pages for each 1 MB chunk. For 1700
        // pages of 4 KB, chunks is 7 and up to 31 pages may go unasked.
        EXPECT_LE(unasked, most_ahead + 2 * chunks) << "of " << cut.size() << " pages";
        EXPECT_GT(cut.size(), 4 * (1u << 20) / page) << "the blocks fill several chunks";
    }
    pc::heap::reset();
    // Checked while the helper object still exists, because its destructor resets the heap again.
    EXPECT_EQ(recorded_helper::settles, 1);
}

// A helper that refuses (no thread to spare, a forked child) is asked once; the heap
// then makes each block's pages resident itself, before the block is given.
TEST_F(Heap, AHelperThatRefusesIsAskedOnceAndTheHeapCarriesOnAlone) {
    recorded_helper helper(true);
    const std::size_t page = static_cast<std::size_t>(recorded_helper::page_bytes());
    for (int i = 0; i < 100000; ++i) {
        auto* p = static_cast<unsigned char*>(pc::zalloc(48));
        ASSERT_NE(p, nullptr);
        if (block_by_block) continue;
        unsigned char in[1];
        // The block's last byte is taken because a block across a boundary reaches its later page
        // there, and mincore accepts only an address at the start of a page. Nothing may be
        // written to the block before this check, or the write itself would make the page
        // resident.
        auto* first = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p + 47) & ~(page - 1));
        ASSERT_EQ(::mincore(first, 1, in), 0);
        ASSERT_TRUE(in[0] & 1) << "block " << i << " given before its page was resident";
    }
    // The blocks come to 4.8 MB, several chunks, so the refusal has to be remembered beyond the
    // chunk in which it was given.
    EXPECT_EQ(recorded_helper::calls, block_by_block ? 0 : 1);
}

TEST_F(Heap, ResetLiftsTheCeiling) {
    // A ceiling of 0 is a real limit that refuses even one byte; it does not stand for no limit.
    pc::heap::set_ceiling(0);
    EXPECT_EQ(pc::zalloc(1), nullptr);
    pc::heap::reset();
    EXPECT_NE(pc::zalloc(1000), nullptr);
    EXPECT_EQ(pc::heap::handed_out(), 1000u);
}

}  // namespace
