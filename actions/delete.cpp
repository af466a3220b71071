// Delete: one copy goes from the disk after the user confirms, with a second question
// for a read-only copy, whose read-only bit alone is cleared before the delete. A bit
// so cleared stays cleared if the delete then fails. A refused delete shows no message;
// the unchanged page is the sign.
#include "actions/actions.h"
#include "pc/crt/stdio.h"
#include "pc/regs.h"

namespace vardolin {

namespace {
constexpr std::uint16_t any_entry = 0x37;
constexpr std::uint8_t read_only = 0x01;
}  // namespace

int delete_file(const dup_group& group, const char* dir) {
    char path[full_path_size];
    full_path(dir, group.name, path);
    find_block block{};
    dos_fn(0x1A, addr(&block));
    dos_regs.cx = any_entry;
    // A copy the find does not reach has no attributes to ask about; the delete below
    // then reports whatever the system says of it.
    const bool found = !(dos_call(0x4E, addr(path)) & pc::carry_flag);
    if (found && (block.attr & read_only)) {
        set_cursor(1, 1);
        clear_eol();
        pc::printf("This file is marked Read Only.  Delete OK? (Y/N)\n");
        if (get_key() != 'Y') return 0;
        dos_regs.ax = 1;
        dos_regs.cx = static_cast<std::uint8_t>(block.attr & ~read_only);
        dos_call(0x43, addr(path));
    }
    return (dos_call(0x41, addr(path)) & pc::carry_flag) ? 0 : 1;
}

void cmd_delete(browser& b) {
    if (!on_dir_line(b)) return;
    const row_slot* slot = current_slot(b);
    dup_group* g = slot->group;
    const int line = slot->line;
    const char* dir = g->dirs[line - 1];
    set_cursor(1, 1);
    pc::printf("Confirm delete of file %s in directory %s\n", g->name, dir);
    if (get_key() == 'Y' && delete_file(*g, dir) == 1) drop_copy(b, *g, line);
    end_prompt(b);
}

}  // namespace vardolin
