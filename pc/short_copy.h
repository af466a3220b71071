// Copying the few bytes of a name without a call to the library: in pieces of a fixed
// size that overlap, which the compiler turns into a load and a store each.
#pragma once
#include <cstddef>
#include <cstring>

namespace pc {

// The first n bytes of p into out (n at most what out holds; the rest of out as it
// was). For names and the sort keys made of their first bytes.
template <class Byte, std::size_t N>
inline void copy_short(const char* p, std::size_t n, Byte (&out)[N]) {
    static_assert(sizeof(Byte) == 1);
    if constexpr (N >= 16) {
        if (n >= 16) {
            std::memcpy(out, p, 16);
            std::memcpy(out + n - 16, p + n - 16, 16);
            return;
        }
    }
    if (n >= 8) {
        std::memcpy(out, p, 8);
        std::memcpy(out + n - 8, p + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(out, p, 4);
        std::memcpy(out + n - 4, p + n - 4, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<Byte>(p[i]);
    }
}

}  // namespace pc
