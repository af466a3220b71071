// The two waits for the user: press_any_key, after a screen that has to be read, and
// memory_notice, one line on what could not be done for want of memory and then the
// same wait.
//
// memory_notice clears rows 21 and 23 first: on the title screen row 23 holds the
// maker's notice, in the browser the command line, and neither should show through.
#include "sys/sys.h"
#include "pc/crt/stdio.h"

namespace vardolin {

void press_any_key() {
    set_cursor(23, 1);
    pc::printf("Press any key to continue\n");
    get_key();
}

void memory_notice(const char* line) {
    set_cursor(21, 0);
    clear_eol();
    set_cursor(21, 1);
    pc::printf("%s\n", line);
    set_cursor(23, 0);
    clear_eol();
    press_any_key();
}

}  // namespace vardolin
