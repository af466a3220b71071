// Addresses handed to DOS: a buffer of the program is an offset from its data segment,
// which DOS, in real mode, reaches only as a segment and a 16-bit offset below 1 MB.
// The rules are plain functions, so their test builds them for the host.
#pragma once
#include <cstdint>

namespace pc::dosrt {

struct far_ptr {
    std::uint16_t segment, offset;
};

// How DOS reaches the buffer at data-segment offset at, the segment's linear address
// being base: in the data segment as it is; below 1 MB as the segment and offset of its
// linear address (p); above, not at all, so it goes through a low buffer.
enum class reach : std::uint8_t { data, low, high };
reach place(std::uint32_t at, std::uint32_t base, far_ptr& p);

// What an INT 21h function does with the buffer a register points at, which tells how
// it goes through a low buffer: a path read up to its NUL, CX bytes written from it
// (40h), bytes read into it (3Fh), the 64-byte directory answer (47h), the disk
// transfer address (1Ah), which later finds fill. none: the function takes no buffer
// there, or one this runtime cannot pass through low memory.
enum class use : std::uint8_t { none, path_in, bytes_in, bytes_out, cwd_out, dta };
enum class reg : std::uint8_t { dx, si, di };
use buffer_use(std::uint8_t fn, reg r);

constexpr std::uint32_t path_bytes = 128;  // the longest path DOS takes, with its NUL

}  // namespace pc::dosrt
