// The console device and standard input/output as DOS routes them.
//
// Standard input is the keyboard unless the start-up redirected it to a file of the
// drive; standard output is the console device unless redirected. Writing to the console
// device first looks at the keyboard: a waiting Ctrl-C is taken, "^C" CR LF is written
// and the run ends (throws pc::ctrl_c_end).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

namespace pc::dos {

// One byte of standard input without echo and without a Ctrl-C check (INT 21h 07h).
std::uint8_t stdin_raw();
// One byte of standard input for line input; a keyboard Ctrl-C ends the run here.
// False at the end of a redirected file.
bool stdin_line_byte(std::uint8_t& b);
bool stdin_is_keyboard();

// Bytes for standard output, newlines already as CR LF: to the redirected file, or
// through the console device (Ctrl-C check, then teletype).
void stdout_write(const char* bytes, std::size_t n);
// The console device itself, used by echo: Ctrl-C check, then teletype.
void console_write(const char* bytes, std::size_t n);

// Redirection hooks, set by the start-up through the drive; empty = the console.
// A reader returns -1 at the end of its file.
void set_stdin_reader(std::function<int()> reader);
void set_stdout_writer(std::function<void(const char*, std::size_t)> writer);
void reset_console();

}  // namespace pc::dos
