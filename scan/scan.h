// The directory scan and the file catalogue: every file of the drive, sorted by name
// (unsigned bytes), equal names in the order the walk found them.
//
// Nodes and path strings are allocated zero-filled, once, and never freed or changed.
// A directory path string is shared by every node of that directory.
#pragma once
#include "sys/sys.h"

namespace vardolin {

struct file_node {
    char name[14];
    char* dir;          // the directory's shared path string
    file_node* next;
};

extern file_node* file_list;  // the sentinel: empty name, always first
extern char* root_path;       // "\" in a 64-byte buffer

constexpr std::size_t path_size = 64;   // a directory path string: at most 63 characters

// Set when an allocation of the scan failed: the walk stopped there, what was catalogued
// stays, and the rest of the drive was not read. The run sequence clears it.
extern bool scan_stopped;

void scan_dirs(char* path);
void add_file(const find_block& block, char* path);

// An allocation failed: tell the user in one line and wait for a key, so the line is
// seen before the screen changes. Used by the scan, the run sequence and the browser.
void memory_notice(const char* line);

// Names in catalogue order: the first differing unsigned byte decides.
int compare_names(const char* a, const char* b);

}  // namespace vardolin
