// The zero-filled heap over host memory.
//
// Invariant: handed_out() is the sum of the sizes of all blocks given since reset and
// never exceeds the ceiling. A block of 0 bytes is a distinct valid pointer that counts
// as 0 bytes. Blocks live until the next reset, which frees them all.
#include "pc/crt/heap.h"

#include <cstdlib>
#include <limits>
#include <vector>

namespace pc {
namespace {

std::size_t given = 0;
std::vector<void*> blocks;
std::size_t ceiling = std::numeric_limits<std::size_t>::max();

}  // namespace

void* zalloc(std::size_t bytes) {
    if (bytes > ceiling - given) return nullptr;
    void* p = std::calloc(1, bytes ? bytes : 1);
    if (!p) return nullptr;
    blocks.push_back(p);
    given += bytes;
    return p;
}

namespace heap {

void reset() {
    for (void* p : blocks) std::free(p);
    blocks.clear();
    given = 0;
    ceiling = std::numeric_limits<std::size_t>::max();
}

void set_ceiling(std::size_t bytes) { ceiling = bytes; }

std::size_t handed_out() { return given; }

}  // namespace heap
}  // namespace pc
