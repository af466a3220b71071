// The linked merge sort of catalogue nodes: for the nodes the pool does not hold (a
// list not built by add_file, or a drive larger than the pool), and to join the runs.
//
// Invariant: both relink the nodes they are given and allocate nothing; on equal names
// the node found first stays first.
#include "scan/order.h"

namespace vardolin {

node_run merge_runs(node_run a, node_run b) {
    if (a.head == nullptr) return b;
    if (b.head == nullptr) return a;
    // The last node is the greater tail; on equal names b's, which came later.
    file_node* tail = compare_names(b.tail->name, a.tail->name) < 0 ? a.tail : b.tail;
    file_node head{};
    file_node* out = &head;
    file_node* x = a.head;
    file_node* y = b.head;
    while (x != nullptr && y != nullptr) {
        if (compare_names(y->name, x->name) < 0) {
            out->next = y;
            y = y->next;
        } else {
            out->next = x;
            x = x->next;
        }
        out = out->next;
    }
    out->next = x != nullptr ? x : y;
    return {head.next, tail};
}

// Bottom-up, as a binary counter counts: run[k] holds a sorted run of 2^k nodes that
// came before all nodes in run[0..k-1]; each node taken in merges its way up.
node_run sort_chain(file_node* rest) {
    node_run run[64] = {};
    while (rest != nullptr) {
        node_run carry{rest, rest};
        rest = rest->next;
        carry.head->next = nullptr;
        int k = 0;
        for (; run[k].head != nullptr; ++k) {
            carry = merge_runs(run[k], carry);
            run[k] = {nullptr, nullptr};
        }
        run[k] = carry;
    }
    node_run all{nullptr, nullptr};
    for (const node_run& r : run) all = merge_runs(r, all);
    return all;
}

}  // namespace vardolin
