// 8.3 names as directory slots hold them: eight bytes of base and three of extension,
// padded with blanks, a first byte E5h stored as 05h (E5h itself marks a free slot).
#include <algorithm>
#include <cstring>

#include "pc/fat/internal.h"
#include "pc/name83.h"

namespace pc::fat::detail {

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
    if (!name83::is_canonical(name)) return false;
    const name83::parts p = name83::split(name);
    std::memset(field, ' ', 11);
    std::copy(p.base.begin(), p.base.end(), field);
    std::copy(p.ext.begin(), p.ext.end(), field + 8);
    if (field[0] == 0xE5) field[0] = 0x05;
    return true;
}

std::uint8_t long_name_sum(const std::uint8_t* field) {
    std::uint8_t sum = 0;
    for (int k = 0; k < 11; ++k) sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + field[k]);
    return sum;
}

}  // namespace pc::fat::detail
