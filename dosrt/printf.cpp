// printf on DOS: the shared conversions (pc/crt/format.cpp). A format its arguments do
// not fit prints nothing and answers -1, as there is nothing to throw to.
#include "pc/crt/format.h"

namespace pc::crt {

int vprint(const char* fmt, const fmt_arg* args, std::size_t n) {
    format_fault fault;
    return format_out(fmt, args, n, fault);
}

}  // namespace pc::crt
