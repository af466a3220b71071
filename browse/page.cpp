// The page display: the header on row 0, one page of whole groups on rows 2 to 20 with
// the row table for it, and the command line on row 23.
//
// The page area is blanked by one fixed scroll whatever rows are asked for. Groups are
// drawn while they fit; the first that does not ends the page, even if a later one
// would. Slots are written only for the rows drawn; a page that draws no line at all
// empties the slot of its first row, so no command acts on a line this page lacks.
// The command line's text is still in the output buffer when clear_eol runs, so row 23
// is blanked from column 5 first and the new text leaves nothing of a longer old one.
#include "browse/browse.h"
#include "pc/crt/stdio.h"

namespace vardolin {

namespace {
constexpr std::int16_t name_col = 5;
constexpr std::int16_t dir_col = 8;
}  // namespace

void show_header() {
    clear_screen();
    set_cursor(0, 30);
    pc::printf("Duplicate Files\n");
    set_cursor(1, 1);
}

std::int16_t show_page(std::int16_t first_row, std::int16_t bottom_row, dup_group* g,
                       row_slot* row_table) {
    scroll_window(20, 0x07, 2, 0, 22, 79, 0);
    if (!g) {
        set_cursor(first_row, name_col);
        // An empty list after a failed allocation does not mean there are no duplicates.
        if (groups_stopped())
            pc::printf("Not enough memory to list the duplicates\n");
        else
            pc::printf("No duplicate file names found\n");
    }
    std::int16_t row = first_row;
    std::int16_t result = first_row;
    while (row < bottom_row && g) {
        if (row + g->count > bottom_row) break;
        set_cursor(row, name_col);
        pc::printf("%s\n", g->name);
        row_table[row] = {g, 0};
        for (std::int16_t k = 0; k < g->count; ++k) {
            ++row;
            set_cursor(row, dir_col);
            pc::printf("%s\n", g->dirs[k]);
            row_table[row] = {g, static_cast<std::int16_t>(k + 1)};
            result = row;
        }
        ++row;
        g = g->next;
    }
    if (row == first_row) row_table[first_row] = {nullptr, 0};
    return result;
}

void show_commands(std::int16_t row, std::int16_t line) {
    set_cursor(23, 5);
    if (line != 0)
        pc::printf("Commands: Quit, Delete, Rename, PgUp, PgDn");
    else
        pc::printf("Commands: Quit, Attribute, Compare, PgUp, PgDn");
    clear_eol();
    pc::printf(", %c, %c\n", 0x18, 0x19);
    set_cursor(row, line != 0 ? dir_col : name_col);
}

}  // namespace vardolin
