// The printf conversions and the standard output buffer (see format.h).
//
// Invariants: the buffer never holds a newline and never more than 511 characters
// between calls: a newline (as CR LF) or the 512th character hands it to DOS at once. A format is
// walked twice, first only to check it, so a faulty one prints nothing. A double is
// written only as a whole number (%.0f), from its exact binary value rounded half to
// even, which is what the host's C library prints in its default rounding mode.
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

// ---- numbers as text

// v's decimal digits, the count returned. v is divided by ten in 16-bit pieces, so the
// 16-bit build calls no 64-bit division helper.
int unsigned_text(std::uint64_t v, char* out) {
    std::uint16_t piece[4];
    for (int k = 0; k < 4; ++k) piece[k] = static_cast<std::uint16_t>(v >> (16 * k));
    char rev[20];
    int n = 0;
    for (bool more = true; more;) {
        std::uint32_t rem = 0;
        more = false;
        for (int k = 3; k >= 0; --k) {
            const std::uint32_t cur = rem << 16 | piece[k];
            piece[k] = static_cast<std::uint16_t>(cur / 10);
            rem = cur % 10;
            more = more || piece[k];
        }
        rev[n++] = static_cast<char>('0' + rem);
    }
    for (int k = 0; k < n; ++k) out[k] = rev[n - 1 - k];
    return n;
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

// "%.0f" of d as the host's C library writes it: rounded half to even, a sign for any
// negative value, "-0" too. Read from the bits, so no floating-point code runs. -1 for
// 2^64 and beyond, infinities and NaNs: the program prints only sizes, far below.
int whole_text(double d, char* out) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    const int exponent = static_cast<int>(bits >> 52 & 0x7FF);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    if (exponent) mantissa |= std::uint64_t{1} << 52;
    const int shift = (exponent ? exponent : 1) - 1075;  // d = mantissa * 2^shift
    if (shift > 11) return -1;
    std::uint64_t whole = 0;  // below one half when shift < -53
    if (shift >= 0) {
        whole = mantissa << shift;
    } else if (shift >= -53) {
        whole = mantissa >> -shift;
        const std::uint64_t rest = mantissa & ((std::uint64_t{1} << -shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (-shift - 1);
        if (rest > half || (rest == half && (whole & 1))) ++whole;
    }
    const int sign = bits >> 63 ? 1 : 0;
    out[0] = '-';
    return sign + unsigned_text(whole, out + sign);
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
    void text(const char* s, int len) {
        if (live)
            for (int k = 0; k < len; ++k) put_char(s[k]);
        count += len;
    }
    void put(char c) { text(&c, 1); }
    void repeat(char c, int times) {
        for (int k = 0; k < times; ++k) put(c);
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
    char body[24];  // a sign and the 20 digits of a 64-bit number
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
        if (c.precision != 0) {
            fault.kind = format_fault::digits_after_point;
            return false;
        }
        if (const int len = whole_text(a.d, body); len >= 0) {
            padded(w, body, len, c, true);
            return true;
        }
        return wrong("a finite number below 2^64");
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
            const char* run = p;
            while (p[1] != '\0' && p[1] != '%') ++p;
            w.text(run, static_cast<int>(p - run + 1));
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
    case format_fault::digits_after_point:
        t.add("%f is written only with no digits after the point, as %.0f");
        break;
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
