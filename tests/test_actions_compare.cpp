// Compare on fixture drives: the lines of one pair, the reads it makes (breakpoints on
// the DOS calls show which calls never happen), that every opened file is closed, the
// command's pair order and its return to the page.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "actions/actions.h"
#include "pc/keyboard/keyboard.h"
#include "pc/machine.h"
#include "support/actions_fixture.h"

using namespace vardolin;
using actions_test::drive_fixture;
using support::row;

namespace {

// The lines printed from row 0 of a cleared screen.
std::vector<std::string> lines_from_top() {
    std::vector<std::string> out;
    for (int r = 0; r < 25; ++r) out.push_back(row(r));
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

std::vector<std::string> compare(const dup_group& g, int s, int t) {
    clear_screen();
    compare_files(g, g.dirs[s], g.dirs[t]);
    return lines_from_top();
}

// Two copies X.DAT in \A and \B.
struct pair_fixture {
    drive_fixture fx;
    dup_group* g;
    pair_fixture(const std::string& a, const std::string& b) {
        fx.dir("A");
        fx.dir("B");
        fx.file("A/X.DAT", a);
        fx.file("B/X.DAT", b);
        g = fx.group("X.DAT", {"\\A", "\\B"});
    }
};

const std::string head = "Comparing files \\A\\X.DAT and \\B\\X.DAT";

std::string bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

std::string changed(std::string s, std::size_t at) {
    s[at] = static_cast<char>(s[at] ^ 0x40);
    return s;
}

}  // namespace

TEST(CompareFiles, OutcomesOfEqualSizedCopies) {
    struct {
        std::string a, b;
        std::vector<std::string> lines;
        unsigned reads;  // read calls made, both files together
    } cases[] = {
        {"", "", {head, "Comparing 0 bytes", "Files are identical"}, 2},
        {bytes(128), bytes(128), {head, "Comparing 128 bytes", "Files are identical"}, 4},
        {bytes(1000), changed(bytes(1000), 0),
         {head, "Comparing 1000 bytes", "Files not equal at byte 1"}, 2},
        {bytes(1000), changed(bytes(1000), 128),
         {head, "Comparing 1000 bytes", "Files not equal at byte 129"}, 4},
        {bytes(300), changed(bytes(300), 299),
         {head, "Comparing 300 bytes", "Files not equal at byte 300"}, 6},
        {bytes(300), bytes(300), {head, "Comparing 300 bytes", "Files are identical"}, 6},
        {bytes(65536), changed(bytes(65536), 65535),
         {head, "Comparing 65536 bytes", "Files not equal at byte 65536"}, 1024},
    };
    for (const auto& c : cases) {
        pair_fixture p(c.a, c.b);
        // A breakpoint on the read after the last expected one proves no further block
        // is read once the outcome is known.
        pc::set_break(0x21, 0x3F, c.reads + 1);
        std::vector<std::string> got;
        EXPECT_NO_THROW(got = compare(*p.g, 0, 1)) << c.lines.back();
        pc::clear_break();
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(actions_test::next_handle(p.fx, "\\A\\X.DAT"), 5) << "every file closed";
    }
}

TEST(CompareFiles, SizesThatDifferOpenNothing) {
    pair_fixture p(bytes(70000), bytes(70001));
    pc::set_break(0x21, 0x3D, 1);
    std::vector<std::string> got;
    EXPECT_NO_THROW(got = compare(*p.g, 0, 1));
    pc::clear_break();
    EXPECT_EQ(got, (std::vector<std::string>{head, "Size of files not equal"}));
}

TEST(CompareFiles, ACopyThatCannotBeOpened) {
    // A hidden directory bears the name like a file; it has size 0 and DOS will not
    // open it for reading.
    for (int which = 0; which < 2; ++which) {
        drive_fixture fx;
        fx.dir("A");
        fx.dir("B");
        fx.file(which == 0 ? "B/X.DAT" : "A/X.DAT", "");
        fx.dir(which == 0 ? "A/X.DAT" : "B/X.DAT");
        fx.dosattrib(which == 0 ? "A/X.DAT" : "B/X.DAT", "0x12");
        dup_group* g = fx.group("X.DAT", {"\\A", "\\B"});
        const std::string failed = which == 0 ? "\\A\\X.DAT" : "\\B\\X.DAT";
        EXPECT_EQ(compare(*g, 0, 1),
                  (std::vector<std::string>{head, "Comparing 0 bytes", "error from xopen is 5",
                                            "Can't open " + failed}));
        EXPECT_EQ(actions_test::next_handle(fx, "\\" + std::string(which == 0 ? "B" : "A") +
                                                    "\\X.DAT"),
                  5)
            << "the first copy, opened before the second failed, is closed";
    }
}

TEST(CompareFiles, ACopyTheFindDoesNotReach) {
    pair_fixture p("same", "same");
    dup_group* g = p.fx.group("X.DAT", {"\\A", "\\GONE", "\\B"});
    pc::set_break(0x21, 0x3D, 1);
    EXPECT_EQ(compare(*g, 0, 1),
              (std::vector<std::string>{"Comparing files \\A\\X.DAT and \\GONE\\X.DAT",
                                        "Can't find \\GONE\\X.DAT"}));
    EXPECT_EQ(compare(*g, 1, 2),
              (std::vector<std::string>{"Comparing files \\GONE\\X.DAT and \\B\\X.DAT",
                                        "Can't find \\GONE\\X.DAT"}));
    pc::clear_break();
}

// The content loop from two open files, as a file that changed between the find and
// the reads gives it: different counts in one pass are a difference at the first byte
// that one of them lacks, whichever file is the shorter.
TEST(CompareContents, CountsThatDisagreeAreADifference) {
    struct {
        std::size_t a, b;
        const char* line;
    } cases[] = {
        {300, 200, "Files not equal at byte 201"},
        {200, 300, "Files not equal at byte 201"},
        {256, 300, "Files not equal at byte 257"},
        {300, 256, "Files not equal at byte 257"},
        {128, 0, "Files not equal at byte 1"},
        {0, 5, "Files not equal at byte 1"},
        {300, 300, "Files are identical"},
    };
    for (const auto& c : cases) {
        pair_fixture p(bytes(c.a), bytes(c.b));
        int h1 = xopen("\\A\\X.DAT", "r");
        int h2 = xopen("\\B\\X.DAT", "r");
        ASSERT_NE(h1, 0);
        ASSERT_NE(h2, 0);
        clear_screen();
        compare_contents(h1, h2, "\\A\\X.DAT", "\\B\\X.DAT");
        EXPECT_EQ(lines_from_top(), std::vector<std::string>{c.line}) << c.a << " " << c.b;
        xclose(h2);
        xclose(h1);
    }
}

TEST(CompareContents, AFailedReadIsReportedNeverIdentical) {
    pair_fixture p(bytes(300), bytes(300));
    const int closed = 19;  // a handle that is not open: DOS fails the read
    for (int which = 0; which < 2; ++which) {
        int h = xopen("\\A\\X.DAT", "r");
        ASSERT_NE(h, 0);
        clear_screen();
        if (which == 0)
            compare_contents(closed, h, "\\A\\X.DAT", "\\B\\X.DAT");
        else
            compare_contents(h, closed, "\\A\\X.DAT", "\\B\\X.DAT");
        EXPECT_EQ(lines_from_top(), std::vector<std::string>{
                                        which == 0 ? "Error reading \\A\\X.DAT"
                                                   : "Error reading \\B\\X.DAT"});
        xclose(h);
    }
}

TEST(CompareCommand, EveryPairInOrderThenThePageFromTheGroup) {
    drive_fixture fx;
    fx.dir("A");
    fx.dir("B");
    fx.file("X.DAT", "one");
    fx.file("A/X.DAT", "one");
    fx.file("B/X.DAT", "two!");
    fx.file("W.DAT", "");
    fx.file("A/W.DAT", "");
    dup_group* w = fx.group("W.DAT", {"\\", "\\A"});
    dup_group* x = fx.group("X.DAT", {"\\", "\\A", "\\B"});
    drive_fixture::link({w, x});
    browser b;
    actions_test::open_browser(b, w, 5);  // X.DAT's name line
    pc::keyboard::push('z');

    cmd_compare(b);
    // The reports scrolled away with the page; what the key revealed is checked below
    // through a second run that stops at the key.
    EXPECT_EQ(b.anchor, x);
    EXPECT_EQ(b.cur_row, 2);
    EXPECT_EQ(row(0), std::string(30, ' ') + "Duplicate Files");
    EXPECT_EQ(row(2), "     X.DAT");
    EXPECT_EQ(row(3), "        \\");
    EXPECT_EQ(row(5), "        \\B");
    EXPECT_EQ(actions_test::cursor_row(), 2);
    EXPECT_EQ(actions_test::cursor_col(), 5);
    EXPECT_EQ(pc::keyboard::pending(), 0u);

    // The same command stopped at its key: the reports of the pairs (0,1), (0,2), (1,2).
    actions_test::open_browser(b, w, 5);
    EXPECT_THROW(cmd_compare(b), pc::stop_waiting);
    std::vector<std::string> expect = {
        "Comparing files \\X.DAT and \\A\\X.DAT", "Comparing 3 bytes", "Files are identical",
        "Comparing files \\X.DAT and \\B\\X.DAT", "Size of files not equal",
        "Comparing files \\A\\X.DAT and \\B\\X.DAT", "Size of files not equal"};
    for (std::size_t r = 0; r < expect.size(); ++r) EXPECT_EQ(row(static_cast<int>(r)), expect[r]);
    EXPECT_EQ(row(7), "");
    EXPECT_EQ(row(23), " Press any key to continue");
}

TEST(CompareCommand, ReportsThatFillTheScreenScrollUnderThePrompt) {
    drive_fixture fx;
    fx.file("X.DAT", "");
    for (int k = 1; k <= 5; ++k) {
        fx.dir("D" + std::to_string(k));
        fx.file("D" + std::to_string(k) + "/X.DAT", "");
    }
    dup_group* x = fx.group("X.DAT", {"\\", "\\D1", "\\D2", "\\D3", "\\D4", "\\D5"});
    browser b;
    actions_test::open_browser(b, x, 2);
    EXPECT_THROW(cmd_compare(b), pc::stop_waiting);
    // 15 pairs of 3 lines: the last report ends on row 23, and the prompt is written
    // over it from column 1.
    EXPECT_EQ(row(21), "Comparing files \\D4\\X.DAT and \\D5\\X.DAT");
    EXPECT_EQ(row(22), "Comparing 0 bytes");
    EXPECT_EQ(row(23), "FPress any key to continue");
    EXPECT_EQ(actions_test::cursor_row(), 24);
}

TEST(CompareCommand, NothingToCompareAndWrongLine) {
    drive_fixture fx;
    fx.file("X.DAT", "");
    dup_group* x = fx.group("X.DAT", {"\\", "\\A"});
    browser b;
    actions_test::open_browser(b, x, 3);  // a directory line: nothing at all
    set_cursor(10, 10);
    cmd_compare(b);
    EXPECT_EQ(row(0), std::string(30, ' ') + "Duplicate Files");
    EXPECT_EQ(actions_test::cursor_row(), 10);

    x->count = 1;
    actions_test::open_browser(b, x, 2);
    EXPECT_THROW(cmd_compare(b), pc::stop_waiting);
    for (int r = 0; r < 23; ++r) EXPECT_EQ(row(r), "") << r;
    EXPECT_EQ(row(23), " Press any key to continue");
}
