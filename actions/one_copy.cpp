// What Delete and Rename share around their own work on one copy: the opening, which
// finds the copy on the current directory line and asks about it on row 1, and the two
// endings, the copy leaving its group and row 1 blanked after every prompt.
//
// Both commands do nothing on a name line. The prompt is always printed from row 1,
// column 1; only row 1 is blanked afterwards, so a prompt too long for it leaves its
// continuation on row 2 until the page is next drawn.
#include "actions/actions.h"
#include "pc/crt/stdio.h"

namespace vardolin {

bool prompt_for_copy(browser& b, const char* prompt, chosen_copy& copy) {
    if (!on_dir_line(b)) return false;
    const row_slot* slot = current_slot(b);
    copy.group = slot->group;
    copy.line = slot->line;
    copy.dir = copy.group->dirs[copy.line - 1];
    set_cursor(1, 1);
    pc::printf(prompt, copy.group->name, copy.dir);
    return true;
}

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
