// add_file: one found entry into its sorted place in the catalogue.
//
// The walk goes from the sentinel past every node that is not greater, so a name equal
// to others goes behind all of them: equal names keep the order of discovery.
#include <cstring>
#include "scan/scan.h"
#include "pc/crt/heap.h"

namespace vardolin {

void add_file(const find_block& block, char* path) {
    auto* node = static_cast<file_node*>(pc::zalloc(sizeof(file_node)));
    if (node == nullptr) {
        scan_stopped = true;
        return;
    }
    // The block's name field always ends in a NUL within its 13 bytes; bound it anyway.
    std::memcpy(node->name, block.name, strnlen(block.name, sizeof block.name - 1));
    node->dir = path;

    file_node* before = file_list;
    while (before->next != nullptr && compare_names(before->next->name, node->name) <= 0)
        before = before->next;
    node->next = before->next;
    before->next = node;
}

}  // namespace vardolin
