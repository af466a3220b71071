// The Attribute command: an information line beside every directory line of the
// selected group, from column 40. The page is not redrawn, but the group becomes the
// page anchor, so the commands that work from the anchor count from it afterwards.
#include "actions/actions.h"

namespace vardolin {

void cmd_attribute(browser& b) {
    if (!on_name_line(b)) return;
    dup_group* g = current_slot(b)->group;
    b.anchor = g;
    for (int s = 0; s < g->count; ++s) {
        set_cursor(static_cast<std::int16_t>(b.cur_row + s + 1), 40);
        show_info(*g, g->dirs[s]);
    }
    command_line(b);
}

}  // namespace vardolin
