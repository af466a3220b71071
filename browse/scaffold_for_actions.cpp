// SCAFFOLD: stand-ins for the browser's functions so the file actions link and can be
// tested until the browser lands; deleted once it has.
#include "browse/browse.h"
#include "pc/crt/stdio.h"

namespace vardolin {

dup_group* build_groups() { return nullptr; }
void remove_dir(dup_group& g, int line) {
    g.count = static_cast<std::int16_t>(g.count - 1);
    for (int j = line; j <= g.count; ++j) g.dirs[j - 1] = g.dirs[j];
}
void show_header() {
    clear_screen();
    set_cursor(0, 30);
    pc::printf("Duplicate Files\n");
    set_cursor(1, 1);
}
std::int16_t show_page(std::int16_t first_row, std::int16_t bottom_row, dup_group* g,
                       row_slot* row_table) {
    scroll_window(20, 7, 2, 0, 22, 79, 0);
    std::int16_t row = first_row, result = first_row;
    while (row < bottom_row && g) {
        // The sum is the row of the group's last directory: from row 15, five directories end on
        // row 20 and fit, six end the page.
        if (row + g->count > bottom_row) break;
        set_cursor(row, 5);
        pc::printf("%s\n", g->name);
        row_table[row] = {g, 0};
        for (int k = 0; k < g->count; ++k) {
            ++row;
            set_cursor(row, 8);
            pc::printf("%s\n", g->dirs[k]);
            row_table[row] = {g, static_cast<std::int16_t>(k + 1)};
            // Only a directory line moves the result; row itself runs on to where the next name
            // would go.
            result = row;
        }
        ++row;
        g = g->next;
    }
    return result;
}
void show_commands(std::int16_t row, std::int16_t line) {
    set_cursor(23, 5);
    pc::printf(line ? "Commands: Quit, Delete, Rename, PgUp, PgDn"
                    : "Commands: Quit, Attribute, Compare, PgUp, PgDn");
    clear_eol();
    pc::printf(", %c, %c\n", 0x18, 0x19);
    set_cursor(row, line ? 8 : 5);
}
void redraw(browser& b) { b.last_row = show_page(page_top, page_bottom, b.anchor, b.row_table); }
void command_line(browser& b) { show_commands(b.cur_row, b.row_table[b.cur_row].line); }
// Never null, unlike an empty slot's group, which callers must test; cur_row has to index
// row_table.
const row_slot* current_slot(const browser& b) { return &b.row_table[b.cur_row]; }
bool on_name_line(const browser& b) {
    const row_slot* s = current_slot(b);
    return s->group && s->line == 0;
}
bool on_dir_line(const browser& b) {
    const row_slot* s = current_slot(b);
    // remove_dir lowers count but leaves the slots alone, so a slot's line can exceed it until the
    // next redraw.
    return s->group && s->line >= 1 && s->line <= s->group->count;
}
void browse() {}

}  // namespace vardolin
