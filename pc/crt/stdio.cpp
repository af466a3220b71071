// Formatted output into the standard output buffer, and the buffer itself.
//
// Invariants: the buffer never holds a newline and never more than 511 characters
// between calls: a newline or the 512th character hands it to DOS at once, each newline
// as CR LF. Arguments are checked against their conversions one by one; a format that
// asks for something its arguments do not hold throws std::logic_error naming it.
#include "pc/crt/stdio.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "pc/crt/startup.h"
#include "pc/crt/streams.h"
#include "pc/dos/console.h"

namespace pc::crt {
namespace {

constexpr std::size_t buffer_size = 512;
std::string out_buf;

void put_char(char c) {
    out_buf += c;
    if (c == '\n' || out_buf.size() >= buffer_size) flush_stdout();
}

void put_text(const std::string& s) {
    for (char c : s) put_char(c);
}

[[noreturn]] void fault(const char* fmt, const std::string& what) {
    throw std::logic_error("printf(\"" + std::string(fmt) + "\"): " + what);
}

struct conversion {
    bool left = false, zero = false;
    int width = 0;
    int precision = -1;
    char letter = 0;  // the conversion itself: s, d, x, c, f, ...
};

std::string padded(std::string body, const conversion& c, bool numeric) {
    if (static_cast<int>(body.size()) >= c.width) return body;
    const std::size_t fill = static_cast<std::size_t>(c.width) - body.size();
    if (c.left) return body + std::string(fill, ' ');
    if (c.zero && numeric) {
        const std::size_t sign = !body.empty() && body[0] == '-' ? 1 : 0;
        return body.insert(sign, fill, '0');
    }
    return std::string(fill, ' ') + body;
}

std::string hex_text(std::uint32_t v) {
    std::string s;
    do {
        s.insert(s.begin(), "0123456789ABCDEF"[v & 0xF]);
        v >>= 4;
    } while (v);
    return s;
}

std::string real_text(double d, int precision) {
    char tmp[512];
    // Doubles past 1e308 need 309 digits; precision is capped so the text fits.
    std::snprintf(tmp, sizeof tmp, "%.*f", precision < 0 ? 6 : std::min(precision, 100), d);
    return tmp;
}

// One conversion with its argument -> its text.
std::string convert(const char* fmt, const conversion& c, const fmt_arg& a, std::size_t index) {
    auto want = [&](fmt_arg::kind_t k, const char* what) {
        if (a.kind != k)
            fault(fmt, "argument " + std::to_string(index + 1) + " of %" + std::string(1, c.letter) +
                           " is not " + what);
    };
    switch (c.letter) {
    case 's': {
        want(fmt_arg::str, "a string");
        std::string body = a.s ? a.s : "(null)";
        if (c.precision >= 0 && body.size() > static_cast<std::size_t>(c.precision))
            body.resize(static_cast<std::size_t>(c.precision));
        return padded(body, c, false);
    }
    case 'd':
    case 'i':
        want(fmt_arg::integer, "an integer");
        return padded(std::to_string(a.i), c, true);
    case 'u':
        want(fmt_arg::integer, "an integer");
        return padded(std::to_string(static_cast<std::uint32_t>(a.i)), c, true);
    case 'x':
    case 'X':
        want(fmt_arg::integer, "an integer");
        return padded(hex_text(static_cast<std::uint32_t>(a.i)), c, true);
    case 'c':
        want(fmt_arg::integer, "a character");
        return padded(std::string(1, static_cast<char>(a.i)), c, false);
    case 'f':
        want(fmt_arg::real, "a floating-point number");
        return padded(real_text(a.d, c.precision), c, true);
    default:
        fault(fmt, std::string("unknown conversion %") + c.letter);
    }
}

}  // namespace

int vprint(const char* fmt, const fmt_arg* args, std::size_t n) {
    if (!fmt) throw std::logic_error("printf: null format");
    // The whole text is built first, so a faulty format prints nothing.
    std::string text;
    std::size_t next = 0;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            text += *p;
            continue;
        }
        ++p;
        if (*p == '%') {
            text += '%';
            continue;
        }
        conversion c;
        for (;; ++p) {
            if (*p == '-') c.left = true;
            else if (*p == '0') c.zero = true;
            else break;
        }
        while (*p >= '0' && *p <= '9') c.width = std::min(c.width * 10 + (*p++ - '0'), 1000);
        if (*p == '.') {
            c.precision = 0;
            ++p;
            while (*p >= '0' && *p <= '9') c.precision = std::min(c.precision * 10 + (*p++ - '0'), 1000);
        }
        if (*p == 'l') ++p;  // long: the argument already carries its own width
        if (!*p) fault(fmt, "the format ends inside a conversion");
        c.letter = *p;
        if (next >= n) fault(fmt, std::string("no argument for %") + c.letter);
        text += convert(fmt, c, args[next], next);
        ++next;
    }
    if (next < n) fault(fmt, std::to_string(n - next) + " argument(s) more than the format uses");
    put_text(text);
    return static_cast<int>(text.size());
}

void flush_stdout() {
    if (out_buf.empty()) return;
    std::string bytes;
    bytes.reserve(out_buf.size() + 8);
    for (char c : out_buf) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    // Emptied before the write: a Ctrl-C end during it must not show the text twice.
    out_buf.clear();
    dos::stdout_write(bytes.data(), bytes.size());
}

void reset_output() { out_buf.clear(); }

}  // namespace pc::crt
