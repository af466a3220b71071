// The run sequence in the process: the argument test, the title screen while the scan
// runs, the way back to the start directory, and the runs that memory cuts short.
#include <gtest/gtest.h>

#include <string>

#include "main/main.h"
#include "pc/crt/heap.h"
#include "pc/dos/dos.h"
#include "pc/keyboard/keyboard.h"
#include "pc/machine.h"
#include "pc/video/screen.h"
#include "scan/scan.h"
#include "tests/support/scan_support.h"

using support::row;

namespace {

const std::string title_row2 = std::string(20, ' ') + "Vardolin Version 1.00";
const std::string title_row10 = std::string(20, ' ') + "Reading Directories";
const std::string title_row23 =
    std::string(5, ' ') + "Copyright (C) 2026 The Vardolin authors. MIT License.";
const std::string press_any_key = " Press any key to continue";

// Eight components of 7 characters: the longest directory DOS reports.
const std::string longest_host = "DIR1000/DIR1001/DIR1002/DIR1003/DIR1004/DIR1005/DIR1006/DIR1007";

std::string dos_path(std::string host) {
    for (auto& ch : host) if (ch == '/') ch = '\\';
    return "\\" + host;
}

struct Main : ::testing::Test {
    support::temp_tree tree;
    void SetUp() override {
        tree.file("CONFIG.SYS", "files=30");
        tree.file("DOS/CONFIG.SYS", "files=30");
        tree.file("DOS/UTIL/LIST.COM", "list");
        tree.dir(longest_host);
    }
    std::pair<int, int> cursor() { return {pc::video::cursor_row(), pc::video::cursor_col()}; }
};

TEST_F(Main, AnArgumentChangesNothing) {
    support::boot(tree, "\\DOS");
    scan_test::fill_screen();
    pc::video::set_cursor(5, 7);
    EXPECT_EQ(vardolin::main(2), 0);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            ASSERT_EQ(pc::video::at(r, c).ch, 'A' + r);
            ASSERT_EQ(pc::video::at(r, c).attr, 0x70);
        }
    EXPECT_EQ(cursor(), std::make_pair(5, 7));
    EXPECT_EQ(pc::dos::current_dir(), "\\DOS");
    EXPECT_EQ(pc::heap::handed_out(), 0u);
}

TEST_F(Main, EndsInTheStartDirectoryOnABlankScreen) {
    for (const std::string& start : {std::string("\\"), std::string("\\DOS\\UTIL"),
                                     dos_path(longest_host)}) {
        support::boot(tree, start);
        pc::keyboard::push('Q');  // for the browser
        EXPECT_EQ(vardolin::main(1), 0) << start;
        EXPECT_EQ(pc::dos::current_dir(), start);
        EXPECT_TRUE(scan_test::screen_blank()) << start;
        EXPECT_EQ(cursor(), std::make_pair(0, 0)) << start;
        // Every file was catalogued, also those in and below the start directory.
        EXPECT_EQ(scan_test::catalogue().size(), 3u) << start;
    }
}

// The first change of directory is the run sequence's own to the root; the second is
// the scan's into its first subdirectory.
TEST_F(Main, TitleScreenAndRootProgressLineBeforeTheFirstSubdirectory) {
    support::boot(tree, "\\DOS");
    pc::set_break(0x21, 0x3B, 2);
    EXPECT_THROW(vardolin::main(1), pc::stop_break);
    pc::clear_break();
    EXPECT_EQ(row(2), title_row2);
    EXPECT_EQ(row(10), title_row10);
    EXPECT_EQ(row(12), std::string(20, ' ') + "directory: \\");
    EXPECT_EQ(row(23), title_row23);
    EXPECT_EQ(cursor(), std::make_pair(24, 1));
    EXPECT_EQ(pc::dos::current_dir(), "\\");
    for (int r : {0, 1, 3, 9, 11, 13, 22, 24}) EXPECT_EQ(row(r), "") << r;
}

TEST_F(Main, ProgressLineNamesTheDirectoryEnteredLast) {
    support::boot(tree);
    pc::set_break(0x21, 0x3B, 4);  // root, DIR1000, DIR1001: before the fourth
    EXPECT_THROW(vardolin::main(1), pc::stop_break);
    pc::clear_break();
    EXPECT_EQ(row(12), std::string(20, ' ') + "directory: DIR1001");
    EXPECT_EQ(row(2), title_row2);
    EXPECT_EQ(cursor(), std::make_pair(24, 1));
    EXPECT_EQ(pc::dos::current_dir(), "\\DIR1000\\DIR1001");
}

// Without the sentinel or the root path nothing can be catalogued: the user is told,
// and after a key the run ends as usual.
TEST_F(Main, NoMemoryForTheCatalogue) {
    for (std::size_t ceiling : {std::size_t{0}, sizeof(vardolin::file_node)}) {
        support::boot(tree, "\\DOS");
        pc::heap::set_ceiling(ceiling);
        EXPECT_THROW(vardolin::main(1), pc::stop_waiting) << ceiling;
        EXPECT_EQ(row(2), title_row2);
        EXPECT_EQ(row(21), " Not enough memory to catalogue the drive");
        EXPECT_EQ(row(23), press_any_key);
        EXPECT_EQ(pc::dos::current_dir(), "\\DOS");

        support::boot(tree, "\\DOS");
        pc::heap::set_ceiling(ceiling);
        pc::keyboard::push(' ');
        EXPECT_EQ(vardolin::main(1), 0);
        EXPECT_EQ(pc::keyboard::pending(), 0u);
        EXPECT_EQ(pc::dos::current_dir(), "\\DOS");
        EXPECT_TRUE(scan_test::screen_blank());
        EXPECT_EQ(cursor(), std::make_pair(0, 0));
    }
}

// A node that cannot be had ends the walk; the notice stands on the title screen
// before the browser changes it, and the run then goes on.
TEST_F(Main, NoMemoryForEveryFile) {
    const std::size_t ceiling = 2 * sizeof(vardolin::file_node) + vardolin::path_size;
    support::boot(tree, "\\DOS\\UTIL");
    pc::heap::set_ceiling(ceiling);
    EXPECT_THROW(vardolin::main(1), pc::stop_waiting);
    EXPECT_EQ(row(2), title_row2);
    EXPECT_EQ(row(10), title_row10);
    EXPECT_EQ(row(21), " Not enough memory: not every file was catalogued");
    EXPECT_EQ(row(23), press_any_key);
    EXPECT_EQ(pc::dos::current_dir(), "\\");
    EXPECT_EQ(scan_test::catalogue().size(), 1u);  // the root's CONFIG.SYS

    support::boot(tree, "\\DOS\\UTIL");
    pc::heap::set_ceiling(ceiling);
    pc::keyboard::push(' ');
    pc::keyboard::push('Q');
    EXPECT_EQ(vardolin::main(1), 0);
    EXPECT_EQ(pc::dos::current_dir(), "\\DOS\\UTIL");
    EXPECT_TRUE(scan_test::screen_blank());
}

}  // namespace
