// SCAFFOLD: placeholder bodies so the tree links; the owner of this file replaces them.
#include "pc/dos/console.h"
#include "pc/keyboard/keyboard.h"
namespace pc::dos {
std::uint8_t stdin_raw() { return keyboard::take(); }
bool stdin_line_byte(std::uint8_t& b) { b = keyboard::take(); return true; }
bool stdin_is_keyboard() { return true; }
void stdout_write(const char*, std::size_t) {}
void console_write(const char*, std::size_t) {}
void set_stdin_reader(std::function<int()>) {}
void set_stdout_writer(std::function<void(const char*, std::size_t)>) {}
void reset_console() {}
}  // namespace pc::dos
