// The key queue, as DOS hands keys out: an ASCII byte, or 00h and a PC scan code.
// And the key-script parser of headless runs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc::keyboard {

// Scan codes of the extended keys.
namespace scan {
constexpr std::uint8_t f1 = 0x3B, f10 = 0x44, f11 = 0x85, f12 = 0x86;
constexpr std::uint8_t home = 0x47, up = 0x48, pgup = 0x49, left = 0x4B, right = 0x4D;
constexpr std::uint8_t end = 0x4F, down = 0x50, pgdn = 0x51, ins = 0x52, del = 0x53;
}  // namespace scan

void reset();                                   // empty queue
void push(std::uint8_t byte);                   // one byte
void push_extended(std::uint8_t scan_code);     // 00h, scan code
void push_bytes(const std::vector<std::uint8_t>& bytes);
bool ready();                  // a byte is waiting (asks the front end first, never blocks)
std::uint8_t peek();           // the waiting byte; only after ready()
std::uint8_t take();           // the next byte, waiting for one through the front end
void flush();                  // drop every waiting byte
std::size_t pending();

// "{Up}ab{Enter}" -> bytes. False, with a message naming the fault, for an unknown
// name or an unclosed brace.
bool parse_script(const std::string& script, std::vector<std::uint8_t>& out, std::string& error);

}  // namespace pc::keyboard
