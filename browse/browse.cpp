// browse: the browser's start and its command loop over the command table.
//
// Each table entry says which kind of line it acts on; the loop checks that before it
// calls the command, so a command on the wrong kind of line does nothing at all. The
// moving commands need a group to move from; with no duplicates only Q does anything.
#include "actions/actions.h"
#include "browse/browse.h"

namespace vardolin {

namespace {

enum class acts_on { any_line, name_line, dir_line };

struct command {
    int code;
    acts_on kind;
    void (*run)(browser&);
};

const command commands[] = {
    {'-', acts_on::any_line, cmd_up},        {'+', acts_on::any_line, cmd_down},
    {'U', acts_on::any_line, cmd_page_up},   {'P', acts_on::any_line, cmd_page_down},
    {'V', acts_on::dir_line, cmd_view},      {'A', acts_on::name_line, cmd_attribute},
    {'C', acts_on::name_line, cmd_compare},  {'D', acts_on::dir_line, cmd_delete},
    {'R', acts_on::dir_line, cmd_rename},
};

bool applies(const command& c, const browser& b) {
    switch (c.kind) {
        case acts_on::any_line: return b.anchor != nullptr;
        case acts_on::name_line: return on_name_line(b);
        case acts_on::dir_line: return on_dir_line(b);
    }
    return false;
}

}  // namespace

void browse() {
    browser b{};
    show_header();
    b.first_group = build_groups();
    b.anchor = b.first_group;
    redraw(b);
    b.cur_row = page_top;
    command_line(b);
    for (;;) {
        int code = get_key() & 0xFF;
        if (code == 'Q') return;
        for (const command& c : commands) {
            if (c.code != code) continue;
            if (applies(c, b)) c.run(b);
            break;
        }
    }
}

}  // namespace vardolin
