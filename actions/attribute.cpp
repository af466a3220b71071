// The Attribute command: an information line beside every directory line of the
// selected group, from column 40. The page is not redrawn, but the group becomes the
// page anchor, so the commands that work from the anchor count from it afterwards.
#include "actions/actions.h"

namespace vardolin {

void cmd_attribute(browser& b) {
    if (!on_name_line(b)) return;
    dup_group* g = current_slot(b)->group;
    b.anchor = g;
    // The copies drawn below the name line: all of a group, or a big group's slice.
    for (std::int16_t row = b.cur_row + 1; row <= b.last_row; ++row) {
        const row_slot& s = b.row_table[row];
        if (s.group != g || s.line < 1 || s.line > g->count) break;
        set_cursor(row, 40);
        show_info(*g, g->dirs[s.line - 1]);
    }
    command_line(b);
}

}  // namespace vardolin
