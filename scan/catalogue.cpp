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

// The merge of the sorted runs a and b, whose nodes came after a's; on equal names a's
// node goes first, so a merge keeps the order of equal names.
file_node* merge(file_node* a, file_node* b) {
    file_node head{};
    file_node* out = &head;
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
    return head.next;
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

// Bottom-up, as a binary counter counts: run[k] holds a sorted run of 2^k nodes that
// came before all nodes in run[0..k-1]; each node taken in merges its way up. So every
// merge is of nodes touched a moment ago, and each node is merged once per level.
// Nodes held in the runs meanwhile are only ever compared, never handed to the stand-in.
void sort_catalogue() {
    file_node* run[64] = {};
    file_node* rest = file_list->next;
    while (rest != nullptr) {
        file_node* carry = rest;
        rest = rest->next;
        carry->next = nullptr;
        int k = 0;
        for (; run[k] != nullptr; ++k) {
            carry = merge(run[k], carry);
            run[k] = nullptr;
        }
        run[k] = carry;
    }
    file_node* all = nullptr;
    for (file_node* r : run)
        if (r != nullptr) all = all != nullptr ? merge(r, all) : r;
    file_list->next = all;
    last = end_of(file_list);
}

}  // namespace vardolin
