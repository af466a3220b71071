// Delete: one copy goes from the disk after the user confirms, with a second question
// for a read-only copy, whose read-only bit alone is cleared before the delete. A bit
// so cleared stays cleared if the delete then fails. A refused delete shows no message;
// the unchanged page is the sign.
#include "actions/actions.h"
#include "pc/crt/stdio.h"

namespace vardolin {

namespace {
constexpr std::uint8_t read_only = 0x01;
}  // namespace

int delete_file(const dup_group& group, const char* dir) {
    char path[full_path_size];
    full_path(dir, group.name, path);
    // A copy the find does not reach has no attributes to ask about; the delete below
    // then reports whatever the system says of it.
    find_block block{};
    const bool found = find_entry(block, path);
    if (found && (block.attr & read_only)) {
        set_cursor(1, 1);
        clear_eol();
        pc::printf("This file is marked Read Only.  Delete OK? (Y/N)\n");
        if (get_key() != 'Y') return 0;
        dos_regs.ax = 1;  // AL 1: set
        dos_regs.cx = static_cast<std::uint8_t>(block.attr & ~read_only);
        dos_call(dos_attributes, addr(path));
    }
    return failed(dos_call(dos_delete, addr(path))) ? 0 : 1;
}

void cmd_delete(browser& b) {
    chosen_copy c{};
    if (!prompt_for_copy(b, "Confirm delete of file %s in directory %s\n", c)) return;
    if (get_key() == 'Y' && delete_file(*c.group, c.dir) == 1) drop_copy(b, *c.group, c.line);
    end_prompt(b);
}

}  // namespace vardolin
