// scan_dirs: the depth-first walk of one directory and everything below it, and the
// one sort of the catalogue after it.
//
// Each level keeps its own find block as a local for as long as its search goes on, and
// points the disk transfer address back at it after every nested level. A subdirectory
// is entered only when its attribute byte is exactly 10h. One that cannot be entered,
// or whose path string would not fit its 64 bytes, is passed over: nothing below it is
// read and nothing is kept for it. On return the current directory is the one at entry.
// The way back is "..", or the parent's full path when ".." fails; when neither leads
// back (the parent is gone), the parent's search ends too and the level above it goes
// back by its own full path and carries on.
//
// The walk only appends, in the order found, while the catalogue works out the order on
// the side; the list is relinked in order at its end, also when an allocation stopped
// it early, so the catalogue is in order whenever scan_dirs returns.
#include <cstring>
#include "scan/scan.h"
#include "pc/crt/heap.h"
#include "pc/crt/stdio.h"

namespace vardolin {

namespace {

constexpr std::uint8_t directory_only = 0x10;

// The way back up failed: the level that finds it set may not search on, since its
// entries would be looked for in the wrong directory.
bool lost = false;

bool change_dir(const char* path) { return !failed(dos_call(dos_chdir, addr(path))); }

bool is_root(const char* path) { return path[0] == '\\' && path[1] == '\0'; }

// The child's path: the parent's, a backslash unless the parent is the root, the name.
// False, with nothing written, when it would not fit a path string.
bool child_path(char* out, const char* path, const find_block& block) {
    std::size_t parent = std::strlen(path);
    std::size_t name = strnlen(block.name, sizeof block.name - 1);
    std::size_t sep = is_root(path) ? 0 : 1;
    if (parent + sep + name >= path_size) return false;
    if (out != nullptr) {
        std::memcpy(out, path, parent);
        if (sep) out[parent] = '\\';
        std::memcpy(out + parent + sep, block.name, name);
    }
    return true;
}

void show_progress(const char* name) {
    set_cursor(12, 20);
    clear_eol();
    pc::printf("directory: %s\n", name);
    set_cursor(24, 1);
}

void walk(char* path);

// Walks one subdirectory of the current directory, whose path string is path, and
// changes back to the current directory.
void walk_into(const find_block& block, char* path) {
    if (!child_path(nullptr, path, block)) return;
    if (!change_dir(block.name)) return;

    auto* child = static_cast<char*>(pc::zalloc(path_size));
    if (child != nullptr) {
        show_progress(block.name);
        child_path(child, path, block);
        walk(child);
        // Out of a level that lost its way only the full path leads back here.
        if (lost) {
            lost = !change_dir(path);
            return;
        }
    } else {
        scan_stopped = true;
    }

    // The parent's full path serves when ".." does not; if neither does, the parent's
    // search cannot be trusted to enter the right directories any more.
    if (!change_dir("..") && !change_dir(path)) lost = true;
}

void walk(char* path) {
    lost = false;  // a level is only ever entered from one that knows where it is
    find_block block{};
    dos_fn(dos_set_dta, addr(&block));
    for (int found = find_first(); found == 0 && !scan_stopped && !lost;
         found = find_next()) {
        if (block.attr != directory_only) {
            add_file(block, path);
        } else if (block.name[0] != '.') {
            walk_into(block, path);
            dos_fn(dos_set_dta, addr(&block));
        }
    }
}

}  // namespace

void walk_dirs(char* path) {
    start_catalogue();
    walk(path);
}

void scan_dirs(char* path, repeat_fn on_repeat, void* to) {
    walk_dirs(path);
    sort_catalogue(on_repeat, to);
}

}  // namespace vardolin
