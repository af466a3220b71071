// The duplicate groups: add_group makes one group for a run of equal names of the
// sorted catalogue, told of the runs in order by the sort itself or by build_groups'
// one pass; remove_dir takes one directory out of a group.
//
// Each run of equal names becomes one group sized for the run, linked behind the last
// group made, so the list is in catalogue order and prev/next mirror each other. The
// catalogue is only read. When a group cannot be allocated the list ends with the groups
// made so far and, when the list is finished, the user is told; the header screen is
// then drawn again. A group is never unlinked: remove_dir closes the gap in its dirs and
// the group keeps its place.
#include <cstdint>
#include <cstring>
#include "browse/browse.h"
#include "pc/crt/heap.h"

namespace vardolin {

namespace {

// count is 16 bits; a run longer than that keeps its first copies.
constexpr std::size_t most_copies = INT16_MAX;

bool stopped = false;   // the last list finished ran out of memory

}  // namespace

bool add_group(const file_node* first, std::size_t n, void* to) {
    auto& list = *static_cast<groups_made*>(to);
    if (list.stopped) return false;
    if (n > most_copies) n = most_copies;
    auto* g = static_cast<dup_group*>(pc::zalloc(sizeof(dup_group) + n * sizeof(char*)));
    if (!g) {
        list.stopped = true;
        return false;
    }
    std::memcpy(g->name, first->name, sizeof g->name);
    g->name[sizeof g->name - 1] = '\0';
    g->count = static_cast<std::int16_t>(n);
    const file_node* node = first;
    for (std::size_t k = 0; k < n; ++k, node = node->next) g->dirs[k] = node->dir;
    g->prev = list.last;
    if (list.last)
        list.last->next = g;
    else
        list.first = g;
    list.last = g;
    return true;
}

dup_group* finish_groups(groups_made& list) {
    stopped = list.stopped;
    if (stopped) {
        memory_notice("Not enough memory: not every duplicate is listed");
        show_header();  // nothing of the notice may stay beside the first page
    }
    return list.first;
}

bool groups_stopped() { return stopped; }

dup_group* build_groups() {
    groups_made list{nullptr, nullptr, false};
    if (file_list != nullptr) each_repeat(file_list->next, add_group, &list);
    return finish_groups(list);
}

// A line outside 1..count names no copy and changes nothing.
void remove_dir(dup_group& g, int line) {
    if (line < 1 || line > g.count) return;
    --g.count;
    for (int j = line; j <= g.count; ++j) g.dirs[j - 1] = g.dirs[j];
}

}  // namespace vardolin
