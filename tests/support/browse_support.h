// Test helpers for the browser: catalogues and group lists made by hand, the whole
// screen as rows, and a front end that runs a step of the test each time the program
// waits for a key. Single rows are read through tests/support/screen.h.
//
// Everything made here lives as long as the helper object that made it; the program's
// own records (file_list, groups) point into it.
#pragma once
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "browse/browse.h"
#include "pc/keyboard/keyboard.h"
#include "pc/machine.h"
#include "pc/video/screen.h"
#include "tests/support/screen.h"

namespace browse_test {

using vardolin::dup_group;
using vardolin::file_node;

// Every row of the screen, all 80 columns each.
inline std::vector<std::string> screen_rows() {
    std::vector<std::string> v;
    for (int r = 0; r < pc::video::rows; ++r) v.push_back(support::row_cells(r));
    return v;
}

// Directory path strings in 64-byte buffers, as the scan makes them.
struct paths {
    std::deque<std::unique_ptr<char[]>> held;
    char* operator()(const std::string& p) {
        held.push_back(std::make_unique<char[]>(64));
        std::strncpy(held.back().get(), p.c_str(), 63);
        return held.back().get();
    }
};

// A catalogue behind a sentinel, in the order given; installs itself as file_list.
struct catalogue {
    paths dir;
    std::deque<file_node> nodes;
    file_node sentinel{};
    explicit catalogue(const std::vector<std::pair<std::string, std::string>>& entries) {
        file_node* last = &sentinel;
        for (const auto& [name, path] : entries) {
            nodes.push_back(file_node{});
            file_node& n = nodes.back();
            std::strncpy(n.name, name.c_str(), 13);
            n.dir = dir(path);
            last->next = &n;
            last = &n;
        }
        vardolin::file_list = &sentinel;
    }
    ~catalogue() { vardolin::file_list = nullptr; }
};

// A group list made by hand: one group per entry, linked in order.
struct group_list {
    paths dir;
    std::vector<dup_group*> groups;
    group_list() = default;
    group_list(const group_list&) = delete;
    group_list& operator=(const group_list&) = delete;
    dup_group* add(const std::string& name, const std::vector<std::string>& dirs) {
        auto* g = static_cast<dup_group*>(
            std::calloc(1, sizeof(dup_group) + dirs.size() * sizeof(char*)));
        std::strncpy(g->name, name.c_str(), 13);
        g->count = static_cast<std::int16_t>(dirs.size());
        for (std::size_t k = 0; k < dirs.size(); ++k) g->dirs[k] = dir(dirs[k]);
        if (!groups.empty()) {
            g->prev = groups.back();
            groups.back()->next = g;
        }
        groups.push_back(g);
        return g;
    }
    // A group named NAMEnn with n directories \Dnn\1 .. \Dnn\n.
    dup_group* add_sized(int n) {
        int id = static_cast<int>(groups.size());
        std::string tag = (id < 10 ? "0" : "") + std::to_string(id);
        std::vector<std::string> dirs;
        for (int k = 1; k <= n; ++k) dirs.push_back("\\D" + tag + "\\" + std::to_string(k));
        return add("NAME" + tag + ".TXT", dirs);
    }
    int index_of(const dup_group* g) const {
        for (std::size_t k = 0; k < groups.size(); ++k)
            if (groups[k] == g) return static_cast<int>(k);
        return -1;
    }
    ~group_list() {
        for (dup_group* g : groups) std::free(g);
    }
};

// Runs the next steps each time the program waits for a key, until one of them queues a
// key; with no step left the run stops as a headless run does.
struct stepping_front : pc::frontend {
    std::deque<std::function<void()>> steps;
    stepping_front() { pc::set_front(this); }
    ~stepping_front() override { pc::set_front(nullptr); }
    void wait_key() override {
        while (pc::keyboard::pending() == 0) {
            if (steps.empty()) throw pc::stop_waiting{};
            auto step = std::move(steps.front());
            steps.pop_front();
            step();
        }
    }
};

}  // namespace browse_test
