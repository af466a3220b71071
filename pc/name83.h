// 8.3 names: the one set of rules for which bytes a DOS name may hold, folding to upper
// case, and the split of a name into base and extension.
//
// The valid bytes are A-Z, 0-9, 80h-FFh and ! # $ % & ' ( ) - @ ^ _ ` { } ~; a-z count
// only once folded. Folding is DOS's for the code page in use: a-z to A-Z, and the
// small letters of 80h-FFh to their capitals (codepage::upper), so a folded byte of
// 80h or above stays one and a folded name is canonical whenever its shape is. A
// canonical name is what the drive hands out and find returns: 1-8 valid bytes, then
// optionally "." and 1-3 more. Nothing here allocates except upper() on a whole name.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/codepage.h"

namespace pc::name83 {

constexpr std::size_t base_max = 8, ext_max = 3;

// A byte of an upper-case DOS name; false for a-z, NUL, blanks, dots and wildcards.
// Inline, as upper is: loops over every byte of every name call them.
inline constexpr std::array<bool, 256> valid_bytes = [] {
    std::array<bool, 256> v{};
    for (int c = 0; c < 256; ++c) v[c] = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
    for (unsigned char c : std::string_view("!#$%&'()-@^_`{}~")) v[c] = true;
    return v;
}();
constexpr bool valid_char(unsigned char c) { return valid_bytes[c]; }

// The fold of the current code page; ASCII bytes never look at its tables.
inline unsigned char upper(unsigned char c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
    return codepage::upper(c);
}
std::string upper(std::string_view name);

// The name split at its first dot; ext is empty when there is no dot or nothing after it.
struct parts {
    std::string_view base, ext;
    bool has_dot = false;
};
parts split(std::string_view name);

bool is_canonical(std::string_view name);

// upper(name) into out when that is a canonical name: its length (changed gets the
// places of the bytes the fold changed, as bits: of an ASCII name its a-z), else 0 and
// out and changed unspecified. One pass, for naming every host name of a directory.
std::size_t fold_canonical(std::string_view name, char (&out)[12], std::uint32_t& changed);

// The name is as DOS folds it: upper() would leave every byte as it is. A stored name
// that is not (a small letter of the code page, say) cannot be reached by any path.
bool is_folded(std::string_view name);

}  // namespace pc::name83
