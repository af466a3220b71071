// View: names the selected copy on a cleared screen's top line and draws the page again
// below it; the header stays replaced until Compare draws it again.
#include "browse/browse.h"
#include "pc/crt/stdio.h"

namespace vardolin {

void cmd_view(browser& b) {
    const row_slot* s = current_slot(b);
    const dup_group& g = *s->group;
    clear_screen();
    pc::printf("Viewing file %s from directory %s\n", g.name, g.dirs[s->line - 1]);
    redraw(b);
    command_line(b);
}

}  // namespace vardolin
