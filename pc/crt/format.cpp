// The printf conversions and the standard output buffer (see format.h).
//
// Invariants: the buffer never holds a newline and never more than 511 characters
// between calls: a newline (as CR LF) or the 512th character hands it to DOS at once. A format is
// walked twice, first only to check it, so a faulty one prints nothing. A double is
// written from its exact binary value, rounded half to even at the last digit asked
// for, which is what the host's C library prints in its default rounding mode.
#include "pc/crt/format.h"

#include <cstdint>
#include <cstring>

#include "pc/regs.h"

namespace pc::crt {
namespace {

// ---- the output buffer

// A newline goes in as CR LF and hands the buffer over, so it ends the buffer: the one
// byte more is room for its CR, and the buffer is written as it stands.
constexpr std::size_t buffer_size = 512;
char out_buf[buffer_size + 1];
std::size_t out_len = 0;

void put_char(char c) {
    if (c == '\n') {
        out_buf[out_len++] = '\r';
        out_buf[out_len++] = '\n';
        flush_stdout();
        return;
    }
    out_buf[out_len++] = c;
    if (out_len >= buffer_size) flush_stdout();
}

// ---- numbers as text, in 16-bit pieces

// A nonnegative number of up to limbs*16 bits, least significant piece first.
constexpr int max_limbs = 72;  // 1,152 bits: a double's integer part, or its fraction
struct big {
    std::uint16_t limb[max_limbs];
    int limbs;  // pieces in use; the ones above are zero
};

void big_from(big& b, std::uint64_t v) {
    std::memset(b.limb, 0, sizeof b.limb);
    for (int k = 0; k < 4; ++k) b.limb[k] = static_cast<std::uint16_t>(v >> (16 * k));
    b.limbs = 4;
}

bool big_zero(const big& b) {
    for (int k = 0; k < b.limbs; ++k)
        if (b.limb[k]) return false;
    return true;
}

void big_shift_left(big& b, int bits) {
    const int whole = bits / 16, part = bits % 16;
    for (int k = max_limbs - 1; k >= 0; --k) {
        std::uint32_t v = k - whole >= 0 ? b.limb[k - whole] : 0;
        std::uint32_t below = k - whole - 1 >= 0 ? b.limb[k - whole - 1] : 0;
        b.limb[k] = static_cast<std::uint16_t>((v << part | below >> (16 - part)) & 0xFFFF);
    }
    b.limbs = max_limbs;
}

// b /= d, the remainder returned; d below 65536.
std::uint32_t big_divide(big& b, std::uint32_t d) {
    std::uint32_t rem = 0;
    for (int k = b.limbs - 1; k >= 0; --k) {
        const std::uint32_t cur = rem << 16 | b.limb[k];
        b.limb[k] = static_cast<std::uint16_t>(cur / d);
        rem = cur % d;
    }
    return rem;
}

// b *= m, m below 65536; what leaves the top is dropped (the caller leaves room).
void big_multiply(big& b, std::uint32_t m) {
    std::uint32_t carry = 0;
    for (int k = 0; k < b.limbs; ++k) {
        const std::uint32_t cur = b.limb[k] * m + carry;
        b.limb[k] = static_cast<std::uint16_t>(cur & 0xFFFF);
        carry = cur >> 16;
    }
}

bool big_bit(const big& b, int bit) { return (b.limb[bit / 16] >> (bit % 16)) & 1; }

// The decimal digits of b, most significant first, into out; b is used up.
int big_decimal(big& b, char* out) {
    char rev[360];
    int n = 0;
    do {
        std::uint32_t four = big_divide(b, 10000);
        for (int k = 0; k < 4; ++k) {
            rev[n++] = static_cast<char>('0' + four % 10);
            four /= 10;
        }
    } while (!big_zero(b));
    while (n > 1 && rev[n - 1] == '0') --n;
    for (int k = 0; k < n; ++k) out[k] = rev[n - 1 - k];
    return n;
}

int unsigned_text(std::uint64_t v, char* out) {
    big b;
    big_from(b, v);
    return big_decimal(b, out);
}

int signed_text(std::int64_t v, char* out) {
    if (v >= 0) return unsigned_text(static_cast<std::uint64_t>(v), out);
    out[0] = '-';
    return 1 + unsigned_text(0 - static_cast<std::uint64_t>(v), out + 1);
}

int hex_text(std::uint32_t v, char* out) {
    int n = 0;
    for (int shift = 28; shift >= 0; shift -= 4) {
        const int digit = static_cast<int>(v >> shift & 0xF);
        if (digit || n || shift == 0) out[n++] = "0123456789ABCDEF"[digit];
    }
    return n;
}

// Adds one at the last digit of the n digits in text; a carry out of the first digit
// puts a "1" before them. The count afterwards.
int round_up(char* text, int n, int first) {
    for (int k = n - 1; k >= first; --k) {
        if (text[k] == '.') continue;
        if (text[k] != '9') {
            ++text[k];
            return n;
        }
        text[k] = '0';
    }
    std::memmove(text + first + 1, text + first, static_cast<std::size_t>(n - first));
    text[first] = '1';
    return n + 1;
}

constexpr int max_precision = 100;

// d with precision digits after the point (6 when none is asked for), as text.
int real_text(double d, int precision, char* out) {
    if (precision < 0) precision = 6;
    if (precision > max_precision) precision = max_precision;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    const bool negative = bits >> 63;
    const int exponent = static_cast<int>(bits >> 52 & 0x7FF);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int n = 0;
    if (negative) out[n++] = '-';
    if (exponent == 0x7FF) {
        std::memcpy(out + n, mantissa ? "nan" : "inf", 3);
        return n + 3;
    }
    int shift = exponent - 1075;  // value = mantissa * 2^shift
    if (exponent) mantissa |= std::uint64_t{1} << 52;
    else shift = -1074;

    const int first = n;
    big whole, frac;
    big_from(whole, 0);
    big_from(frac, 0);
    int frac_bits = 0;
    if (shift >= 0) {
        big_from(whole, mantissa);
        big_shift_left(whole, shift);
    } else {
        frac_bits = -shift;
        big_from(whole, frac_bits < 64 ? mantissa >> frac_bits : 0);
        big_from(frac, frac_bits < 64 ? mantissa & ((std::uint64_t{1} << frac_bits) - 1) : mantissa);
        frac.limbs = max_limbs;
    }
    n += big_decimal(whole, out + n);
    const int point = n;
    if (precision) out[n++] = '.';
    for (int k = 0; k < precision; ++k) {
        big_multiply(frac, 10);
        // The digit is what now stands at and above bit frac_bits; it is then cleared.
        int digit = 0;
        for (int bit = 3; bit >= 0; --bit) {
            digit = digit << 1 | big_bit(frac, frac_bits + bit);
            const int at = frac_bits + bit;
            frac.limb[at / 16] = static_cast<std::uint16_t>(frac.limb[at / 16] & ~(1u << (at % 16)));
        }
        out[n++] = static_cast<char>('0' + digit);
    }
    // Round on what is left against one half of the last digit.
    if (frac_bits > 0 && !big_zero(frac)) {
        const bool half_bit = big_bit(frac, frac_bits - 1);
        bool above_half = false;
        for (int bit = frac_bits - 2; bit >= 0 && half_bit && !above_half; --bit)
            above_half = big_bit(frac, bit);
        const char last = out[precision ? n - 1 : point - 1];
        if (half_bit && (above_half || (last - '0') % 2 == 1)) n = round_up(out, n, first);
    }
    return n;
}

// ---- conversions

struct conversion {
    bool left = false, zero = false;
    int width = 0;
    int precision = -1;
    char letter = 0;
};

constexpr int max_field = 1000;

// Where a walk of the format puts its text: nowhere while checking.
struct writer {
    bool live;
    int count = 0;
    void put(char c) {
        if (live) put_char(c);
        ++count;
    }
    void repeat(char c, int times) {
        for (int k = 0; k < times; ++k) put(c);
    }
    void text(const char* s, int len) {
        for (int k = 0; k < len; ++k) put(s[k]);
    }
};

// body padded to the width: zeros after a sign for a number that asks for them.
void padded(writer& w, const char* body, int len, const conversion& c, bool numeric) {
    const int fill = c.width > len ? c.width - len : 0;
    if (c.left) {
        w.text(body, len);
        w.repeat(' ', fill);
    } else if (c.zero && numeric) {
        const int sign = len > 0 && body[0] == '-' ? 1 : 0;
        w.text(body, sign);
        w.repeat('0', fill);
        w.text(body + sign, len - sign);
    } else {
        w.repeat(' ', fill);
        w.text(body, len);
    }
}

bool convert(writer& w, const conversion& c, const fmt_arg& a, std::size_t index,
             format_fault& fault) {
    auto wrong = [&](const char* what) {
        fault.kind = format_fault::wrong_argument;
        fault.letter = c.letter;
        fault.index = index;
        fault.wanted = what;
        return false;
    };
    // Long enough for any double at the greatest precision, or a 64-bit number.
    char body[320 + 2 + max_precision + 2];
    switch (c.letter) {
    case 's': {
        if (a.kind != fmt_arg::str) return wrong("a string");
        const char* s = a.s ? a.s : "(null)";
        const std::size_t len = c.precision >= 0 ? strnlen(s, static_cast<std::size_t>(c.precision))
                                                 : std::strlen(s);
        padded(w, s, static_cast<int>(len), c, false);
        return true;
    }
    case 'd':
    case 'i':
        if (a.kind != fmt_arg::integer) return wrong("an integer");
        padded(w, body, signed_text(a.i, body), c, true);
        return true;
    case 'u':
        if (a.kind != fmt_arg::integer) return wrong("an integer");
        padded(w, body, unsigned_text(static_cast<std::uint32_t>(a.i), body), c, true);
        return true;
    case 'x':
    case 'X':
        if (a.kind != fmt_arg::integer) return wrong("an integer");
        padded(w, body, hex_text(static_cast<std::uint32_t>(a.i), body), c, true);
        return true;
    case 'c':
        if (a.kind != fmt_arg::integer) return wrong("a character");
        body[0] = static_cast<char>(a.i);
        padded(w, body, 1, c, false);
        return true;
    case 'f':
        if (a.kind != fmt_arg::real) return wrong("a floating-point number");
        padded(w, body, real_text(a.d, c.precision, body), c, true);
        return true;
    default:
        fault.kind = format_fault::unknown_conversion;
        fault.letter = c.letter;
        return false;
    }
}

int number(const char*& p) {
    int v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        if (v > max_field) v = max_field;
    }
    return v;
}

bool walk(const char* fmt, const fmt_arg* args, std::size_t n, writer& w, format_fault& fault) {
    std::size_t next = 0;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            w.put(*p);
            continue;
        }
        ++p;
        if (*p == '%') {
            w.put('%');
            continue;
        }
        conversion c;
        for (;; ++p) {
            if (*p == '-') c.left = true;
            else if (*p == '0') c.zero = true;
            else break;
        }
        c.width = number(p);
        if (*p == '.') {
            ++p;
            c.precision = number(p);
        }
        if (*p == 'l') ++p;  // long: the argument already carries its own width
        if (!*p) {
            fault.kind = format_fault::ends_inside;
            return false;
        }
        c.letter = *p;
        if (next >= n) {
            fault.kind = format_fault::no_argument;
            fault.letter = c.letter;
            return false;
        }
        if (!convert(w, c, args[next], next, fault)) return false;
        ++next;
    }
    if (next < n) {
        fault.kind = format_fault::extra_arguments;
        fault.extra = n - next;
        return false;
    }
    return true;
}

// Appends text to out while room is left, keeping the NUL.
struct text_out {
    char* out;
    std::size_t size, len = 0;
    void add(const char* s) {
        while (*s && len + 1 < size) out[len++] = *s++;
        out[len] = '\0';
    }
    void add(char c) {
        const char s[2] = {c, '\0'};
        add(s);
    }
    void add_number(std::uint64_t v) {
        char digits[24];
        digits[unsigned_text(v, digits)] = '\0';
        add(digits);
    }
};

}  // namespace

int format_out(const char* fmt, const fmt_arg* args, std::size_t n, format_fault& fault) {
    fault = format_fault{};
    if (!fmt) {
        fault.kind = format_fault::null_format;
        return -1;
    }
    writer check{false};
    if (!walk(fmt, args, n, check, fault)) return -1;
    writer out{true};
    walk(fmt, args, n, out, fault);
    return out.count;
}

void describe(const char* fmt, const format_fault& f, char* out, std::size_t size) {
    if (size == 0) return;
    text_out t{out, size};
    out[0] = '\0';
    if (f.kind == format_fault::null_format) {
        t.add("printf: null format");
        return;
    }
    t.add("printf(\"");
    t.add(fmt ? fmt : "");
    t.add("\"): ");
    switch (f.kind) {
    case format_fault::wrong_argument:
        t.add("argument ");
        t.add_number(f.index + 1);
        t.add(" of %");
        t.add(f.letter);
        t.add(" is not ");
        t.add(f.wanted);
        break;
    case format_fault::unknown_conversion:
        t.add("unknown conversion %");
        t.add(f.letter);
        break;
    case format_fault::ends_inside: t.add("the format ends inside a conversion"); break;
    case format_fault::no_argument:
        t.add("no argument for %");
        t.add(f.letter);
        break;
    case format_fault::extra_arguments:
        t.add_number(f.extra);
        t.add(" argument(s) more than the format uses");
        break;
    default: t.add("no fault"); break;
    }
}

void flush_stdout() {
    if (out_len == 0) return;
    regs r;
    r.ax = word(0x40, 0);
    r.bx = 1;
    r.cx = static_cast<std::uint16_t>(out_len);
    r.dx = reinterpret_cast<std::uintptr_t>(out_buf);
    // Emptied before the write: a Ctrl-C end during it must not show the text twice.
    out_len = 0;
    int21(r);
}

void reset_output() { out_len = 0; }

}  // namespace pc::crt
