// The browser's moving commands: Up and Down by one row, Page Up and Page Down by a page.
//
// Every page is drawn from the anchor, so each command moves the anchor and redraws.
// Up onto row 2 always redraws, one group back. Down from last_row moves the page on
// by the anchor and lands the cursor by the old anchor's count; a row that lands off
// the drawn lines (the old anchor was not drawn, or the line below is not on the new
// page) becomes row 2. Page Up goes back over at most 19 rows of groups; Page Down
// walks the groups of the page down to last_row and anchors on the one after, or on
// the last group of the list. Paging always leaves the cursor on row 2.
#include "browse/browse.h"

namespace vardolin {

void cmd_up(browser& b) {
    --b.cur_row;
    if (b.cur_row <= page_top) {
        if (b.anchor->prev) b.anchor = b.anchor->prev;
        redraw(b);
        b.cur_row = page_top;
    }
    command_line(b);
}

void cmd_down(browser& b) {
    std::int16_t old = b.cur_row;
    b.cur_row = static_cast<std::int16_t>(old + 1);
    if (old >= b.last_row) {
        if (b.anchor->next) {
            b.cur_row = static_cast<std::int16_t>(b.cur_row - b.anchor->count - 1);
            b.anchor = b.anchor->next;
        }
        redraw(b);
        if (b.cur_row > b.last_row || b.cur_row < page_top) b.cur_row = page_top;
    }
    command_line(b);
}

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
