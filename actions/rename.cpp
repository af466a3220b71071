// Rename: one copy gets the name or path that the user types at column 40 of its row.
// A typed text with a backslash anywhere is the new path as it stands; any other is a
// new name in the copy's own directory. The system refuses what leaves the drive, names
// another drive or an existing file, so nothing is ever overwritten.
//
// Nothing is asked of the system for a word that did not fit in the 80-byte buffer, for
// one longer than the 40 columns it is echoed in (the user never saw its end), for input
// that ended before a word came, or for a new path beyond 76 characters.
#include <cstring>
#include "actions/actions.h"
#include "pc/crt/stdio.h"

namespace vardolin {

int rename_file(const dup_group& group, const char* dir, const char* newname) {
    char old_path[full_path_size];
    char new_path[full_path_size];
    full_path(dir, group.name, old_path);
    if (old_path[0] == '\0') return 0;

    bool found = false;
    std::size_t i = 0;
    for (; newname[i] != '\0'; ++i)
        if (newname[i] == '\\') found = true;
    if (i == 0) return 0;

    if (found) {
        if (i >= full_path_size) return 0;
        std::memcpy(new_path, newname, i + 1);
    } else {
        full_path(dir, newname, new_path);
        if (new_path[0] == '\0') return 0;  // would not fit
    }

    dos_regs.di = addr(new_path);
    return failed(dos_call(dos_rename, addr(old_path))) ? 0 : 1;
}

namespace {

constexpr std::int16_t word_col = 40;

}  // namespace

void cmd_rename(browser& b) {
    chosen_copy c{};
    if (!prompt_for_copy(b, "Enter new filename for file %s in directory %s\n", c)) return;
    set_cursor(b.cur_row, word_col);
    const pc::word_result got = pc::scan_word(b.newname, sizeof b.newname);
    if (got != pc::word_result::stored) b.newname[0] = '\0';
    const bool seen_whole = std::strlen(b.newname) <= std::size_t{screen_cols - word_col};
    if (got == pc::word_result::stored && seen_whole &&
        rename_file(*c.group, c.dir, b.newname) == 1)
        drop_copy(b, *c.group, c.line);
    end_prompt(b);
}

}  // namespace vardolin
