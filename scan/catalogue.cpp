// The catalogue: its globals, its order (compare_names), add_file, which appends each
// found file behind the last node, sort_catalogue, which puts the whole list in order
// once the walk is over, and each_repeat, its runs of equal names.
//
// Invariants: the sentinel stays first; every node ever added is reachable from it
// whenever control can leave this file, so a run stopped mid-walk leaves a well-formed
// list, in the order found. After sort_catalogue the real nodes stand in ascending
// compare_names order and equal names in the order they were added: the list that
// inserting each node behind every node not greater would give. Most of that order is
// found while the walk goes on (order.cpp), so what is left at its end is one merge;
// nothing is allocated for it. A run of equal names is told of only once all its nodes
// are linked in order.
#include <bit>
#include <cstdint>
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

// Of the bytes of w, least significant first, those before its first zero byte: a mask
// of them, all ones when w holds no zero byte.
[[maybe_unused]] std::uint64_t before_zero(std::uint64_t w) {
    // The lowest bit set is the top bit of w's first zero byte (higher ones may be false).
    const std::uint64_t zero = (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
    return zero == 0 ? ~std::uint64_t{0} : ((zero & -zero) - 1) >> 7;
}

// The name of the block into the zero-filled field `to`, up to its NUL, which the
// field's 13 bytes always hold; bounded to 12 characters anyway. Where the machine has
// 64-bit words, as two words: bytes 0-7, then bytes 5-12, whose first three are the
// first word's last three.
void copy_name(char* to, const char* name) {
    if constexpr (sizeof(void*) >= 8 && std::endian::native == std::endian::little) {
        std::uint64_t lo, hi;
        std::memcpy(&lo, name, 8);
        std::memcpy(&hi, name + 5, 8);
        const std::uint64_t kept = before_zero(lo);
        lo &= kept;
        hi = ~kept != 0 ? lo >> 40 : hi & before_zero(hi & 0x00FFFFFFFFFFFFFFull);
        std::memcpy(to, &lo, 8);
        std::memcpy(to + 5, &hi, 8);
    } else {
        std::memcpy(to, name, strnlen(name, 12));
    }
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
    static_assert(sizeof block.name == 13 && sizeof node->name >= 13);
    copy_name(node->name, block.name);
    node->dir = path;
    last->next = node;
    last = node;
    order_add(node);
}

void each_repeat(const file_node* first, repeat_fn on_repeat, void* to) {
    while (first != nullptr) {
        std::size_t n = 1;
        const file_node* end = first->next;
        // Equal under compare_names is equal under strcmp, which is quicker at it.
        for (; end != nullptr && std::strcmp(end->name, first->name) == 0; end = end->next) ++n;
        if (n >= 2 && !on_repeat(first, n, to)) return;
        first = end;
    }
}

// The list is the nodes that were there before the pool began, the pooled ones, and
// those the pool had no room for, each part in found order: each part is sorted on its
// own and the three merged in that order, which keeps equal names as found. When the
// pool holds them all, as after a whole walk, its merge is the last and finds the runs.
void sort_catalogue(repeat_fn on_repeat, void* to) {
    node_run all{nullptr, nullptr};
    if (order_holds(file_list) && order_last() != nullptr) {
        file_node* after = order_after();
        file_node* beyond = order_last()->next;
        if (order_tells_runs && after == file_list && beyond == nullptr) {
            all = order_take(on_repeat, to);
            file_list->next = all.head;
            last = all.tail;
            return;
        }
        order_last()->next = nullptr;
        node_run before{nullptr, nullptr};
        if (after != file_list) {
            file_node* first = file_list->next;
            after->next = nullptr;
            before = sort_chain(first);
        }
        node_run pooled = order_take(nullptr, nullptr);
        all = merge_runs(merge_runs(before, pooled), sort_chain(beyond));
    } else {
        order_drop();
        all = sort_chain(file_list->next);
    }
    file_list->next = all.head;
    last = all.tail != nullptr ? all.tail : file_list;
    if (on_repeat != nullptr) each_repeat(all.head, on_repeat, to);
}

}  // namespace vardolin
