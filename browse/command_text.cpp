// show_commands: the command line on row 23 for the kind of the current line, then the
// cursor on that line's first character.
//
// The text is still in the output buffer when clear_eol runs, so the row is blanked
// from column 5 first and the new text leaves nothing of a longer old one behind.
#include "browse/browse.h"
#include "pc/crt/stdio.h"

namespace vardolin {

void show_commands(std::int16_t row, std::int16_t line) {
    set_cursor(23, 5);
    if (line != 0)
        pc::printf("Commands: Quit, Delete, Rename, PgUp, PgDn");
    else
        pc::printf("Commands: Quit, Attribute, Compare, PgUp, PgDn");
    clear_eol();
    pc::printf(", %c, %c\n", 0x18, 0x19);
    set_cursor(row, line != 0 ? 8 : 5);
}

}  // namespace vardolin
