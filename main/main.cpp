// main: the whole run, from the start directory recorded first to the start directory
// made current again and a cleared screen at the end. Returns 0 on every path.
//
// With any argument nothing is shown and nothing changed. When the catalogue cannot
// even begin for want of memory, the user is told, and the run ends as after the
// browser: back in the start directory, screen cleared.
#include <cstring>
#include "main/main.h"
#include "scan/scan.h"
#include "browse/browse.h"
#include "pc/crt/heap.h"
#include "pc/crt/stdio.h"

namespace vardolin {

namespace {

void finish(const char* start_dir) {
    dos_fn(dos_chdir, addr(start_dir));
    clear_screen();
}

}  // namespace

int main(int argc) {
    // 63 characters below the root with the backslash and NUL: held whole, so the
    // program always gets back to where it was started.
    char start_dir[cwd_size] = {};
    get_cwd(start_dir);
    if (argc != 1) return 0;

    show_title();

    file_list = static_cast<file_node*>(pc::zalloc(sizeof(file_node)));
    root_path = static_cast<char*>(pc::zalloc(path_size));
    if (file_list == nullptr || root_path == nullptr) {
        memory_notice("Not enough memory to catalogue the drive");
        finish(start_dir);
        return 0;
    }
    std::strcpy(root_path, "\\");
    scan_stopped = false;

    dos_fn(dos_chdir, addr("\\"));
    set_cursor(12, 20);
    pc::printf("directory: %s\n", "\\");
    set_cursor(26, 1);
    // The sort finds the runs of equal names anyway: the groups are made as it does.
    groups_made groups{nullptr, nullptr, false};
    scan_dirs(root_path, add_group, &groups);
    if (scan_stopped) memory_notice("Not enough memory: not every file was catalogued");

    browse(&groups);
    finish(start_dir);
    return 0;
}

}  // namespace vardolin
