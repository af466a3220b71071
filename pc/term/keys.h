// Terminal keys to the bytes DOS hands out: an ASCII code, or 00h and a PC scan code.
#pragma once
#include <cstdint>
#include <vector>

namespace pc::term {

// One input event as wget_wch gives it: a curses key code (function_key) or a character.
// Nothing for keys the PC keyboard has no code for, or characters the code page lacks.
std::vector<std::uint8_t> key_bytes(bool function_key, std::uint32_t code);

}  // namespace pc::term
