// The console streams the program prints and reads through, the same on both machines
// (format.cpp and words.cpp are compiled into the stand-in and into the DOS build).
//
// printf collects text in the standard output buffer, which goes to standard output
// (INT 21h 40h) when a newline is written or 512 characters wait (each newline as
// CR LF). Arguments are checked against their conversions, so a 32-bit count can never
// be read as 16 bits: a mismatch is a fault of the caller, which the stand-in throws as
// std::logic_error naming it, and for which the DOS build prints nothing and answers -1.
// Conversions: %s, %d and %i, %u, %x and %X (both upper-case digits), %c, %f, %%; the
// flags - (left) and 0 (zeros after the sign); a width (%5s, %2d, %10.0f); a precision
// (the most characters of %s; for %f only 0: a double is written as a whole number,
// below 2^64); an l, which changes nothing, as every argument carries its own width.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace pc {

struct fmt_arg {
    enum kind_t { str, integer, real } kind;
    const char* s = nullptr;
    std::int64_t i = 0;
    double d = 0;

    fmt_arg(const char* v) : kind(str), s(v) {}
    fmt_arg(char* v) : kind(str), s(v) {}
    template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    fmt_arg(T v) : kind(integer), i(static_cast<std::int64_t>(v)) {}
    fmt_arg(double v) : kind(real), d(v) {}
    fmt_arg(float v) : kind(real), d(v) {}
};

namespace crt {
int vprint(const char* fmt, const fmt_arg* args, std::size_t n);
}

template <class... A>
int printf(const char* fmt, const A&... a) {
    const fmt_arg args[sizeof...(A) + 1] = {fmt_arg(a)..., fmt_arg(0)};
    return crt::vprint(fmt, args, sizeof...(A));
}

// Word input ("%s"): skip blanks, tabs and line ends, take up to the next one, leave the
// rest of the line for the next read. Reads a new line from standard input (echoed at
// the cursor) only when nothing unread is left.
enum class word_result {
    stored,    // buf holds the word and its NUL
    too_long,  // the word and its NUL did not fit in size bytes: the word was consumed,
               // buf holds an empty string
    end,       // standard input is at its end (Ctrl-Z or the end of a redirected file)
};
word_result scan_word(char* buf, std::size_t size);

}  // namespace pc
