// Test helpers for the browser's moving commands: each called by its key code, as the
// command loop would call it on a page with a group, and a browser on a list of groups
// of given sizes that has been moved by a string of such keys.
#pragma once
#include <gtest/gtest.h>
#include <vector>
#include "browse/browse.h"
#include "pc/machine.h"
#include "browse_support.h"

namespace browse_test {

inline void press(vardolin::browser& b, char key) {
    switch (key) {
        case '-': vardolin::cmd_up(b); break;
        case '+': vardolin::cmd_down(b); break;
        case 'U': vardolin::cmd_page_up(b); break;
        case 'P': vardolin::cmd_page_down(b); break;
        case 'V': vardolin::cmd_view(b); break;
        default: FAIL() << "no command " << key;
    }
}

// Groups of the sizes given (add_sized), the page drawn from group `anchor` at slice
// `from` with the cursor on `row`, then the keys pressed, all on a machine at power-on.
struct moved {
    group_list list;
    vardolin::browser b{};
    moved(const std::vector<int>& counts, int anchor, int from, int row, const char* keys) {
        pc::machine_reset();
        for (int n : counts) list.add_sized(n);
        b.first_group = list.groups[0];
        vardolin::set_anchor(b, list.groups[static_cast<std::size_t>(anchor)], from);
        vardolin::redraw(b);
        b.cur_row = static_cast<std::int16_t>(row);
        for (const char* k = keys; *k; ++k) press(b, *k);
    }
    int anchor() const { return list.index_of(b.anchor); }
};

}  // namespace browse_test
