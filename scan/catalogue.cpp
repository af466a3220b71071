// The catalogue: its globals, its order (compare_names), add_file, which appends each
// found file behind the last node, and sort_catalogue, which puts the whole list in
// order once the walk is over.
//
// Invariants: the sentinel stays first; every node ever added is reachable from it
// whenever control can leave this file, so a run stopped mid-walk leaves a well-formed
// list. After sort_catalogue the real nodes stand in ascending compare_names order and
// equal names in the order they were added: the list that inserting each node behind
// every node not greater would give, in n log n steps instead of n squared. The sort
// relinks the nodes it has and allocates nothing.
#include <cstring>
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

// Cuts the list after its first n nodes and returns what followed them.
file_node* cut_after(file_node* run, std::size_t n) {
    for (std::size_t i = 1; run != nullptr && i < n; ++i) run = run->next;
    if (run == nullptr) return nullptr;
    file_node* rest = run->next;
    run->next = nullptr;
    return rest;
}

// Links the merge of the runs a and b behind out and returns the merged run's last
// node. On equal names a's node goes first, so a pass keeps the order of equal names.
file_node* merge(file_node* a, file_node* b, file_node* out) {
    while (a != nullptr && b != nullptr) {
        if (compare_names(b->name, a->name) < 0) {
            out->next = b;
            b = b->next;
        } else {
            out->next = a;
            a = a->next;
        }
        out = out->next;
    }
    out->next = a != nullptr ? a : b;
    return end_of(out);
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

void start_catalogue() { last = end_of(file_list); }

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
}

// Bottom-up: pass after pass merges neighbouring runs of width nodes into runs of twice
// that, rebuilding the list behind the sentinel, until one run is left. Nodes held out
// of the list meanwhile are only ever compared, never handed to the stand-in.
void sort_catalogue() {
    for (std::size_t width = 1;; width *= 2) {
        file_node* rest = file_list->next;
        file_node* out = file_list;
        std::size_t runs = 0;
        while (rest != nullptr) {
            file_node* a = rest;
            file_node* b = cut_after(a, width);
            rest = cut_after(b, width);
            out = merge(a, b, out);
            ++runs;
        }
        if (runs <= 1) {
            last = out;
            return;
        }
    }
}

}  // namespace vardolin
