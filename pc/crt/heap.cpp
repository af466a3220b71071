// SCAFFOLD: placeholder bodies so the tree links; the owner of this file replaces them.
#include "pc/crt/heap.h"
#include <cstdlib>
namespace pc {
void* zalloc(std::size_t bytes) { return std::calloc(1, bytes ? bytes : 1); }
namespace heap {
void reset() {}
void set_ceiling(std::size_t) {}
std::size_t handed_out() { return 0; }
}  // namespace heap
}  // namespace pc
