// The one floating-point helper the program needs without a coprocessor: an unsigned
// 32-bit integer to a double (the sizes it prints through %.0f), built from its bits.
// With soft float a double travels as its 64-bit pattern, so it returns that.
#include <cstdint>

extern "C" std::uint64_t __floatunsidf(std::uint32_t v) {
    if (v == 0) return 0;
    int top = 31;
    while (!(v >> top & 1)) --top;
    const std::uint64_t exponent = static_cast<std::uint64_t>(1023 + top) << 52;
    const std::uint64_t fraction = (static_cast<std::uint64_t>(v) << (52 - top)) &
                                   ((std::uint64_t{1} << 52) - 1);
    return exponent | fraction;
}
