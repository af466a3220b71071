// The duplicate groups: build_groups makes the list of repeated names in one pass over
// the sorted catalogue; remove_dir takes one directory out of a group.
//
// Each run of equal names becomes one group sized for the run, linked behind the last
// group made, so the list is in catalogue order and prev/next mirror each other. The
// catalogue is only read. When a group cannot be allocated the list ends with the groups
// made so far and the user is told; the header screen is then drawn again. A group is
// never unlinked: remove_dir closes the gap in its dirs and the group keeps its place.
#include <cstdint>
#include <cstring>
#include "browse/browse.h"
#include "pc/crt/heap.h"

namespace vardolin {

namespace {

// count is 16 bits; a run longer than that keeps its first copies.
constexpr int most_copies = INT16_MAX;

bool stopped = false;   // the last build_groups ran out of memory

constexpr std::size_t look_ahead = 16;  // nodes fetched this far ahead of the one read

dup_group* make_group(const file_node* start, int n) {
    auto* g = static_cast<dup_group*>(pc::zalloc(sizeof(dup_group) + n * sizeof(char*)));
    if (!g) return nullptr;
    std::memcpy(g->name, start->name, sizeof g->name);
    g->name[sizeof g->name - 1] = '\0';
    g->count = static_cast<std::int16_t>(n);
    const file_node* node = start;
    for (int k = 0; k < n; ++k, node = node->next) g->dirs[k] = node->dir;
    return g;
}

}  // namespace

bool groups_stopped() { return stopped; }

dup_group* build_groups() {
    stopped = false;
    dup_group* first = nullptr;
    dup_group* last = nullptr;
    const file_node* start = file_list ? file_list->next : nullptr;
    std::size_t at = 0;  // start's place behind the sentinel
    while (start) {
        int n = 1;
        const file_node* end = start->next;
        for (;; end = end->next) {
            // Following next alone waits for every node in turn.
            if constexpr (catalogue_prefetches) catalogue_prefetch(at + n + look_ahead);
            // Equal under compare_names is equal under strcmp, which is quicker at it.
            if (!end || std::strcmp(end->name, start->name) != 0) break;
            ++n;
        }
        if (n >= 2) {
            dup_group* g = make_group(start, n < most_copies ? n : most_copies);
            if (!g) {
                stopped = true;
                memory_notice("Not enough memory: not every duplicate is listed");
                show_header();  // nothing of the notice may stay beside the first page
                break;
            }
            g->prev = last;
            if (last)
                last->next = g;
            else
                first = g;
            last = g;
        }
        start = end;
        at += static_cast<std::size_t>(n);
    }
    return first;
}

// A line outside 1..count names no copy and changes nothing.
void remove_dir(dup_group& g, int line) {
    if (line < 1 || line > g.count) return;
    --g.count;
    for (int j = line; j <= g.count; ++j) g.dirs[j - 1] = g.dirs[j];
}

}  // namespace vardolin
