// compare_names: the catalogue's order. Bytes are unsigned, so a name beginning with a
// byte of 80h or above follows every ASCII name; the NUL ends a prefix before any byte.
#include "scan/scan.h"

namespace vardolin {

int compare_names(const char* a, const char* b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    while (*x != 0 && *x == *y) {
        ++x;
        ++y;
    }
    return *x - *y;
}

}  // namespace vardolin
