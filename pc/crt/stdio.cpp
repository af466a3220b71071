// The stand-in's printf: the shared conversions (format.cpp), and a format that asks
// for something its arguments do not hold thrown as std::logic_error naming it.
#include "pc/crt/stdio.h"

#include <stdexcept>

#include "pc/crt/format.h"

namespace pc::crt {

int vprint(const char* fmt, const fmt_arg* args, std::size_t n) {
    format_fault fault;
    const int count = format_out(fmt, args, n, fault);
    if (count < 0) {
        char what[512];
        describe(fmt, fault, what, sizeof what);
        throw std::logic_error(what);
    }
    return count;
}

}  // namespace pc::crt
