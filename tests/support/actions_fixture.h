// Test support for the file actions: a fixture tree (tests/support/temp_tree.h) that is
// the drive from the start, with the stand-in at power-on and the program's register
// block cleared, groups built by hand, and the browser opened on them.
//
// Times are set in UTC (TZ is set to UTC for the whole test process), so a DOS time in
// a test is the host time that the fixture writes. The screen's rows are read through
// tests/support/screen.h.
#pragma once
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>
#include "actions/actions.h"
#include "tests/support/screen.h"
#include "tests/support/temp_tree.h"

namespace actions_test {

class drive_fixture : public support::booted_tree {
public:
    drive_fixture();

    // A group as the browser holds it: the name and directory path strings of 64 bytes.
    vardolin::dup_group* group(const char* name, std::initializer_list<const char*> dirs);
    // Links groups in this order through prev and next.
    static void link(std::initializer_list<vardolin::dup_group*> groups);

private:
    std::deque<std::vector<char>> storage_;
};

int cursor_row();
int cursor_col();

// A browser over the given groups with the first page drawn and the cursor on row.
void open_browser(vardolin::browser& b, vardolin::dup_group* first, std::int16_t row = 2);

// The DOS handle that the next open would get: 5 when every file opened so far is closed.
int next_handle(drive_fixture& fx, const std::string& dos_path);

}  // namespace actions_test
