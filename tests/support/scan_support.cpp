// Helpers for the tests of the service layer, the scan and the run sequence.
#include "tests/support/scan_support.h"

#include <cstring>
#include <stdexcept>

#include "pc/crt/heap.h"
#include "pc/video/screen.h"
#include "scan/scan.h"

namespace scan_test {

bool screen_blank() {
    for (int r = 0; r < pc::video::rows; ++r)
        for (int c = 0; c < pc::video::cols; ++c)
            if (pc::video::at(r, c).ch != ' ' || pc::video::at(r, c).attr != 0x07) return false;
    return true;
}

void fill_screen() {
    for (int r = 0; r < pc::video::rows; ++r)
        for (int c = 0; c < pc::video::cols; ++c)
            pc::video::put(r, c, {static_cast<std::uint8_t>('A' + r), 0x70});
}

std::vector<std::pair<std::string, std::string>> catalogue() {
    std::vector<std::pair<std::string, std::string>> out;
    // Starts behind the sentinel, which stands for no file. file_list must already be set, as
    // scan_drive does.
    for (const vardolin::file_node* n = vardolin::file_list->next; n != nullptr; n = n->next)
        out.emplace_back(n->name, n->dir);
    return out;
}

void scan_drive() {
    using namespace vardolin;
    // The zeroed node has a null next, so the catalogue starts out empty.
    file_list = static_cast<file_node*>(pc::zalloc(sizeof(file_node)));
    root_path = static_cast<char*>(pc::zalloc(path_size));
    if (file_list == nullptr || root_path == nullptr) throw std::runtime_error("no memory");
    std::strcpy(root_path, "\\");
    // Cleared before the walk, so that a stop left over from an earlier one does not carry into
    // it.
    scan_stopped = false;
    dos_fn(0x3B, addr("\\"));
    scan_dirs(root_path);
}

}  // namespace scan_test
