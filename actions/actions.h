// The file actions: what the browser's Attribute, Compare, Delete and Rename commands do.
#pragma once
#include "browse/browse.h"

namespace vardolin {

constexpr std::size_t full_path_size = 77;   // 63 + "\" + 12 + NUL

void full_path(const char* dir, const char* name, char* out);
void show_info(const dup_group& group, const char* dir);
int delete_file(const dup_group& group, const char* dir);
int rename_file(const dup_group& group, const char* dir, const char* newname);
void compare_files(const dup_group& group, const char* dir1, const char* dir2);

// Command handlers of the browser's table.
void cmd_attribute(browser& b);
void cmd_compare(browser& b);
void cmd_delete(browser& b);
void cmd_rename(browser& b);

}  // namespace vardolin
