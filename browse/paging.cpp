// Page Up and Page Down: the anchor back or on by a page's worth of rows, cursor on row 2.
//
// Page Up goes back over at most 19 rows of groups; Page Down walks the groups of the
// page down to last_row and anchors on the one after, or on the last group of the list.
#include "browse/browse.h"

namespace vardolin {

void cmd_page_up(browser& b) {
    int sum = 1;
    b.cur_row = page_top;
    while (sum < 20) {
        if (dup_group* p = b.anchor->prev) {
            sum += p->count + 1;
            b.anchor = p;
        } else {
            sum = 20;
        }
    }
    if (sum > 20) b.anchor = b.anchor->next;
    redraw(b);
    command_line(b);
}

void cmd_page_down(browser& b) {
    int sum = 1;
    b.cur_row = page_top;
    while (sum < b.last_row) {
        sum += b.anchor->count + 1;
        if (b.anchor->next) b.anchor = b.anchor->next;
    }
    redraw(b);
    command_line(b);
}

}  // namespace vardolin
