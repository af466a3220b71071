// The zero-filled heap, the program's only memory, on both machines: the stand-in's
// (heap.cpp) and the DOS build's (dosrt/heap.cpp). The program frees nothing.
//
// The stand-in's alone (heap::): a reset, like power-on, takes back every block, so that
// many runs in one process keep no memory of the ones before; a ceiling (--memory)
// bounds the bytes handed out in all, so a small machine's limit can be imposed and
// every failure reached.
#pragma once
#include <cstddef>

namespace pc {

void* zalloc(std::size_t bytes);  // zero-filled, or nullptr past the ceiling
// The program needs what these bytes of its own tables hold no more: the machine may
// take back the memory under them, and they hold unspecified values until written.
void discard(void* p, std::size_t bytes);

namespace heap {  // the stand-in's
void reset();                      // every block freed, nothing handed out, no ceiling
void set_ceiling(std::size_t bytes);
std::size_t handed_out();

// Another thread that makes pages resident ahead of the blocks cut from them (the
// drive's kit has one): soon asks it for the pages over a range and never waits, false
// when it cannot (the heap then does it itself, and asks no more); settle returns once
// nothing asked is under way, before the heap frees memory.
struct populator {
    bool (*soon)(void* from, std::size_t bytes);
    void (*settle)();
};
void populate_with(populator p);
}  // namespace heap

}  // namespace pc
