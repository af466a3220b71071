// The Attribute command and the information line of one copy that it prints beside
// every copy of a name drawn on the page (a big group shows its slice): attribute letters, date, 12-hour time and size, from the
// directory entry that find first returns for the copy's full path.
//
// The line always has the same shape, "%5s %2d/%2d/%2d %8s %10.0f", so it stands in
// columns 40 to 75 of the copy's row (76 from the year 2000 on, the year printed as 100
// and more). A copy that the find does not reach gets a short notice instead of fields
// from a block that holds nothing of it.
//
// Attribute does not redraw the page, but the group becomes the page anchor, so the
// commands that work from the anchor count from it afterwards.
#include "actions/actions.h"
#include "pc/crt/stdio.h"

namespace vardolin {

namespace {

// Two digits, a leading zero below 10: every field of the time text is below 100.
char* two_digits(char* p, int v) {
    *p++ = static_cast<char>('0' + v / 10 % 10);
    *p++ = static_cast<char>('0' + v % 10);
    return p;
}

}  // namespace

void print_info(std::uint8_t attr, std::uint16_t time, std::uint16_t date, std::uint32_t size) {
    int hour = time >> 11;
    const int minute = (time >> 5) & 0x3F;
    const int seconds = (time & 0x1F) * 2;
    const int day = date & 0x1F;
    const int month = (date >> 5) & 0x0F;
    const int year = (date >> 9) & 0x7F;

    char letters[5];
    char* l = letters;
    if (attr & 0x01) *l++ = 'R';
    if (attr & 0x02) *l++ = 'H';
    if (attr & 0x04) *l++ = 'S';
    if (attr & 0x20) *l++ = 'A';
    *l = '\0';

    const char* suffix = "am";
    if (hour > 11) {
        hour -= 12;
        suffix = "pm";
    }
    if (hour == 0) hour = 12;

    // "%2d:%2d:%2d%s" with the blanks of its first 8 characters turned into zeros.
    char time_text[12];
    char* t = two_digits(time_text, hour);
    *t++ = ':';
    t = two_digits(t, minute);
    *t++ = ':';
    t = two_digits(t, seconds);
    *t++ = suffix[0];
    *t++ = suffix[1];
    *t = '\0';

    pc::printf("%5s %2d/%2d/%2d %8s %10.0f\n", letters, month, day, year + 80, time_text,
               static_cast<double>(size));
}

void show_info(const dup_group& group, const char* dir) {
    char path[full_path_size];
    full_path(dir, group.name, path);
    find_block block{};
    if (!find_entry(block, path)) {
        pc::printf("File not found\n");
        return;
    }
    print_info(block.attr, block.time, block.date, block.size);
}

void cmd_attribute(browser& b) {
    if (!on_name_line(b)) return;
    dup_group* g = current_slot(b)->group;
    b.anchor = g;
    // The copies drawn below the name line: all of a group, or a big group's slice.
    for (std::int16_t row = b.cur_row + 1; row <= b.last_row; ++row) {
        const row_slot& s = b.row_table[row];
        if (s.group != g || s.line < 1 || s.line > g->count) break;
        set_cursor(row, 40);
        show_info(*g, g->dirs[s.line - 1]);
    }
    command_line(b);
}

}  // namespace vardolin
