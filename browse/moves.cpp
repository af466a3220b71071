// The browser's moving commands: Up and Down by one row, Page Up and Page Down by a page.
//
// Every page is drawn from the anchor, so each command moves the anchor and redraws.
// A big group's slices stand in the list like groups of their own, in order: moving
// on from a big anchor goes to its next slice before the next group, moving back to
// its previous slice before the previous group, and a big group entered from behind is
// entered on its last slice. Up onto row 2 always redraws, one group or slice back.
// Down from last_row moves the page on by what the anchor showed and lands the cursor
// on the line below, counted in the new layout; a row that lands off the drawn lines
// becomes row 2. Page Up goes back over at most 19 rows of groups; Page Down walks the
// groups of the page down to last_row and anchors on the one after, or on the last
// group of the list. Paging always leaves the cursor on row 2.
#include <cstdint>
#include "browse/browse.h"

namespace vardolin {

namespace {

// The anchor one group or slice back; false on the first slice of the first group.
bool step_back(browser& b) {
    const std::int16_t from = anchor_from(b);
    if (from > 0) {
        set_anchor(b, b.anchor, from - slice_lines);
        return true;
    }
    if (!b.anchor->prev) return false;
    set_anchor(b, b.anchor->prev, INT16_MAX);  // its last slice when it is big
    return true;
}

// Whether a big anchor has a slice after the one the page shows.
bool more_slices(const browser& b) {
    return big_group(b.anchor) && anchor_from(b) + slice_lines < b.anchor->count;
}

}  // namespace

void cmd_up(browser& b) {
    --b.cur_row;
    if (b.cur_row <= page_top) {
        step_back(b);
        redraw(b);
        b.cur_row = page_top;
    }
    command_line(b);
}

void cmd_down(browser& b) {
    const std::int16_t old = b.cur_row;
    b.cur_row = static_cast<std::int16_t>(old + 1);
    if (old >= b.last_row) {
        const std::int16_t from = anchor_from(b);
        if (more_slices(b)) {
            // The next slice's first line was the one below a full slice.
            b.cur_row = static_cast<std::int16_t>(old + 1 - slice_lines);
            set_anchor(b, b.anchor, from + slice_lines);
        } else if (b.anchor->next) {
            // The anchor took its name line and its lines from `from` on.
            b.cur_row = static_cast<std::int16_t>(old - (b.anchor->count - from));
            set_anchor(b, b.anchor->next, 0);
        }
        redraw(b);
        if (b.cur_row > b.last_row || b.cur_row < page_top) b.cur_row = page_top;
    }
    command_line(b);
}

void cmd_page_up(browser& b) {
    b.cur_row = page_top;
    if (anchor_from(b) == 0 && b.anchor->prev && !big_group(b.anchor->prev)) {
        // Whole groups back: the earliest from which those before the anchor take at
        // most 19 rows. A big group met on the way ends the walk after it.
        dup_group* g = b.anchor;
        int sum = 1;
        while (sum < 20) {
            if (dup_group* p = g->prev) {
                sum += p->count + 1;
                g = p;
            } else {
                sum = 20;
            }
        }
        if (sum > 20) g = g->next;
        set_anchor(b, g, 0);
    } else {
        step_back(b);
    }
    redraw(b);
    command_line(b);
}

void cmd_page_down(browser& b) {
    b.cur_row = page_top;
    if (more_slices(b)) {
        set_anchor(b, b.anchor, anchor_from(b) + slice_lines);
    } else if (big_group(b.anchor)) {
        if (b.anchor->next) set_anchor(b, b.anchor->next, 0);
    } else {
        // The group after the one that ends on last_row; a big group stops the walk,
        // since it is on no page of small groups.
        dup_group* g = b.anchor;
        int sum = 1;
        while (sum < b.last_row) {
            sum += g->count + 1;
            if (g->next) g = g->next;
            if (big_group(g)) break;
        }
        set_anchor(b, g, 0);
    }
    redraw(b);
    command_line(b);
}

}  // namespace vardolin
