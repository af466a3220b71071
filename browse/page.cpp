// The page display: the header on row 0, one page of groups on rows 2 to 20 with the
// row table for it, and the command line on row 23.
//
// The page area is blanked by one fixed scroll whatever rows are asked for. Groups are
// drawn whole while they fit; the first that does not ends the page, even if a later
// one would. A group too big for an empty page is drawn only as the first group, alone,
// one slice of its directories at a time, and its name line says from column 40 which
// copies the slice holds. Slots are written only for the rows drawn, each with the
// line's true index in dirs; a page that draws no line at all empties the slot of its
// first row, so no command acts on a line this page lacks.
// The command line's text is still in the output buffer when clear_eol runs, so row 23
// is blanked from column 5 first and the new text leaves nothing of a longer old one.
#include <algorithm>
#include "browse/browse.h"
#include "pc/crt/stdio.h"

namespace vardolin {

namespace {

constexpr std::int16_t name_col = 5;
constexpr std::int16_t dir_col = 8;
constexpr std::int16_t note_col = 40;

// The name line, a note of which copies follow, and one slice of up to a page's lines.
std::int16_t show_slice(std::int16_t first_row, std::int16_t bottom_row, dup_group& g,
                        row_slot* row_table, int from) {
    if (from < 0 || from >= g.count) from = 0;
    const int to = std::min(from + bottom_row - first_row, static_cast<int>(g.count));
    set_cursor(first_row, name_col);
    pc::printf("%s\n", g.name);
    set_cursor(first_row, note_col);
    if (to - from == 1)
        pc::printf("copy %d of %d\n", to, g.count);
    else
        pc::printf("copies %d-%d of %d\n", from + 1, to, g.count);
    row_table[first_row] = {&g, 0};
    std::int16_t row = first_row;
    for (int k = from; k < to; ++k) {
        ++row;
        set_cursor(row, dir_col);
        pc::printf("%s\n", g.dirs[k]);
        row_table[row] = {&g, static_cast<std::int16_t>(k + 1)};
    }
    return row;
}

}  // namespace

bool big_group(const dup_group* g) { return g && g->count > slice_lines; }

std::int16_t slice_start(const dup_group* g, int from) {
    if (!big_group(g) || from < 0) return 0;
    from = std::min(from, g->count - 1);
    return static_cast<std::int16_t>(from - from % slice_lines);
}

void show_header() {
    clear_screen();
    set_cursor(0, 30);
    pc::printf("Duplicate Files\n");
    set_cursor(1, 1);
}

std::int16_t show_page(std::int16_t first_row, std::int16_t bottom_row, dup_group* g,
                       row_slot* row_table, std::int16_t from) {
    scroll_window(20, 0x07, 2, 0, 22, 79, 0);
    if (!g) {
        set_cursor(first_row, name_col);
        // An empty list after a failed allocation does not mean there are no duplicates.
        if (groups_stopped())
            pc::printf("Not enough memory to list the duplicates\n");
        else
            pc::printf("No duplicate file names found\n");
    } else if (first_row < bottom_row && first_row + g->count > bottom_row) {
        return show_slice(first_row, bottom_row, *g, row_table, from);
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

namespace {

// Row 23 from column 5: the text, the arrows when there is something to move through,
// then the cursor on the first character of the current line's text.
void command_row(const char* text, bool arrows, std::int16_t row, std::int16_t col) {
    set_cursor(23, 5);
    pc::printf("%s", text);
    clear_eol();
    if (arrows)
        pc::printf(", %c, %c\n", 0x18, 0x19);
    else
        pc::printf("\n");
    set_cursor(row, col);
}

}  // namespace

void show_commands(std::int16_t row, std::int16_t line) {
    if (line != 0)
        command_row("Commands: Quit, Delete, Rename, PgUp, PgDn", true, row, dir_col);
    else
        command_row("Commands: Quit, Attribute, Compare, PgUp, PgDn", true, row, name_col);
}

void show_quit_command(std::int16_t row) { command_row("Commands: Quit", false, row, name_col); }

}  // namespace vardolin
