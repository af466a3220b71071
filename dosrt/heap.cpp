// The zero-filled heap of the DOS build: the memory between the end of the program's
// data and the stack, in its 64 KB data segment. Nothing is freed.
//
// Invariant: next never passes limit; limit stays stack_reserve bytes below where the
// stack began, so a block can never overlap the stack of any call depth the program
// reaches (its deepest, a directory walk 32 levels down, uses a few KB).
#include "dosrt/dosrt.h"
#include "pc/crt/heap.h"

#include <cstring>

namespace pc {
namespace {

std::uintptr_t next = 0, limit = 0;

}  // namespace

namespace dosrt {

bool heap_start(std::uintptr_t first, std::uintptr_t stack_top) {
    next = (first + 1) & ~std::uintptr_t{1};
    if (stack_top < next + stack_reserve) return false;
    limit = stack_top - stack_reserve;
    return true;
}

}  // namespace dosrt

void* zalloc(std::size_t bytes) {
    // Even sizes keep every block on a word; a block of 0 bytes still takes a word, so it
    // is a pointer of its own.
    const std::size_t take = bytes ? (bytes + 1) & ~std::size_t{1} : 2;
    if (take < bytes || take > limit - next) return nullptr;
    void* p = reinterpret_cast<void*>(next);
    next += take;
    std::memset(p, 0, bytes);
    return p;
}

}  // namespace pc
