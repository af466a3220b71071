// The key queue (waiting through the front end, never blocking in ready) and the
// key-script parser.
#include <gtest/gtest.h>

#include "pc/keyboard/keyboard.h"
#include "pc/regs.h"
#include "support/pcbase_fixture.h"

namespace kb = pc::keyboard;
using bytes = std::vector<std::uint8_t>;

namespace {

class Keyboard : public pcbase_test::machine {};

TEST_F(Keyboard, QueueHandsOutBytesInOrder) {
    kb::push('a');
    // An extended key is queued as two bytes, 0 and then its scan code, so pending below counts 1
    // + 2 + 2.
    kb::push_extended(kb::scan::up);
    kb::push_bytes({'b', 'c'});
    EXPECT_EQ(kb::pending(), 5u);
    ASSERT_TRUE(kb::ready());
    EXPECT_EQ(kb::peek(), 'a');
    // Gives the same byte as peek, which leaves the queue as it was.
    EXPECT_EQ(kb::take(), 'a');
    EXPECT_EQ(kb::take(), 0x00);
    EXPECT_EQ(kb::take(), 0x48);
    kb::flush();
    EXPECT_FALSE(kb::ready());
    EXPECT_EQ(kb::pending(), 0u);
}

TEST_F(Keyboard, EmptyQueueAsksTheFrontEnd) {
    pcbase_test::counting_front f;
    pc::set_front(&f);
    EXPECT_FALSE(kb::ready());
    EXPECT_EQ(f.polls, 1);
    // take waits once through the front end; when that brings no key it throws instead of waiting
    // on.
    EXPECT_THROW(kb::take(), pc::stop_waiting);
    EXPECT_EQ(f.waits, 1);
    EXPECT_GE(f.touches, 2);
}

TEST_F(Keyboard, HeadlessTakeOnEmptyQueueStopsWaiting) {
    EXPECT_THROW(kb::take(), pc::stop_waiting);
}

// A front end whose keys arrive only when asked.
struct typing_front : pc::frontend {
    int waits = 0;
    void poll_keys() override { kb::push('p'); }
    void wait_key() override {
        ++waits;
        kb::push('w');
    }
};

TEST_F(Keyboard, KeysArriveThroughPollAndWait) {
    typing_front f;
    pc::set_front(&f);
    // On an empty queue take goes to wait_key and does not poll first, or 'p' would come out here.
    // ready then polls, which queues the 'p' taken last.
    EXPECT_EQ(kb::take(), 'w');
    EXPECT_EQ(f.waits, 1);
    ASSERT_TRUE(kb::ready());
    EXPECT_EQ(kb::take(), 'p');
}

TEST_F(Keyboard, ExtendedKeysThroughInt21Function07) {
    kb::push_extended(kb::scan::pgdn);
    kb::push(0x03);  // Ctrl-C comes through as is
    pc::regs r;
    // One call of function 07h hands out one byte in AL, so an extended key needs two calls: 0
    // first, then the scan code. AX is loaded anew each time because the result overwrites AL.
    auto raw = [&] {
        r.ax = 0x0700;
        pc::int21(r);
        return pc::al(r);
    };
    EXPECT_EQ(raw(), 0x00);
    EXPECT_EQ(raw(), 0x51);
    EXPECT_EQ(raw(), 0x03);
    // The queue is empty now, and the exception from the wait passes out through int21.
    EXPECT_THROW(raw(), pc::stop_waiting);
}

TEST(KeyScript, ParsesNamesAndLiterals) {
    // Key names match in either case, and {x} takes one or two hex digits. A doubled opening brace
    // types one brace, while a closing brace outside a name types itself, so {{}{{Up} gives
    // {}{Up}.
    struct { const char* script; bytes want; } cases[] = {
        {"ab1 ", {'a', 'b', '1', ' '}},
        {"{Up}{Down}{Left}{Right}", {0, 0x48, 0, 0x50, 0, 0x4B, 0, 0x4D}},
        {"{PgUp}{PgDn}{Home}{End}{Ins}{Del}", {0, 0x49, 0, 0x51, 0, 0x47, 0, 0x4F, 0, 0x52, 0, 0x53}},
        {"{F1}{F9}{F10}{F11}{F12}", {0, 0x3B, 0, 0x43, 0, 0x44, 0, 0x85, 0, 0x86}},
        {"{Enter}{Esc}{Tab}{Backspace}{Space}", {0x0D, 0x1B, 0x09, 0x08, 0x20}},
        {"{Ctrl-A}{Ctrl-C}{Ctrl-Z}{ctrl-z}", {0x01, 0x03, 0x1A, 0x1A}},
        {"{x80}{xff}{x0}{XA}", {0x80, 0xFF, 0x00, 0x0A}},
        {"{{}{{Up}", {'{', '}', '{', 'U', 'p', '}'}},
        {"{up}{ENTER}{pgdn}{f2}", {0, 0x48, 0x0D, 0, 0x51, 0, 0x3C}},
        {"d\ny\r\nz\r", {'d', 'y', 'z'}},  // line ends of a key file type nothing
        {"\xC3\xA9\xE2\x96\x88", {0x82, 0xDB}},  // é and a full block in code page 437
        {"", {}},
    };
    for (const auto& t : cases) {
        // The old byte must be gone afterwards: the parser replaces the output and does not append
        // to it.
        bytes out{0x99};
        std::string err;
        ASSERT_TRUE(kb::parse_script(t.script, out, err)) << t.script << ": " << err;
        EXPECT_EQ(out, t.want) << t.script;
    }
}

TEST(KeyScript, FaultsNameTheirPlace) {
    // The offset counts bytes from 0 and points at the opening brace. A line end inside a name
    // leaves it unclosed, and the message stops before the line break.
    struct { const char* script; const char* message; } cases[] = {
        {"abc{Foo}", "unknown key name {Foo} at offset 3"},
        {"{}", "unknown key name {} at offset 0"},
        {"{F13}", "unknown key name {F13} at offset 0"},
        {"{F0}", "unknown key name {F0} at offset 0"},
        {"{x100}", "unknown key name {x100} at offset 0"},
        {"{xG}", "unknown key name {xG} at offset 0"},
        {"{Ctrl-1}", "unknown key name {Ctrl-1} at offset 0"},
        {"ab{Up", "unclosed key name {Up at offset 2"},
        {"{Up\n}", "unclosed key name {Up at offset 0"},
    };
    for (const auto& t : cases) {
        bytes out{7};
        std::string err;
        EXPECT_FALSE(kb::parse_script(t.script, out, err)) << t.script;
        EXPECT_EQ(err, t.message) << t.script;
        EXPECT_EQ(out, bytes{7}) << "output untouched on a fault";
    }
    std::string err;
    bytes out;
    // FFh cannot start a UTF-8 character, and the offset names that byte, not the start of the
    // script.
    EXPECT_FALSE(kb::parse_script("a\xFF", out, err));
    EXPECT_NE(err.find("offset 1"), std::string::npos) << err;
    EXPECT_FALSE(kb::parse_script("\xE2\x82", out, err));  // cut short
    EXPECT_FALSE(kb::parse_script("\xE2\x82\xAC", out, err));  // euro sign: no such key
}

}  // namespace
