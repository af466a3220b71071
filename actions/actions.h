// The file actions: what the browser's Attribute, Compare, Delete and Rename commands do.
//
// Every action names a copy by its group (only the name is read) and its directory path
// string, and builds the copy's full path in a 77-byte buffer of its own that lives for
// one call. No action ever writes past such a buffer: a path that would not fit is never
// built, and the action then fails as the system would for a missing file.
#pragma once
#include <cstdint>
#include "browse/browse.h"

namespace vardolin {

constexpr std::size_t full_path_size = 77;   // 63 + "\" + 12 + NUL

// dir, "\" unless dir is the root, name. An empty string when that would not fit.
void full_path(const char* dir, const char* name, char* out);
void show_info(const dup_group& group, const char* dir);
int delete_file(const dup_group& group, const char* dir);
int rename_file(const dup_group& group, const char* dir, const char* newname);
void compare_files(const dup_group& group, const char* dir1, const char* dir2);

// The information line from a directory entry's raw fields, printed at the cursor.
void print_info(std::uint8_t attr, std::uint16_t time, std::uint16_t date, std::uint32_t size);

// Compares two open files block by block from where they stand and prints the outcome:
// the first differing byte, a read failure, or that they are identical. Closes nothing.
void compare_contents(int handle1, int handle2, const char* path1, const char* path2);

// Command handlers of the browser's table.
void cmd_attribute(browser& b);

// The copy of the current directory line, which Delete and Rename act on.
struct chosen_copy {
    dup_group* group;
    int line;          // the directory's line in the group: 1 for dirs[0]
    const char* dir;   // the group's dirs[line - 1]
};
// Shared by Delete and Rename: false, nothing done, on a name line; otherwise the copy
// of the current line, after prompt (two %s: the name and the directory) on row 1.
bool prompt_for_copy(browser& b, const char* prompt, chosen_copy& copy);
// Also shared: the copy on `line` is gone, so it leaves its group and the page is drawn
// again from that group, cursor on row 2; and row 1's prompt is blanked and the command
// line drawn again, whatever the outcome.
void drop_copy(browser& b, dup_group& g, int line);
void end_prompt(browser& b);

void cmd_compare(browser& b);
void cmd_delete(browser& b);
void cmd_rename(browser& b);

}  // namespace vardolin
