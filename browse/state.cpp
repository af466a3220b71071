// The browser's terms over its state: redraw, the command line, the current slot and
// the kind of line it is.
//
// The current slot is the slot of cur_row when some page wrote a line there; an empty
// slot is neither kind of line, so commands that need a line do nothing on it.
#include "browse/browse.h"

namespace vardolin {

void redraw(browser& b) { b.last_row = show_page(page_top, page_bottom, b.anchor, b.row_table); }

const row_slot* current_slot(const browser& b) {
    if (b.cur_row < page_top || b.cur_row > page_bottom) return nullptr;
    const row_slot& s = b.row_table[b.cur_row];
    return s.group ? &s : nullptr;
}

void command_line(browser& b) {
    const row_slot* s = current_slot(b);
    show_commands(b.cur_row, s ? s->line : 0);
}

bool on_name_line(const browser& b) {
    const row_slot* s = current_slot(b);
    return s && s->line == 0;
}

// A slot left from an earlier page may point past what its group still lists.
bool on_dir_line(const browser& b) {
    const row_slot* s = current_slot(b);
    return s && s->line >= 1 && s->line <= s->group->count;
}

}  // namespace vardolin
