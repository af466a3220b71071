// Up and Down: the cursor one row, the page one group when the cursor leaves it.
//
// Up onto row 2 always redraws. Down from last_row moves the page on by the anchor and
// lands the cursor by the old anchor's count; a row that lands off the drawn lines (the
// old anchor was not drawn, or the line below is not on the new page) becomes row 2.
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

}  // namespace vardolin
