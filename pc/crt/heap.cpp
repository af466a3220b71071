// The zero-filled heap over host memory.
//
// Invariant: handed_out() is the sum of the sizes of all blocks given since reset and
// never exceeds the ceiling. A block of 0 bytes is a distinct valid pointer that counts
// as 0 bytes. Blocks live until the next reset, which frees them all.
//
// Small blocks are cut one after another from chunks of 1 MiB, as a DOS heap lays them
// out: a million catalogue nodes then cost their own 32 bytes each, not a host
// allocation's header and a pointer to free it by. Under AddressSanitizer every block
// is an allocation of its own, so that a write past one is caught.
//
// discard gives the pages of a table the program is done with back to the host (the
// program's static tables; the heap's own blocks are never discarded).
//
// A chunk's blocks begin on a cache line, so a block of 32 bytes, a catalogue node, never
// straddles two lines while the blocks before it in the chunk were multiples of 32.
//
// A chunk's pages are made resident a stretch at a time, just ahead of the blocks cut
// from them: one call to the kernel for the stretch, where each page's first touch
// would fault on its own, and never more than a stretch resident before it is used.
#include "pc/crt/heap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define HEAP_BLOCK_BY_BLOCK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEAP_BLOCK_BY_BLOCK 1
#endif
#endif
#ifndef HEAP_BLOCK_BY_BLOCK
#define HEAP_BLOCK_BY_BLOCK 0
#endif

namespace pc {
namespace {

constexpr std::size_t grain = alignof(std::max_align_t);
constexpr std::size_t chunk_bytes = std::size_t{1} << 20;
constexpr std::uintptr_t line = 64;
// A block larger than this gets its own allocation, so little of a chunk is left unused.
constexpr std::size_t own_past = HEAP_BLOCK_BY_BLOCK ? 0 : chunk_bytes / 8;

std::size_t given = 0;
std::size_t ceiling = std::numeric_limits<std::size_t>::max();
std::vector<void*> owned;  // every host allocation, chunks and large blocks
char* next = nullptr;      // the unused rest of the newest chunk
std::size_t left = 0;
char* resident = nullptr;  // of the newest chunk, the bytes below this were made resident

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
constexpr std::size_t stretch = 64 * 1024;

// Makes the newest chunk resident past upto by a stretch, to its end at most. Where
// the kernel cannot (an older one), each page faults in as before.
void make_resident(char* upto) {
    if (HEAP_BLOCK_BY_BLOCK || upto <= resident) return;
    static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(resident) & ~(page - 1);
    auto to = (reinterpret_cast<std::uintptr_t>(upto) + stretch + page - 1) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(next + left);
    if (to > end) to = (end + page - 1) & ~(page - 1);
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    resident = reinterpret_cast<char*>(to);
}

void* own(std::size_t bytes) {
    void* p = std::calloc(1, bytes);
    if (p) owned.push_back(p);
    return p;
}

// Past the room of the newest chunk, or a block of its own: out of line, so the common
// case in zalloc stays a few instructions.
[[gnu::noinline]] void* carve(std::size_t bytes) {
    if (bytes > std::numeric_limits<std::size_t>::max() - grain) return nullptr;
    const std::size_t need = bytes ? (bytes + grain - 1) / grain * grain : grain;
    if (need > own_past) return own(need);
    if (need > left) {
        next = static_cast<char*>(own(chunk_bytes));
        if (!next) {
            left = 0;
            return nullptr;
        }
        const std::size_t skip = -reinterpret_cast<std::uintptr_t>(next) & (line - 1);
        next += skip;
        left = chunk_bytes - skip;
        resident = next;
    }
    void* p = next;
    next += need;
    left -= need;
    make_resident(next);
    return p;
}

}  // namespace

void* zalloc(std::size_t bytes) {
    if (bytes > ceiling - given) return nullptr;
    // 0 for a block of 0 bytes, and for one so large that rounding it up wraps around.
    const std::size_t need = (bytes + grain - 1) & ~(grain - 1);
    if (need - 1 < left && need <= own_past) {
        void* p = next;
        next += need;
        left -= need;
        make_resident(next);
        given += bytes;
        return p;
    }
    void* p = carve(bytes);
    if (!p) return nullptr;
    given += bytes;
    return p;
}

// Only whole pages inside the range go back: the rest may be another table's.
void discard(void* p, std::size_t bytes) {
    static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t from = (at + page - 1) & ~(page - 1);
    const std::uintptr_t to = (at + bytes) & ~(page - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

namespace heap {

void reset() {
    for (void* p : owned) std::free(p);
    owned.clear();
    next = nullptr;
    left = 0;
    resident = nullptr;
    given = 0;
    ceiling = std::numeric_limits<std::size_t>::max();
}

void set_ceiling(std::size_t bytes) { ceiling = bytes; }

std::size_t handed_out() { return given; }

}  // namespace heap
}  // namespace pc
