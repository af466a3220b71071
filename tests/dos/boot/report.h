// What the parts of the unreal-mode test image share: the ports, the report through
// COM1 and pointers into memory past 64 KB.
#pragma once
#include <cstdint>

namespace harness {

inline void outb(std::uint16_t port, std::uint8_t v) {
    asm volatile("outb %0, %1" : : "a"(v), "Nd"(port));
}
inline std::uint8_t inb(std::uint16_t port) {
    std::uint8_t v;
    asm volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

void put(const char* s);
void check(bool good, const char* what);  // one "ok" or "bad" line
extern bool all_good;                     // no "bad" line yet

// The linear address of data-segment offset 0 (the image's one segment).
constexpr std::uint32_t base = 0x10000;

// A pointer at offset at of the data segment. The offset goes through a register: clang
// in 16-bit mode encodes a constant address as a 16-bit displacement, cutting off what
// lies past 64 KB, so every address here must be computed, as the heap's always are.
template <class T>
T* far_at(std::uint32_t at) {
    asm("" : "+r"(at));
    return reinterpret_cast<T*>(at);
}

// The runtime's INT 21h (dosrt/far.cpp) against a stand-in for DOS on INT 21h.
void check_far_calls();

}  // namespace harness
