// The duplicate browser: groups of repeated names, the page display and the command loop.
//
// Groups are allocated once, zero-filled, and never freed or unlinked; a group whose
// copies were all deleted or renamed stays in the list with count 0. The row table
// starts empty (null groups) and only show_page writes it; a slot keeps what the
// latest page that reached its row wrote, and always holds a line's true index in its
// group's dirs. A group with more directories than an empty page holds is a big group:
// it has pages of its own, each its name line and one slice of its directories. The
// cursor row stays within 2..20.
#pragma once
#include <cstdint>
#include "scan/scan.h"

namespace vardolin {

// One repeated name and the directories that hold it; one allocation sized for dirs.
struct dup_group {
    char name[14];
    std::int16_t count;      // entries of dirs in use
    dup_group* prev;
    dup_group* next;
    char* dirs[];            // as many as the name had copies when the group was built
};

// The list as it is made: its first and last groups, and whether memory ran out.
struct groups_made {
    dup_group* first;
    dup_group* last;
    bool stopped;
};
// A repeat_fn over a groups_made: the run's group linked behind its last; false, and
// the list stopped, when the group cannot be had.
bool add_group(const file_node* first, std::size_t n, void* list);
// The list's first group, for the browser; the user is told when memory ran out.
dup_group* finish_groups(groups_made& list);
// The list of the catalogue as it stands, in one pass over it.
dup_group* build_groups();
bool groups_stopped();   // the last list finished ran out of memory
void remove_dir(dup_group& g, int line);   // line 1..count

// What one screen row of the page shows: line 0 the name line, i the i-th directory.
struct row_slot {
    dup_group* group;
    std::int16_t line;
};
constexpr int table_rows = 24;

constexpr std::int16_t page_top = 2;
constexpr std::int16_t page_bottom = 20;
// Directory lines an empty page holds below one name line: the size of a slice.
constexpr std::int16_t slice_lines = page_bottom - page_top;

// More directories than an empty page holds below its name line.
bool big_group(const dup_group* g);
// The start (index in dirs) of the slice of big group g nearest to index from: the
// slice that holds it, or the last slice when from lies past the end; 0 for others.
std::int16_t slice_start(const dup_group* g, int from);

void show_header();
// Returns the row of the last directory line drawn; first_row when there is none. A page
// that draws no line at all leaves the slot of first_row empty (null group), and an empty
// list (g none) says in one line that no name occurs twice, or that memory ran out. A
// first group too big for the page is drawn alone, from its directory at index from on,
// as many as fit, and its name line says which copies these are.
std::int16_t show_page(std::int16_t first_row, std::int16_t bottom_row, dup_group* g,
                       row_slot* row_table, std::int16_t from = 0);
void show_commands(std::int16_t row, std::int16_t line);
// The command line when no name occurs twice: only Quit acts.
void show_quit_command(std::int16_t row);

// The browser's state, handed to every command.
struct browser {
    dup_group* first_group;
    dup_group* anchor;
    std::int16_t cur_row;
    std::int16_t last_row;
    row_slot row_table[table_rows];
    char newname[80];
    // Which slice of a big anchor the page shows: the index in dirs of its first line.
    // It holds only while slice_group is the anchor; an anchor set without it (as the
    // actions do) is shown from its first slice.
    dup_group* slice_group;
    std::int16_t slice_from;
};

void redraw(browser& b);
void command_line(browser& b);

// The page's anchor and the start of its slice, as redraw uses them.
std::int16_t anchor_from(const browser& b);
void set_anchor(browser& b, dup_group* g, int from);
// The page that shows g's directory line (1..count), or the nearest slice that still
// exists once that line has gone.
void anchor_at_line(browser& b, dup_group& g, int line);

// The current slot, and whether it is a name line or a directory line that still lists
// a copy (line 1..count of its group).
const row_slot* current_slot(const browser& b);
bool on_name_line(const browser& b);
bool on_dir_line(const browser& b);

// The browser's own commands; the loop calls them only when the list has a group.
void cmd_up(browser& b);
void cmd_down(browser& b);
void cmd_page_up(browser& b);
void cmd_page_down(browser& b);
void cmd_view(browser& b);   // on a directory line

// Builds the groups from the catalogue, or takes those the sort made (made).
void browse(groups_made* made = nullptr);

}  // namespace vardolin
