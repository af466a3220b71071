// memory_notice: one line saying what could not be done for want of memory, then the
// same wait as Compare's, so the user reads it before the screen changes.
//
// Rows 21 and 23 are cleared first: on the title screen row 23 holds the maker's
// notice, in the browser the command line, and neither should show through.
#include "scan/scan.h"
#include "pc/crt/stdio.h"

namespace vardolin {

void memory_notice(const char* line) {
    set_cursor(21, 0);
    clear_eol();
    set_cursor(21, 1);
    pc::printf("%s\n", line);
    set_cursor(23, 0);
    clear_eol();
    set_cursor(23, 1);
    pc::printf("Press any key to continue\n");
    get_key();
}

}  // namespace vardolin
