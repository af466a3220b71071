// Rename on fixture drives, with the disk checked afterwards: new names, moves, what the
// system refuses (nothing is ever overwritten or leaves the drive), the typed word's
// limits, and the words left on the line for the next Rename.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include "actions/actions.h"
#include "pc/keyboard/keyboard.h"
#include "pc/machine.h"
#include "support/actions_fixture.h"

using namespace vardolin;
using actions_test::drive_fixture;
using support::row;
using support::row_from;

namespace {

// X.TXT in the root, \DOS and \UTIL; the directories \UTIL\OLD and \EMPTY.
struct tree {
    drive_fixture fx;
    dup_group* x;
    browser b;
    tree() {
        fx.dir("DOS");
        fx.dir("UTIL");
        fx.dir("UTIL/OLD");
        fx.dir("EMPTY");
        // Each file holds its own path as content, so reading a file back tells which copy stands
        // there, even after a move.
        for (const char* p : {"X.TXT", "DOS/X.TXT", "UTIL/X.TXT"}) fx.file(p, p);
        // Alone on a page that begins at row 2, this group has its name on row 2, the root on row
        // 3, \DOS on row 4 and \UTIL on row 5. The command tests choose a copy by these rows, so
        // the order here must stay as it is.
        x = fx.group("X.TXT", {"\\", "\\DOS", "\\UTIL"});
    }
    // Queues the keys before the command runs. The "\r" ends the typed line; without it the
    // command is still waiting when the keys run out, and pc::stop_waiting is thrown.
    void type(const std::string& s) {
        for (char c : s) pc::keyboard::push(static_cast<std::uint8_t>(c));
    }
};

}  // namespace

// A null in made marks a refusal, which must return 0 and leave the old name in place. A bare word
// stays in the copy's directory, while a word with a backslash starts at the root: "OLD\Y" typed
// for \UTIL means \OLD\Y, and as there is no \OLD it fails, although \UTIL\OLD exists.
TEST(RenameFile, NewNamesAndMoves) {
    struct {
        const char* dir;
        const char* typed;
        const char* gone;
        const char* made;
    } cases[] = {
        {"\\", "NEW.TXT", "X.TXT", "NEW.TXT"},
        {"\\DOS", "NEW.TXT", "DOS/X.TXT", "DOS/NEW.TXT"},
        {"\\DOS", "\\UTIL\\NEW.TXT", "DOS/X.TXT", "UTIL/NEW.TXT"},
        {"\\DOS", "UTIL\\NEW.TXT", "DOS/X.TXT", "UTIL/NEW.TXT"},  // from the root, current
        {"\\UTIL", "\\UTIL\\OLD\\", "UTIL/X.TXT", nullptr},        // trailing "\": refused
        {"\\UTIL", "OLD\\Y", "UTIL/X.TXT", nullptr},                // taken from the root
        {"\\UTIL", "\\EMPTY\\Y", "UTIL/X.TXT", "EMPTY/Y"},
        {"\\UTIL", "C:\\EMPTY\\Y", "UTIL/X.TXT", "EMPTY/Y"},
    };
    for (const auto& c : cases) {
        // A rename changes the disk and so each case needs a new tree.
        tree t;
        const int got = rename_file(*t.x, c.dir, c.typed);
        if (c.made) {
            EXPECT_EQ(got, 1) << c.typed;
            EXPECT_FALSE(t.fx.exists(c.gone)) << c.typed;
            EXPECT_TRUE(t.fx.exists(c.made)) << c.typed;
        } else {
            EXPECT_EQ(got, 0) << c.typed;
            EXPECT_TRUE(t.fx.exists(c.gone)) << c.typed;
        }
    }
}

TEST(RenameFile, NothingIsOverwrittenOrLeavesTheDrive) {
    const char* refused[] = {"X.TXT",       "\\DOS\\X.TXT", "DOS\\X.TXT", "..\\..\\Y",
                             "..\\Y",       "\\..\\Y",      "C:..\\Y",    "D:\\Y",
                             "A:Y",         "\\NODIR\\Y",   "\\DOS",      "\\DOS\\X?.TXT"};
    for (const char* typed : refused) {
        tree t;
        // The place beside the drive's root on the host disk, where "..\Y" would land if it could
        // climb out.
        const std::string outside = std::filesystem::path(t.fx.root()).parent_path() / "Y";
        EXPECT_EQ(rename_file(*t.x, "\\UTIL", typed), 0) << typed;
        // Content equal to the path shows both that the copy was not moved and that nothing was
        // written over the other two.
        for (const char* p : {"X.TXT", "DOS/X.TXT", "UTIL/X.TXT"})
            EXPECT_EQ(t.fx.content(p), p) << typed;
        EXPECT_FALSE(std::filesystem::exists(outside)) << typed;
        // Stopping at the root and making \Y there would be wrong as well: such a path has to be
        // refused, not shortened.
        EXPECT_FALSE(t.fx.exists("Y")) << typed;
    }
}

TEST(RenameFile, PathsBeyondTheBufferAskNothing) {
    tree t;
    // Seven times the nine characters of "\ABCDEFGH" make exactly 63, so the resize cuts nothing
    // off.
    std::string dir63;
    while (dir63.size() < 63) dir63 += "\\ABCDEFGH";
    dir63.resize(63);
    // 1 + 76 = 77 characters, one more than the longest path that is handed on, which is tried at
    // the end with 1 + 75.
    const std::string typed77 = "\\" + std::string(76, 'A');
    const std::string typed79 = "\\DOS\\" + std::string(74, 'B');
    // While this break is set, the DOS rename call (interrupt 21h, function 56h) throws
    // pc::stop_break. A plain 0 from the four calls below therefore means that the path was turned
    // down before the system was asked.
    pc::set_break(0x21, 0x56, 1);
    EXPECT_EQ(rename_file(*t.x, "\\DOS", typed77.c_str()), 0);
    EXPECT_EQ(rename_file(*t.x, "\\DOS", typed79.c_str()), 0);
    EXPECT_EQ(rename_file(*t.x, dir63.c_str(), "ABCDEFGHI.TXT"), 0);  // 63 + 1 + 13
    EXPECT_EQ(rename_file(*t.x, "\\DOS", ""), 0);
    pc::clear_break();
    EXPECT_TRUE(t.fx.exists("DOS/X.TXT"));
    // The longest that fits is handed on: the system then answers for it.
    pc::set_break(0x21, 0x56, 1);
    EXPECT_THROW(rename_file(*t.x, "\\DOS", ("\\" + std::string(75, 'A')).c_str()),
                 pc::stop_break);
    pc::clear_break();
}

TEST(RenameCommand, TheWordTypedAtColumnFortyRenamesTheCopy) {
    tree t;
    actions_test::open_browser(t.b, t.x, 4);  // \DOS
    t.type("NEW.TXT\r");
    cmd_rename(t.b);
    EXPECT_FALSE(t.fx.exists("DOS/X.TXT"));
    EXPECT_EQ(t.fx.content("DOS/NEW.TXT"), "DOS/X.TXT");
    EXPECT_EQ(t.x->count, 2);
    // The renamed copy no longer belongs under X.TXT, so \DOS leaves the group and \UTIL moves up
    // from third place to second, and on the page from row 5 to row 4.
    EXPECT_STREQ(t.x->dirs[1], "\\UTIL");
    EXPECT_EQ(t.b.anchor, t.x);
    EXPECT_EQ(t.b.cur_row, 2);
    EXPECT_EQ(row(1), "");
    EXPECT_EQ(row(4), "        \\UTIL") << "the page drawn again";
    EXPECT_EQ(actions_test::cursor_row(), 2);
    EXPECT_EQ(actions_test::cursor_col(), 5);
}

TEST(RenameCommand, ThePromptAndTheEchoWhileTyping) {
    tree t;
    actions_test::open_browser(t.b, t.x, 4);
    t.type("NEW");
    // With no "\r" typed, the command is stopped in the middle of its input, which leaves the
    // prompt and the echo on the screen to be read.
    EXPECT_THROW(cmd_rename(t.b), pc::stop_waiting);
    EXPECT_EQ(row(1), " Enter new filename for file X.TXT in directory \\DOS");
    // Eight blanks, the four characters of "\DOS" and 28 more blanks make 40, so the echo starts
    // at column 40 and the cursor stands at 43 after three letters.
    EXPECT_EQ(row(4), "        \\DOS" + std::string(28, ' ') + "NEW");
    EXPECT_EQ(actions_test::cursor_row(), 4);
    EXPECT_EQ(actions_test::cursor_col(), 43);
}

TEST(RenameCommand, ARefusedNameLeavesGroupAndPageAndTheWordVisible) {
    tree t;
    actions_test::open_browser(t.b, t.x, 4);
    t.type("  \\NODIR\\Y\r");  // leading blanks are skipped
    cmd_rename(t.b);
    EXPECT_TRUE(t.fx.exists("DOS/X.TXT"));
    EXPECT_EQ(t.x->count, 3);
    EXPECT_EQ(t.b.cur_row, 4);
    EXPECT_EQ(row(1), "");
    // The two blanks are echoed at columns 40 and 41 though they are not part of the name, so the
    // word begins at offset 2.
    EXPECT_EQ(row_from(4, 40).find("\\NODIR\\Y"), 2u);
    EXPECT_EQ(actions_test::cursor_row(), 4);
    EXPECT_EQ(actions_test::cursor_col(), 8);
}

TEST(RenameCommand, TheNextWordOfTheLineServesTheNextRename) {
    tree t;
    actions_test::open_browser(t.b, t.x, 5);  // \UTIL
    t.type("A.TXT B.TXT\r");
    cmd_rename(t.b);
    ASSERT_EQ(t.x->count, 2);
    EXPECT_TRUE(t.fx.exists("UTIL/A.TXT"));
    // The first Rename took \UTIL out and put the cursor on row 2, so the row has to be set by
    // hand.
    t.b.cur_row = 3;  // the root's copy, without another key
    cmd_rename(t.b);
    EXPECT_TRUE(t.fx.exists("B.TXT"));
    EXPECT_FALSE(t.fx.exists("X.TXT"));
    EXPECT_EQ(t.x->count, 1);
    EXPECT_EQ(pc::keyboard::pending(), 0u);
}

TEST(RenameCommand, AWordTooLongRenamesNothingAndIsConsumed) {
    tree t;
    actions_test::open_browser(t.b, t.x, 4);
    t.type(std::string(80, 'L') + " OK.TXT\r");
    pc::set_break(0x21, 0x56, 1);
    // A request to the system would throw here, so the long word is dropped without one.
    EXPECT_NO_THROW(cmd_rename(t.b));
    pc::clear_break();
    EXPECT_EQ(t.x->count, 3);
    EXPECT_TRUE(t.fx.exists("DOS/X.TXT"));
    // The break had to be cleared first, because this Rename does reach the system.
    cmd_rename(t.b);  // takes the word after the long one
    EXPECT_TRUE(t.fx.exists("DOS/OK.TXT"));
}

// The word is echoed in columns 40 to 79 only: one whose end the user could not see
// asks nothing of the system, even when it would name a path the system takes.
TEST(RenameCommand, AWordWiderThanItsColumnsRenamesNothing) {
    // Forty characters from column 40 end exactly at column 79, and the 41st would fall outside.
    // Both long paths are well below the 76 characters the path check accepts, so only the column
    // limit can refuse the last one.
    const struct {
        std::string word;
        const char* made;  // where the copy goes, or null
    } cases[] = {
        {"ABCDEFGH.TXT", "DOS/ABCDEFGH.TXT"},
        {"\\UTIL\\OLD\\..\\OLD\\..\\OLD\\.\\.\\ABCDEFGH.TXT", "UTIL/OLD/ABCDEFGH.TXT"},  // 40
        {"\\UTIL\\OLD\\..\\OLD\\..\\OLD\\.\\.\\.\\ABCDEFG.TXT", nullptr},                // 41
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        tree t;
        actions_test::open_browser(t.b, t.x, 4);  // \DOS
        t.type(c.word + "\r");
        cmd_rename(t.b);
        EXPECT_EQ(t.fx.exists("DOS/X.TXT"), c.made == nullptr);
        if (c.made) {
            EXPECT_EQ(t.fx.content(c.made), "DOS/X.TXT");
        }
        EXPECT_EQ(t.x->count, c.made ? 2 : 3);
        EXPECT_EQ(row(1), "");
    }
}

TEST(RenameCommand, InputThatEndedRenamesNothing) {
    tree t;
    actions_test::open_browser(t.b, t.x, 4);
    t.type("FIRST.TXT\r");
    cmd_rename(t.b);
    ASSERT_TRUE(t.fx.exists("DOS/FIRST.TXT"));
    // \DOS has left the group, so \UTIL has moved up to row 4.
    t.b.cur_row = 4;  // \UTIL now
    // 0x1A is Ctrl-Z, the DOS mark for the end of input.
    pc::keyboard::push(0x1A);
    pc::keyboard::push('\r');
    pc::set_break(0x21, 0x56, 1);
    // Two things would throw here: a rename request, through the break, and a wait for a key when
    // none is left.
    EXPECT_NO_THROW(cmd_rename(t.b)) << "the earlier word is not used again";
    EXPECT_NO_THROW(cmd_rename(t.b)) << "and a later Rename returns at once";
    pc::clear_break();
    EXPECT_TRUE(t.fx.exists("UTIL/X.TXT"));
    EXPECT_EQ(t.x->count, 2);
    EXPECT_EQ(row(1), "");
}

TEST(RenameCommand, NothingOnANameLine) {
    tree t;
    actions_test::open_browser(t.b, t.x, 2);
    t.type("NEW.TXT\r");
    set_cursor(10, 10);
    cmd_rename(t.b);
    // The seven letters and the "\r" are all still queued: off a directory line the command
    // returns before it reads the keyboard.
    EXPECT_EQ(pc::keyboard::pending(), 8u);
    EXPECT_EQ(row(1), "");
    EXPECT_EQ(actions_test::cursor_row(), 10);
}
