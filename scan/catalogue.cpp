// The catalogue: its globals, its order (compare_names), add_file, which appends each
// found file behind the last node, and sort_catalogue, which puts the whole list in
// order once the walk is over.
//
// Invariants: the sentinel stays first; every node ever added is reachable from it
// whenever control can leave this file, so a run stopped mid-walk leaves a well-formed
// list, in the order found. After sort_catalogue the real nodes stand in ascending
// compare_names order and equal names in the order they were added: the list that
// inserting each node behind every node not greater would give. Most of that order is
// found while the walk goes on (order.cpp), so what is left at its end is one merge;
// nothing is allocated for it.
#include <cstring>
#include "scan/order.h"
#include "scan/scan.h"
#include "pc/crt/heap.h"

namespace vardolin {

file_node* file_list = nullptr;
char* root_path = nullptr;
bool scan_stopped = false;

namespace {

file_node* last = nullptr;  // the node add_file links behind

file_node* end_of(file_node* n) {
    while (n->next != nullptr) n = n->next;
    return n;
}

}  // namespace

int compare_names(const char* a, const char* b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    while (*x != 0 && *x == *y) {
        ++x;
        ++y;
    }
    return *x - *y;
}

void start_catalogue() {
    last = end_of(file_list);
    order_start(last);
}

void add_file(const find_block& block, char* path) {
    auto* node = static_cast<file_node*>(pc::zalloc(sizeof(file_node)));
    if (node == nullptr) {
        scan_stopped = true;
        return;
    }
    // The block's name field always ends in a NUL within its 13 bytes; bound it anyway.
    std::memcpy(node->name, block.name, strnlen(block.name, sizeof block.name - 1));
    node->dir = path;
    last->next = node;
    last = node;
    order_add(node);
}

// The list is the nodes that were there before the pool began, the pooled ones, and
// those the pool had no room for, each part in found order: each part is sorted on its
// own and the three merged in that order, which keeps equal names as found.
void sort_catalogue() {
    node_run all{nullptr, nullptr};
    if (order_holds(file_list) && order_last() != nullptr) {
        file_node* after = order_after();
        file_node* beyond = order_last()->next;
        order_last()->next = nullptr;
        node_run before{nullptr, nullptr};
        if (after != file_list) {
            file_node* first = file_list->next;
            after->next = nullptr;
            before = sort_chain(first);
        }
        node_run pooled = order_take();
        if (before.head != nullptr || beyond != nullptr) order_forget_order();
        all = merge_runs(merge_runs(before, pooled), sort_chain(beyond));
    } else {
        order_drop();
        all = sort_chain(file_list->next);
    }
    file_list->next = all.head;
    last = all.tail != nullptr ? all.tail : file_list;
}

}  // namespace vardolin
