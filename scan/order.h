// The catalogue's order kept on the side while the walk appends: every node add_file
// links in is also noted in a pool, in the order found, and each full chunk of the pool
// is sorted at once, while its nodes are still in the cache. The list itself is never
// touched until sort_catalogue, which merges the sorted chunks and relinks every pooled
// node in one pass.
//
// Invariant: between order_start and order_take the pool holds, in found order and
// chunk by chunk sorted, the first of the nodes linked behind the node given to
// order_start, up to its room; the nodes past them are only in the list.
#pragma once
#include "scan/scan.h"

namespace vardolin {

// A part of the catalogue in order: first node, last node (both null when empty).
struct node_run {
    file_node* head;
    file_node* tail;
};

// From here on the nodes linked behind `after` are the pool's.
void order_start(file_node* after);
// One node just linked behind the list's last; false when the pool is full (the node
// stays in the list all the same).
bool order_add(file_node* node);
// The most nodes pooled from the next order_start on (at most the pool's capacity, its
// default); a smaller room lets tests reach a drive larger than the pool. Returns the
// room before.
std::size_t order_room(std::size_t nodes);
// Whether the pool describes the list that starts at `list` (set by order_start).
bool order_holds(const file_node* list);
// The node behind which the pooled nodes begin, and the last node pooled.
file_node* order_after();
file_node* order_last();
// Forgets the pool.
void order_drop();
// A 16-bit machine's pool is small: most of its catalogue is sorted by the linked merge,
// and its runs are found in a pass after, with less code.
constexpr bool order_tells_runs = sizeof(void*) >= 8;
// The pooled nodes linked up in catalogue order, the last one's next null; the pool
// is empty afterwards. on_repeat, when given, is told of their runs of equal names
// (on a machine where order_tells_runs; elsewhere never).
node_run order_take(repeat_fn on_repeat, void* to);

// Stable merge of two runs, every node of a before every node of b in found order.
node_run merge_runs(node_run a, node_run b);
// Stable sort of a null-ended chain of nodes by relinking, nothing allocated.
node_run sort_chain(file_node* head);

}  // namespace vardolin
