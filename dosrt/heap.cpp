// The zero-filled heap of the DOS build, in tiers: first the memory between the end of
// the program's data and the stack, in its 64 KB data segment; then whatever further
// ranges the start-up adds (the largest conventional block, a locked XMS block), all
// reached as offsets from the data segment. Nothing is freed.
//
// Invariants: in each tier next never passes end, and a block lies in one tier whole;
// the first tier ends stack_reserve bytes below where the stack began, so a block can
// never overlap the stack of any call depth the program reaches (its deepest, a
// directory walk 32 levels down, uses a few KB). A block goes to the first tier with
// room for it, so a large one that does not fit what is left of a tier leaves that
// rest to later small ones.
#include "dosrt/dosrt.h"
#include "pc/crt/heap.h"

#include <cstring>

namespace pc {
namespace {

struct tier {
    std::uintptr_t next, end;
};
tier tiers[dosrt::max_tiers];
std::size_t count = 0;

}  // namespace

namespace dosrt {

bool heap_start(std::uintptr_t first, std::uintptr_t stack_top) {
    count = 0;
    const std::uintptr_t next = (first + 1) & ~std::uintptr_t{1};
    if (stack_top < next + stack_reserve) return false;
    tiers[count++] = {next, stack_top - stack_reserve};
    return true;
}

bool heap_add(std::uintptr_t first, std::uintptr_t end) {
    const std::uintptr_t next = (first + 1) & ~std::uintptr_t{1};
    if (count == dosrt::max_tiers || end <= next) return false;
    tiers[count++] = {next, end};
    return true;
}

std::size_t heap_tiers() { return count; }

std::uintptr_t heap_tier_bytes(std::size_t k) { return k < count ? tiers[k].end - tiers[k].next : 0; }

}  // namespace dosrt

void* zalloc(std::size_t bytes) {
    // Even sizes keep every block on a word; a block of 0 bytes still takes a word, so it
    // is a pointer of its own.
    const std::size_t take = bytes ? (bytes + 1) & ~std::size_t{1} : 2;
    if (take < bytes) return nullptr;
    for (std::size_t k = 0; k < count; ++k) {
        tier& t = tiers[k];
        if (take > t.end - t.next) continue;
        void* p = reinterpret_cast<void*>(t.next);
        t.next += take;
        std::memset(p, 0, bytes);
        return p;
    }
    return nullptr;
}

// DOS takes back nothing while the program runs.
void discard(void*, std::size_t) {}

}  // namespace pc
