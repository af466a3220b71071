// Delete on fixture drives, with the disk checked afterwards: the confirmation, the
// read-only question, which bits are cleared, and the group and page after it.
#include <gtest/gtest.h>
#include <string>
#include "actions/actions.h"
#include "pc/keyboard/keyboard.h"
#include "pc/machine.h"
#include "support/actions_fixture.h"

using namespace vardolin;
using actions_test::drive_fixture;
using support::row;

namespace {

// X.TXT in the root, \A and \B; Y.TXT in the root and \A.
struct tree {
    drive_fixture fx;
    dup_group* x;
    dup_group* y;
    browser b;
    tree() {
        fx.dir("A");
        fx.dir("B");
        // Each file holds its own relative path as content, so a later content check tells which
        // copy survived a delete, not just that some X.TXT did.
        for (const char* p : {"X.TXT", "A/X.TXT", "B/X.TXT", "Y.TXT", "A/Y.TXT"}) fx.file(p, p);
        x = fx.group("X.TXT", {"\\", "\\A", "\\B"});
        y = fx.group("Y.TXT", {"\\", "\\A"});
        // The link order sets the page: X.TXT's name on row 2 with its directories on rows 3 to 5,
        // then Y.TXT's name on row 6. The row numbers used in the tests below depend on it.
        drive_fixture::link({x, y});
    }
};

const std::string confirm_a = " Confirm delete of file X.TXT in directory \\A";
const std::string read_only_question = " This file is marked Read Only.  Delete OK? (Y/N)";

}  // namespace

TEST(DeleteCommand, APlainCopyGoesAndThePageStartsFromItsGroup) {
    for (std::uint8_t key : {'Y', 'y'}) {
        tree t;
        actions_test::open_browser(t.b, t.x, 4);  // \A of X.TXT
        // Pointing the anchor at the other group first means the later check on anchor can pass
        // only if the delete itself sets it to X.TXT's group.
        t.b.anchor = t.y;                          // as after Attribute elsewhere
        pc::keyboard::push(static_cast<std::uint8_t>(key));
        cmd_delete(t.b);
        EXPECT_FALSE(t.fx.exists("A/X.TXT"));
        EXPECT_TRUE(t.fx.exists("X.TXT"));
        EXPECT_TRUE(t.fx.exists("B/X.TXT"));
        EXPECT_EQ(t.x->count, 2);
        EXPECT_STREQ(t.x->dirs[0], "\\");
        EXPECT_STREQ(t.x->dirs[1], "\\B");
        EXPECT_EQ(t.b.anchor, t.x);
        EXPECT_EQ(t.b.cur_row, 2);
        EXPECT_EQ(row(1), "");
        EXPECT_EQ(row(2), "     X.TXT");
        // With \A gone the rows below move up by one: \B from row 5 to 4, and Y.TXT's name from 6
        // to 5.
        EXPECT_EQ(row(4), "        \\B");
        EXPECT_EQ(row(5), "     Y.TXT");
        EXPECT_EQ(actions_test::cursor_row(), 2);
        EXPECT_EQ(actions_test::cursor_col(), 5);
    }
}

TEST(DeleteCommand, TheQuestionStandsOnRowOneWhileItWaits) {
    tree t;
    actions_test::open_browser(t.b, t.x, 4);
    // No key is queued, so the command stops at its wait by throwing, and the screen can be read
    // just as the user would see it at the question.
    EXPECT_THROW(cmd_delete(t.b), pc::stop_waiting);
    EXPECT_EQ(row(1), confirm_a);
    EXPECT_EQ(actions_test::cursor_row(), 2);
    EXPECT_EQ(actions_test::cursor_col(), 0);
}

TEST(DeleteCommand, AnyOtherKeyDeletesNothing) {
    // An extended key has no character; its byte is a scan code and must be queued through
    // push_extended.
    struct key {
        std::uint8_t byte;
        bool extended;
    };
    for (key k : {key{'N', false}, key{'n', false}, key{0x1B, false}, key{0x0D, false},
                  key{pc::keyboard::scan::up, true}, key{pc::keyboard::scan::down, true},
                  key{pc::keyboard::scan::f1, true}}) {
        tree t;
        actions_test::open_browser(t.b, t.x, 4);
        k.extended ? pc::keyboard::push_extended(k.byte) : pc::keyboard::push(k.byte);
        cmd_delete(t.b);
        EXPECT_TRUE(t.fx.exists("A/X.TXT")) << int(k.byte);
        EXPECT_EQ(t.x->count, 3);
        EXPECT_EQ(t.b.anchor, t.x);
        // A refusal keeps the cursor on the directory line, row 4 and column 8, whereas a
        // completed delete moves it to the group's name line, row 2 and column 5.
        EXPECT_EQ(t.b.cur_row, 4);
        EXPECT_EQ(row(1), "");
        EXPECT_EQ(row(4), "        \\A");
        EXPECT_EQ(actions_test::cursor_row(), 4);
        EXPECT_EQ(actions_test::cursor_col(), 8);
        EXPECT_EQ(pc::keyboard::pending(), 0u);
    }
}

TEST(DeleteCommand, TwoOfThreeCopiesInTurnThenThePairToNothing) {
    tree t;
    actions_test::open_browser(t.b, t.x, 4);  // second of three: \A
    pc::keyboard::push('Y');
    cmd_delete(t.b);
    ASSERT_EQ(t.x->count, 2);
    EXPECT_STREQ(t.x->dirs[0], "\\");
    EXPECT_STREQ(t.x->dirs[1], "\\B");
    // The delete left the cursor on the name line, so the row is set by hand to the group's first
    // directory before the next one.
    t.b.cur_row = 3;  // \ now
    pc::keyboard::push('Y');
    cmd_delete(t.b);
    ASSERT_EQ(t.x->count, 1);
    EXPECT_STREQ(t.x->dirs[0], "\\B");
    EXPECT_FALSE(t.fx.exists("X.TXT"));
    EXPECT_FALSE(t.fx.exists("A/X.TXT"));
    EXPECT_EQ(t.fx.content("B/X.TXT"), "B/X.TXT");
    t.b.cur_row = 3;
    pc::keyboard::push('Y');
    cmd_delete(t.b);
    // An emptied group stays linked with a count of 0, so its name line is still drawn and Y.TXT
    // follows straight after it.
    EXPECT_EQ(t.x->count, 0);
    EXPECT_FALSE(t.fx.exists("B/X.TXT"));
    EXPECT_EQ(row(2), "     X.TXT");
    EXPECT_EQ(row(3), "     Y.TXT") << "the name line alone";

    // Row 2 is a name line; Delete there does nothing.
    t.b.cur_row = 2;
    // This key is a probe: still pending after the command, it shows that no question was asked on
    // a name line.
    pc::keyboard::push('Y');
    cmd_delete(t.b);
    EXPECT_EQ(pc::keyboard::pending(), 1u);
}

TEST(DeleteFile, ReadOnlyCopyAskedAndRefusedKeepsItsBit) {
    for (int key : {int('N'), 0x1B, int('Q')}) {
        tree t;
        t.fx.read_only("A/X.TXT");
        actions_test::open_browser(t.b, t.x, 4);
        pc::keyboard::push('Y');
        // The first key accepts the confirmation; this one answers the read-only question that
        // follows it.
        pc::keyboard::push(static_cast<std::uint8_t>(key));
        cmd_delete(t.b);
        EXPECT_TRUE(t.fx.exists("A/X.TXT"));
        EXPECT_EQ(t.fx.mode("A/X.TXT") & 0222, 0u) << "still read-only";
        EXPECT_EQ(t.x->count, 3);
        EXPECT_EQ(t.b.cur_row, 4);
        EXPECT_EQ(row(1), "");
    }
    {
        tree t;
        t.fx.read_only("A/X.TXT");
        // Calling delete_file directly skips the confirmation, which belongs to cmd_delete, so one
        // key is enough here.
        pc::keyboard::push_extended(pc::keyboard::scan::down);
        EXPECT_EQ(delete_file(*t.x, "\\A"), 0);
        EXPECT_EQ(t.fx.mode("A/X.TXT") & 0222, 0u);
    }
}

TEST(DeleteFile, ReadOnlyQuestionReplacesTheConfirmation) {
    tree t;
    t.fx.read_only("A/X.TXT");
    actions_test::open_browser(t.b, t.x, 4);
    // A single Y gets past the confirmation and leaves the second question without a key, so the
    // wait throws while that question is on row 1.
    pc::keyboard::push('Y');
    EXPECT_THROW(cmd_delete(t.b), pc::stop_waiting);
    EXPECT_EQ(row(1), read_only_question);
    EXPECT_EQ(actions_test::cursor_row(), 2);
    EXPECT_EQ(actions_test::cursor_col(), 0);
}

TEST(DeleteFile, ReadOnlyHiddenCopyLosesOnlyItsReadOnlyBitFirst) {
    tree t;
    t.fx.dosattrib("A/X.TXT", "0x23");  // read-only, hidden, archive
    // Stop just before the delete to see what the attribute change left.
    pc::keyboard::push('y');
    // Function 41h of INT 21h is the DOS delete. Breaking on its first call stops after the
    // attribute change and before the file goes, so 0x23 less the read-only bit 0x01 can be seen
    // as 0x22.
    pc::set_break(0x21, 0x41, 1);
    EXPECT_THROW(delete_file(*t.x, "\\A"), pc::stop_break);
    pc::clear_break();
    EXPECT_EQ(t.fx.dosattrib_of("A/X.TXT"), "0x22");
    EXPECT_NE(t.fx.mode("A/X.TXT") & 0200, 0u);

    pc::machine_reset();
    // The keyboard queue is empty here, so a repeated read-only question would throw instead of
    // returning 1.
    EXPECT_EQ(delete_file(*t.x, "\\A"), 1) << "no question now: no longer read-only";
    EXPECT_FALSE(t.fx.exists("A/X.TXT"));
}

TEST(DeleteFile, AClearedBitStaysWhenTheDeleteFails) {
    tree t;
    t.fx.read_only("A/X.TXT");
    // An immutable directory refuses to lose an entry, yet the mode of a file inside it can still
    // change. That lets the read-only bit be cleared and the delete after it fail.
    if (!t.fx.immutable("A", true)) GTEST_SKIP() << "no immutable directories here";
    pc::keyboard::push('Y');
    EXPECT_EQ(delete_file(*t.x, "\\A"), 0);
    t.fx.immutable("A", false);
    EXPECT_TRUE(t.fx.exists("A/X.TXT"));
    EXPECT_NE(t.fx.mode("A/X.TXT") & 0200, 0u) << "no longer read-only";
}

TEST(DeleteFile, ACopyTheFindDoesNotReachAsksNothing) {
    tree t;
    pc::keyboard::push('N');
    EXPECT_EQ(delete_file(*t.x, "\\GONE"), 0);
    // \B exists on the drive but holds no Y.TXT, while \GONE does not exist at all; both end with
    // 0 before any question.
    EXPECT_EQ(delete_file(*t.y, "\\B"), 0);
    EXPECT_EQ(pc::keyboard::pending(), 1u) << "no key was read";
    EXPECT_EQ(row(1), "");
}

TEST(DeleteFile, ADirectoryBearingTheNameIsRefused) {
    tree t;
    t.fx.dir("B/Y.TXT");
    // 0x12 is the directory bit 0x10 with the hidden bit 0x02. No key is queued, so a question
    // about this entry would throw.
    t.fx.dosattrib("B/Y.TXT", "0x12");
    EXPECT_EQ(delete_file(*t.y, "\\B"), 0);
    EXPECT_TRUE(t.fx.exists("B/Y.TXT"));
}
