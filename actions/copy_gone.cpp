// The two endings Delete and Rename share: a copy that left its directory leaves its
// group and the page is drawn again from it; row 1 is blanked after every prompt.
#include "actions/actions.h"

namespace vardolin {

void drop_copy(browser& b, dup_group& g, int line) {
    remove_dir(g, line);
    anchor_at_line(b, g, line);
    redraw(b);
    b.cur_row = page_top;
}

void end_prompt(browser& b) {
    set_cursor(1, 0);
    clear_eol();
    command_line(b);
}

}  // namespace vardolin
