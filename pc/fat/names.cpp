// 8.3 names as directory slots hold them: eight bytes of base and three of extension,
// padded with blanks, a first byte E5h stored as 05h (E5h itself marks a free slot).
#include <cstring>

#include "pc/fat/internal.h"

namespace pc::fat::detail {

namespace {

// The characters DOS allows in a name it creates.
bool allowed(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80 ||
           (c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr);
}

// Copies a field of 1..width allowed characters; false otherwise.
bool fill(const std::string& part, std::uint8_t* field, std::size_t width) {
    if (part.empty() || part.size() > width) return false;
    for (std::size_t k = 0; k < part.size(); ++k) {
        if (!allowed(static_cast<unsigned char>(part[k]))) return false;
        field[k] = static_cast<std::uint8_t>(part[k]);
    }
    return true;
}

}  // namespace

std::string name_of(const std::uint8_t* slot) {
    std::size_t base = 8, ext = 3;
    while (base > 0 && slot[base - 1] == ' ') --base;
    while (ext > 0 && slot[8 + ext - 1] == ' ') --ext;
    std::string name(reinterpret_cast<const char*>(slot), base);
    if (!name.empty() && slot[0] == 0x05) name[0] = static_cast<char>(0xE5);
    if (ext > 0) name.append(".").append(reinterpret_cast<const char*>(slot + 8), ext);
    return name;
}

bool pack_name(const std::string& name, std::uint8_t* field) {
    std::uint8_t out[11];
    std::memset(out, ' ', sizeof out);
    const std::size_t dot = name.find('.');
    if (!fill(name.substr(0, dot), out, 8)) return false;
    if (dot != std::string::npos && !fill(name.substr(dot + 1), out + 8, 3)) return false;
    if (out[0] == 0xE5) out[0] = 0x05;
    std::memcpy(field, out, sizeof out);
    return true;
}

std::uint8_t long_name_sum(const std::uint8_t* field) {
    std::uint8_t sum = 0;
    for (int k = 0; k < 11; ++k) sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + field[k]);
    return sum;
}

}  // namespace pc::fat::detail
