// The echo of line input stays on the row where the line began: what would go past
// column 79 rings the bell instead and is still stored; nothing on any other row moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/crt/stdio.h"
#include "pc/keyboard/keyboard.h"
#include "support/pcbase_fixture.h"
#include "support/screen.h"

using support::row_text;
namespace video = pc::video;

namespace {

class LineEcho : public pcbase_test::machine {
protected:
    pcbase_test::counting_front front;
    std::vector<std::string> before;

    void SetUp() override {
        machine::SetUp();
        pc::set_front(&front);
        fresh();
    }
    // Power-on, then every row holding its own text, so a write or a scroll anywhere shows.
    void fresh() {
        pc::machine_reset();
        front.beeps = 0;
        before.clear();
        for (int r = 0; r < video::rows; ++r) {
            std::string text;
            while (text.size() < video::cols) text += static_cast<char>('a' + r % 26);
            support::write_text(r, 0, text, 0x1E);
            before.push_back(row_text(r));
        }
    }
    void type(const std::string& script) {
        std::vector<std::uint8_t> b;
        std::string err;
        ASSERT_TRUE(pc::keyboard::parse_script(script, b, err)) << err;
        pc::keyboard::push_bytes(b);
    }
    void expect_other_rows_kept(int row) {
        for (int r = 0; r < video::rows; ++r)
            if (r != row) {
                EXPECT_EQ(row_text(r), before[r]) << "row " << r;
            }
    }
};

std::string letters(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
    return s;
}

TEST_F(LineEcho, FiftyCharactersAtColumn40) {
    const std::string word = letters(50);
    video::set_cursor(5, 40);
    type(word + "{Enter}");
    char buf[80];
    ASSERT_EQ(pc::scan_word(buf, sizeof buf), pc::word_result::stored);
    EXPECT_EQ(std::string(buf), word) << "every character typed is stored";
    EXPECT_EQ(row_text(5), before[5].substr(0, 40) + word.substr(0, 40));
    EXPECT_EQ(front.beeps, 10) << "one bell for each character not echoed";
    expect_other_rows_kept(5);
    EXPECT_EQ(video::cursor_row(), 6);  // Enter: CR LF as for any line
    EXPECT_EQ(video::cursor_col(), 0);
    EXPECT_EQ(video::at(5, 79).attr, 0x1E) << "the echo keeps the cells' attribute";
}

TEST_F(LineEcho, NeverLeavesItsRow) {
    struct {
        int row, col;
        std::string typed;     // a key script, without Enter: the line is still open
        std::string row_tail;  // the row from col after the keys
        int cursor_col, beeps;
    } cases[] = {
        // Column 79 takes one character and the cursor stays on it.
        {3, 79, "xyz", "x", 79, 2},
        // A full row: Backspace goes back over the last character, which is typed anew.
        {3, 76, "abcd{Backspace}Ze", "abcZ", 79, 1},
        {3, 76, "abcd{Backspace}{Backspace}YZ", "abYZ", 79, 0},
        // The last row never scrolls, however long the line.
        {24, 70, letters(200), letters(10), 79, 190},
        {24, 0, letters(80) + "!", letters(80), 79, 1},
        // Bells typed on a full row ring, as any bell does, and write nothing.
        {0, 78, "pq{Ctrl-G}", "pq", 79, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        fresh();
        video::set_cursor(c.row, c.col);
        type(c.typed);
        char buf[300];
        EXPECT_THROW(pc::scan_word(buf, sizeof buf), pc::stop_waiting);
        EXPECT_EQ(row_text(c.row), before[c.row].substr(0, c.col) + c.row_tail);
        EXPECT_EQ(video::cursor_row(), c.row);
        EXPECT_EQ(video::cursor_col(), c.cursor_col);
        EXPECT_EQ(front.beeps, c.beeps);
        expect_other_rows_kept(c.row);
    }
}

}  // namespace
