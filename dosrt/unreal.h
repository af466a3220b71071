// Unreal mode (dosrt/unreal.cpp): 4 GB limits on DS, ES and SS in real mode, the fault
// handlers that restore them after a reset, and the interrupt vectors they sit on. The
// DOS runtime and the tests' boot image share it.
#pragma once
#include <cstdint>

extern "C" {
void dosrt_unreal_enter();  // 4 GB limits, the segment values kept
void dosrt_unreal_leave();  // 64 KB limits, as real mode starts with
void dosrt_fault_0d();      // the handlers, vectors 0Dh (#GP, IRQ 5) and 0Ch (#SS, IRQ 4)
void dosrt_fault_0c();
}

namespace pc::dosrt {

// Whether the processor runs in V86 mode (PE set as SMSW reads it): no unreal mode then.
bool v86();

// Faults the handlers have mended since power-on.
std::uint32_t faults();

// A far pointer (segment << 16 | offset) at segment:offset replaced by v, interrupts off
// meanwhile; the one it held.
std::uint32_t swap_far(std::uint16_t segment, std::uint16_t offset, std::uint32_t v);

// Interrupt vectors as far pointers, read and written in the interrupt table directly.
std::uint32_t read_vector(std::uint8_t n);
std::uint32_t swap_vector(std::uint8_t n, std::uint32_t handler);  // the old one
std::uint32_t code_address(void (*handler)());

struct fault_vectors {
    std::uint32_t old_0d = 0, old_0c = 0;
};
void catch_faults(fault_vectors& found);
void release_faults(const fault_vectors& found);

// With the handlers in place: reads past 64 KB of DS and tells whether that faulted,
// that is whether the limits were real mode's. Either way they are 4 GB afterwards.
bool limits_were_small();

}  // namespace pc::dosrt
