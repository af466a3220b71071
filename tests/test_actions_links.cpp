// Delete on a copy that is a hard link of a file outside the drive: the read-only
// question answered Y cannot clear the mark (that would change the outside file too),
// so the copy is kept; a copy that is not read-only goes, and only its own name does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "actions/actions.h"
#include "pc/keyboard/keyboard.h"
#include "support/actions_fixture.h"
#include "tests/support/drive_fixture.h"

using namespace vardolin;
using support::row;

namespace {

struct case_t {
    const char* what;
    mode_t mode;          // of the outside file
    const char* stored;   // its user.DOSATTRIB, or null
    bool deleted;
};

}  // namespace

TEST(DeleteSharedCopy, TheOutsideFileKeepsModeAttributesAndContent) {
    const case_t cases[] = {
        {"read-only by its mode", 0444, nullptr, false},
        {"read-only by its stored attributes", 0644, "0x21", false},
        {"read-only, hidden", 0444, "0x23", false},
        {"not read-only", 0644, nullptr, true},
        {"hidden, not read-only", 0644, "0x22", true},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        support::temp_tree outside;
        const bool xattrs = ::drive_fixture::user_xattrs(outside.root());
        if (c.stored && !xattrs) continue;  // nothing to store it in here
        outside.file("x.txt", "outside", c.mode);
        if (c.stored) {
            ASSERT_TRUE(outside.dosattrib("x.txt", c.stored));
        }
        const std::string stored_before = outside.dosattrib_of("x.txt");

        actions_test::drive_fixture fx;
        fx.dir("A");
        fx.file("X.TXT", "other copy");
        ASSERT_EQ(::link(outside.at("x.txt").c_str(), fx.at("A/X.TXT").c_str()), 0);
        dup_group* x = fx.group("X.TXT", {"\\", "\\A"});
        browser b;
        actions_test::open_browser(b, x, 4);  // \A
        pc::keyboard::push('Y');
        pc::keyboard::push('Y');  // to the read-only question, where it is asked
        cmd_delete(b);

        EXPECT_EQ(outside.content("x.txt"), "outside");
        EXPECT_EQ(outside.mode("x.txt"), c.mode);
        EXPECT_EQ(outside.dosattrib_of("x.txt"), stored_before);
        EXPECT_EQ(fx.exists("A/X.TXT"), !c.deleted);
        EXPECT_EQ(x->count, c.deleted ? 1 : 2);
        EXPECT_EQ(fx.content("X.TXT"), "other copy");
        EXPECT_EQ(row(1), "");
        if (!c.deleted) {
            EXPECT_EQ(fx.mode("A/X.TXT"), c.mode);
            EXPECT_EQ(b.cur_row, 4);
        }
    }
}
