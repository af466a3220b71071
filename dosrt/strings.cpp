// The C string functions the program and the runtime call, for the DOS build, where no
// C library is linked. Plain byte loops: the compiler is told the code is freestanding,
// so it never turns one of them back into a call to itself.
#include <cstddef>

extern "C" {

int memcmp(const void* a, const void* b, std::size_t n) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (; n; --n, ++x, ++y)
        if (*x != *y) return *x - *y;
    return 0;
}

void* memcpy(void* to, const void* from, std::size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    while (n--) *d++ = *s++;
    return to;
}

// Overlapping ranges: copied from the end when the target lies above the source.
void* memmove(void* to, const void* from, std::size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    if (d <= s) return memcpy(to, from, n);
    while (n--) d[n] = s[n];
    return to;
}

void* memset(void* to, int c, std::size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    while (n--) *d++ = static_cast<unsigned char>(c);
    return to;
}

int strcmp(const char* a, const char* b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    for (; *x && *x == *y; ++x, ++y) {
    }
    return *x - *y;
}

char* strcpy(char* to, const char* from) {
    char* d = to;
    while ((*d++ = *from++) != '\0') {
    }
    return to;
}

std::size_t strlen(const char* s) {
    const char* p = s;
    while (*p) ++p;
    return static_cast<std::size_t>(p - s);
}

std::size_t strnlen(const char* s, std::size_t most) {
    std::size_t n = 0;
    while (n < most && s[n]) ++n;
    return n;
}

}  // extern "C"
