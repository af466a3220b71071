// The interrupt calls under pc::int21 and pc::int10 (dosrt/int.cpp).
#pragma once
#include <cstdint>

#include "pc/regs.h"

namespace pc::dosrt {

std::uint16_t data_segment();  // DS: the program's data segment, for the whole run

// INT 21h with DS and ES as given; DX, SI and DI go as 16-bit offsets in them.
void raw_int21(regs& r, std::uint16_t ds, std::uint16_t es);

}  // namespace pc::dosrt
