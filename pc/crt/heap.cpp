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
// Where another thread is lent for it (populate_with), that thread makes the next half
// stretch resident while the blocks of this one are cut, so no more is resident before
// use than without it. The heap never waits for it; making resident changes no byte,
// so a block may be written while its pages are being made resident. The chunk after
// the newest is opened as its last half stretch is asked for, so that the first blocks
// of the next are resident too.
#include "pc/crt/heap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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

// A chunk that blocks are cut from: its unused rest, and how far it was made resident
// (or asked to be).
struct room {
    char* next = nullptr;
    std::size_t left = 0;
    char* resident = nullptr;  // the bytes below this are resident, asked for, or left to fault in
    // Past this the cut needs keep_ahead: resident itself, or, while a helper is asked
    // ahead, half a stretch before it.
    std::uintptr_t due = 0;
};
room newest;  // blocks are cut from here
room spare;   // opened ahead, for the next blocks that do not fit the newest

heap::populator helper{};  // soon is null when there is none

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
constexpr std::size_t stretch = 64 * 1024;
// Asked of a helper while the one before it is used: two of them ahead at most, as much
// as the one stretch the heap alone makes resident.
constexpr std::size_t asked_stretch = stretch / 2;

const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));

char* page_up(const char* p) {
    return reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1));
}

char* page_down(const char* p) {
    return reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(p) & ~(page - 1));
}

// Makes r resident to a stretch past upto, to its end at most. Where the kernel cannot
// (an older one), each page faults in as before.
void make_resident_here(room& r, char* upto) {
    const auto from = reinterpret_cast<std::uintptr_t>(r.resident) & ~(page - 1);
    char* const to = std::min(page_up(upto + stretch), page_up(r.next + r.left));
    ::madvise(reinterpret_cast<void*>(from), reinterpret_cast<std::uintptr_t>(to) - from, MADV_POPULATE_WRITE);
    r.resident = to;
}

// Asks the helper for the whole pages of r's next half stretch; without one, the heap
// carries on alone. A page the chunk shares with its neighbour in the host's heap is
// never asked for: it faults in when first written.
void ask_ahead(room& r) {
    char* const from = page_up(r.resident);
    char* const last = page_down(r.next + r.left);
    char* const to = std::min(from + asked_stretch, last);
    if (!helper.soon(from, static_cast<std::size_t>(to - from))) {
        helper = {};
        return;
    }
    r.resident = to == last ? r.next + r.left : to;
}

void* own(std::size_t bytes) {
    void* p = std::calloc(1, bytes);
    if (p) owned.push_back(p);
    return p;
}

room open_chunk() {
    room r;
    r.next = static_cast<char*>(own(chunk_bytes));
    if (!r.next) return r;
    const std::size_t skip = -reinterpret_cast<std::uintptr_t>(r.next) & (line - 1);
    r.next += skip;
    r.left = chunk_bytes - skip;
    r.resident = r.next;
    return r;
}

// Keeps what is resident of the newest chunk a stretch ahead of its blocks. With a
// helper, the next half stretch (of the spare chunk, past the newest's end) is asked for
// while this one is used, so that the blocks' pages are mostly resident before they
// are cut; where it lags, they fault in as they are written. Out of line: most cuts
// need none of it.
[[gnu::noinline]] void keep_ahead() {
    if (HEAP_BLOCK_BY_BLOCK) return;
    if (newest.next > newest.resident) make_resident_here(newest, newest.next);
    const auto resident = [] { return reinterpret_cast<std::uintptr_t>(newest.resident); };
    if (helper.soon && reinterpret_cast<std::uintptr_t>(newest.next) + asked_stretch > resident()) {
        if (page_up(newest.resident) < page_down(newest.next + newest.left)) {
            ask_ahead(newest);
        } else if (!spare.next) {
            spare = open_chunk();
            if (spare.next) ask_ahead(spare);
        }
    }
    newest.due = helper.soon && !spare.next ? resident() - asked_stretch : resident();
}

// Past the room of the newest chunk, or a block of its own: out of line, so the common
// case in zalloc stays a few instructions.
[[gnu::noinline]] void* carve(std::size_t bytes) {
    if (bytes > std::numeric_limits<std::size_t>::max() - grain) return nullptr;
    const std::size_t need = bytes ? (bytes + grain - 1) / grain * grain : grain;
    if (need > own_past) return own(need);
    if (need > newest.left) {
        newest = spare.next ? spare : open_chunk();
        spare = {};
        if (!newest.next) return nullptr;
    }
    void* p = newest.next;
    newest.next += need;
    newest.left -= need;
    keep_ahead();
    return p;
}

}  // namespace

void* zalloc(std::size_t bytes) {
    if (bytes > ceiling - given) return nullptr;
    // 0 for a block of 0 bytes, and for one so large that rounding it up wraps around.
    const std::size_t need = (bytes + grain - 1) & ~(grain - 1);
    if (need - 1 < newest.left && need <= own_past) {
        void* p = newest.next;
        newest.next += need;
        newest.left -= need;
        if (reinterpret_cast<std::uintptr_t>(newest.next) > newest.due) keep_ahead();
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
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t from = (at + page - 1) & ~(page - 1);
    const std::uintptr_t to = (at + bytes) & ~(page - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

namespace heap {

void reset() {
    if (helper.settle) helper.settle();
    for (void* p : owned) std::free(p);
    owned.clear();
    newest = {};
    spare = {};
    given = 0;
    ceiling = std::numeric_limits<std::size_t>::max();
}

void set_ceiling(std::size_t bytes) { ceiling = bytes; }

std::size_t handed_out() { return given; }

void populate_with(populator p) { helper = p; }

}  // namespace heap
}  // namespace pc
