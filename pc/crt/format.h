// The printf conversions and the standard output buffer, one source for both machines:
// the stand-in compiles it into pc/, the DOS runtime into its executable. It needs no
// heap, no exceptions and no floating-point unit: a double (the program prints only
// sizes, as %.0f) is read from its bits and written as the host's C library writes it,
// and 64-bit values are divided in 16-bit pieces, so no division helper is called.
//
// Bytes leave through INT 21h 40h on handle 1, each newline as CR LF: the one path
// output takes on either machine.
#pragma once
#include <cstddef>

#include "pc/crt/stdio.h"

namespace pc::crt {

// What was wrong with a format; kind none when nothing was.
struct format_fault {
    enum kind_t { none, null_format, wrong_argument, unknown_conversion, ends_inside,
                  no_argument, extra_arguments, digits_after_point } kind = none;
    char letter = 0;              // the conversion concerned
    std::size_t index = 0;        // the argument concerned, from 0
    const char* wanted = nullptr; // wrong_argument: what the conversion takes
    std::size_t extra = 0;        // extra_arguments: how many
};

// The whole text of fmt with args into the output buffer, or nothing at all when the
// format and its arguments disagree: then -1 and the fault. Otherwise the count written.
int format_out(const char* fmt, const fmt_arg* args, std::size_t n, format_fault& fault);

// The text of a fault, "printf(\"FMT\"): WHAT", cut to fit size bytes with its NUL.
void describe(const char* fmt, const format_fault& fault, char* out, std::size_t size);

// Hand whatever waits in the output buffer to DOS.
void flush_stdout();
// The output buffer emptied, nothing written.
void reset_output();

}  // namespace pc::crt
