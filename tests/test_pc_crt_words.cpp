// The word input's line bound, shared by both machines: a line keeps its first
// line_size bytes, a word cut there is too long (never taken cut short), and what the line held
// past the bound is gone, while the next line is read whole again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/crt/stdio.h"
#include "pc/crt/words.h"
#include "pc/keyboard/keyboard.h"
#include "support/pcbase_fixture.h"

namespace {

class Words : public pcbase_test::machine {
protected:
    void keys(const std::string& script) {
        std::vector<std::uint8_t> b;
        std::string err;
        ASSERT_TRUE(pc::keyboard::parse_script(script, b, err)) << err;
        pc::keyboard::push_bytes(b);
    }
    std::string word(pc::word_result want) {
        std::vector<char> buf(pc::crt::line_size + 1);
        EXPECT_EQ(pc::scan_word(buf.data(), buf.size()), want);
        return buf.data();
    }
};

TEST_F(Words, ALineKeepsItsFirstBytesUpToTheBound) {
    const std::string first(pc::crt::line_size - 6, 'a');
    // "aaa...a", a blank, "bbbbbbbbbb" cut after its fifth letter, then "tail".
    keys(first + " bbbbbbbbbb tail{Enter}next{Enter}");
    EXPECT_EQ(word(pc::word_result::stored), first);
    EXPECT_EQ(word(pc::word_result::too_long), "");
    EXPECT_EQ(word(pc::word_result::stored), "next");
}

TEST_F(Words, AWordEndingAtTheBoundIsWhole) {
    const std::string w(pc::crt::line_size - 1, 'w');
    keys(w + "{Enter}x{Enter}");
    EXPECT_EQ(word(pc::word_result::stored), w);
    EXPECT_EQ(word(pc::word_result::stored), "x");
}

}  // namespace
