// show_header: a clear screen with the browser's title on row 0.
#include "browse/browse.h"
#include "pc/crt/stdio.h"

namespace vardolin {

void show_header() {
    clear_screen();
    set_cursor(0, 30);
    pc::printf("Duplicate Files\n");
    set_cursor(1, 1);
}

}  // namespace vardolin
