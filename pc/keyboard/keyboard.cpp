// SCAFFOLD: placeholder bodies so the tree links; the owner of this file replaces them.
#include "pc/keyboard/keyboard.h"
#include "pc/machine.h"
namespace pc::keyboard {
void reset() {}
void push(std::uint8_t) {}
void push_extended(std::uint8_t) {}
void push_bytes(const std::vector<std::uint8_t>&) {}
bool ready() { return false; }
std::uint8_t peek() { return 0; }
std::uint8_t take() { front().wait_key(); return 0; }
void flush() {}
std::size_t pending() { return 0; }
bool parse_script(const std::string&, std::vector<std::uint8_t>&, std::string& e) { e = "scaffold"; return false; }
}  // namespace pc::keyboard
