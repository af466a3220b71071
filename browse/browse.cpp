// browse: the browser's start, its command loop over the command table, the terms the
// commands share over the browser's state (the anchor and its slice, redraw, the command
// line, the current slot and its kind of line), and View.
//
// Each table entry says which kind of line it acts on; the loop checks that before it
// calls the command, so a command on the wrong kind of line does nothing at all. The
// moving commands need a group to move from; with no duplicates only Q does anything,
// and the command line offers nothing else. The current slot is the slot of cur_row
// when some page wrote a line there; an empty slot is neither kind of line, so commands
// that need a line do nothing on it. The slice of a big anchor always starts on a
// multiple of slice_lines, so paging there and back lands on the same pages.
#include "actions/actions.h"
#include "browse/browse.h"
#include "pc/crt/stdio.h"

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

std::int16_t anchor_from(const browser& b) {
    return b.slice_group == b.anchor ? slice_start(b.anchor, b.slice_from) : 0;
}

void set_anchor(browser& b, dup_group* g, int from) {
    b.anchor = g;
    b.slice_group = g;
    b.slice_from = slice_start(g, from);
}

void anchor_at_line(browser& b, dup_group& g, int line) { set_anchor(b, &g, line - 1); }

void redraw(browser& b) {
    b.last_row = show_page(page_top, page_bottom, b.anchor, b.row_table, anchor_from(b));
}

const row_slot* current_slot(const browser& b) {
    if (b.cur_row < page_top || b.cur_row > page_bottom) return nullptr;
    const row_slot& s = b.row_table[b.cur_row];
    return s.group ? &s : nullptr;
}

void command_line(browser& b) {
    if (!b.first_group) {
        show_quit_command(b.cur_row);
        return;
    }
    const row_slot* s = current_slot(b);
    show_commands(b.cur_row, s ? s->line : 0);
}

bool on_name_line(const browser& b) {
    const row_slot* s = current_slot(b);
    return s && s->line == 0;
}

// A slot left from an earlier page may point past what its group still lists.
bool on_dir_line(const browser& b) {
    const row_slot* s = current_slot(b);
    return s && s->line >= 1 && s->line <= s->group->count;
}

// The header stays replaced by the View line until Compare draws it again.
void cmd_view(browser& b) {
    const row_slot* s = current_slot(b);
    const dup_group& g = *s->group;
    clear_screen();
    pc::printf("Viewing file %s from directory %s\n", g.name, g.dirs[s->line - 1]);
    redraw(b);
    command_line(b);
}

void browse(groups_made* made) {
    browser b{};
    show_header();
    b.first_group = made != nullptr ? finish_groups(*made) : build_groups();
    set_anchor(b, b.first_group, 0);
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
