// The directory scan and the file catalogue: every file of the drive, sorted by name
// (unsigned bytes), equal names in the order the walk found them.
//
// Nodes and path strings are allocated zero-filled, once, and never freed or changed.
// A directory path string is shared by every node of that directory. While the walk
// goes on the nodes stand in the order found (their order is worked out on the side as
// they come, scan/order.h); scan_dirs relinks them in order once at its end.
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

// Told of a run of two or more equal names, in catalogue order, once its nodes are
// linked to each other: its first node and its length. `to` is the caller's own
// record. After it returns false it is told of no more runs.
using repeat_fn = bool (*)(const file_node* first, std::size_t n, void* to);

// The walk of path and everything below it, then the catalogue put in order; on_repeat,
// when given, is told of every run of equal names as the sort finds it.
void scan_dirs(char* path, repeat_fn on_repeat = nullptr, void* to = nullptr);
// scan_dirs' own walk, nothing sorted: every file found is appended to the catalogue.
void walk_dirs(char* path);

// Before a walk: add_file links behind the catalogue's last node from here on.
void start_catalogue();
// One found file appended behind the last node; scan_stopped when none can be had.
void add_file(const find_block& block, char* path);
// Stable sort of every node behind the sentinel by compare_names, nothing allocated.
// For the nodes add_file linked since start_catalogue (on this same sentinel) it is
// one merge of runs already sorted; any other node is sorted by relinking. on_repeat,
// when given, is told of every run of equal names of the sorted list: during that
// merge, while each node is in the cache, when it is the whole list; else after.
void sort_catalogue(repeat_fn on_repeat = nullptr, void* to = nullptr);
// Tells on_repeat of every run of equal names in the sorted chain from first on.
void each_repeat(const file_node* first, repeat_fn on_repeat, void* to);

// Names in catalogue order: the first differing unsigned byte decides.
int compare_names(const char* a, const char* b);

}  // namespace vardolin
