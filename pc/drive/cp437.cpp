// UTF-8 <-> code page 437, one character at a time through iconv, ASCII copied as is
// (both encodings agree there). Each thread opens its converters once, when it first
// meets a character beyond ASCII.
#include "pc/drive/cp437.h"

#include <iconv.h>

namespace pc::drive::detail {
namespace {

// A converter per thread: a descriptor in use by two threads at once is not safe.
struct converter {
    iconv_t cd;
    converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~converter() {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    converter(const converter&) = delete;
    converter& operator=(const converter&) = delete;
};

iconv_t to_437() {
    thread_local converter c("CP437", "UTF-8");
    return c.cd;
}

iconv_t from_437() {
    thread_local converter c("UTF-8", "CP437");
    return c.cd;
}

// Length of the UTF-8 sequence at s[i], or 0 when the bytes there are no sequence.
std::size_t sequence_length(std::string_view s, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (c >= 0xF5) n = 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

// Converts exactly one character; false when cd cannot.
bool convert_one(iconv_t cd, std::string_view in, std::string& out) {
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char src[8];
    char dst[8];
    in.copy(src, in.size());
    char* ip = src;
    char* op = dst;
    std::size_t il = in.size(), ol = sizeof dst;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0) return false;
    out.append(dst, static_cast<std::size_t>(op - dst));
    return true;
}

}  // namespace

std::string to_cp437(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        std::size_t n = sequence_length(utf8, i);
        if (n == 0) {
            out.push_back('\0');
            ++i;
            continue;
        }
        std::string one;
        if (!convert_one(to_437(), utf8.substr(i, n), one) || one.size() != 1 ||
            static_cast<unsigned char>(one[0]) < 0x80)
            out.push_back('\0');  // no glyph of its own in code page 437
        else
            out += one;
        i += n;
    }
    return out;
}

bool to_utf8(std::string_view cp437, std::string& out) {
    out.clear();
    for (char ch : cp437) {
        if (static_cast<unsigned char>(ch) < 0x80) {
            if (ch == '\0') return false;
            out.push_back(ch);
        } else if (!convert_one(from_437(), std::string_view(&ch, 1), out)) {
            return false;
        }
    }
    return true;
}

}  // namespace pc::drive::detail
