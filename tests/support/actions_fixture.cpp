// Test support for the file actions: the booted fixture tree, hand-made groups, the
// browser opened on them.
#include "tests/support/actions_fixture.h"

#include <cstring>
#include "pc/video/screen.h"

namespace actions_test {

namespace {

// The initializer runs the lambda once per process, not once per fixture.
const bool utc = [] {
    support::use_tz("UTC");
    return true;
}();

}  // namespace

drive_fixture::drive_fixture() {
    (void)utc;
    // The register block is global and outlives a test, so values left by an earlier one would
    // otherwise enter the next DOS call.
    vardolin::dos_regs = {};
}

// The group and its path strings live in storage_, so they are valid only as long as the fixture.
vardolin::dup_group* drive_fixture::group(const char* name,
                                          std::initializer_list<const char*> dirs) {
    // One zeroed buffer holds the struct and its trailing directory pointers. Growing a deque at
    // the end does not move its elements, so g stays valid while paths are added.
    auto& mem = storage_.emplace_back(sizeof(vardolin::dup_group) + dirs.size() * sizeof(char*), 0);
    auto* g = reinterpret_cast<vardolin::dup_group*>(mem.data());
    std::strncpy(g->name, name, sizeof g->name - 1);
    g->count = static_cast<std::int16_t>(dirs.size());
    int k = 0;
    for (const char* d : dirs) {
        auto& path = storage_.emplace_back(vardolin::path_size, 0);
        // Copies at most 63 characters; the zero fill supplies the NUL.
        std::strncpy(path.data(), d, vardolin::path_size - 1);
        g->dirs[k++] = path.data();
    }
    return g;
}

// Overwrites both links of each group, so groups can be linked again in another order.
void drive_fixture::link(std::initializer_list<vardolin::dup_group*> groups) {
    vardolin::dup_group* prev = nullptr;
    for (vardolin::dup_group* g : groups) {
        g->prev = prev;
        g->next = nullptr;
        if (prev) prev->next = g;
        prev = g;
    }
}

int cursor_row() { return pc::video::cursor_row(); }
int cursor_col() { return pc::video::cursor_col(); }

void open_browser(vardolin::browser& b, vardolin::dup_group* first, std::int16_t r) {
    b = vardolin::browser{};
    b.first_group = first;
    b.anchor = first;
    vardolin::show_header();
    vardolin::redraw(b);
    b.cur_row = r;
    vardolin::command_line(b);
}

// Closing at once frees the handle again, so asking does not change the answer. Returns 0 when the
// open fails.
int next_handle(drive_fixture&, const std::string& dos_path) {
    int h = vardolin::xopen(dos_path.c_str(), "r");
    if (h) vardolin::xclose(h);
    return h;
}

}  // namespace actions_test
