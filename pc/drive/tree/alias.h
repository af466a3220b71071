// The ~N alias of a host name that is no valid 8.3 name, or that clashes with another
// once folded.
//
// The stem is made from the name in code page 437: leading dots dropped (a dot-name's
// dot is no separator), the rest split at its last dot; in both parts spaces and dots
// dropped, a-z folded, every other invalid byte made "_"; the base kept to six bytes
// (all that ~1..~9 leave room for), the extension to three. Which N a name gets is the
// name table's business (names.h). Nothing here allocates: a directory's names may
// need thousands of aliases at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pc::drive::detail {

struct alias_stem {
    // The base in the first six bytes, the extension in the last three, each padded
    // with 0s (no stem byte is 0), so that equal stems are equal bytes.
    char text[9] = {};
    std::uint8_t base_len = 0, ext_len = 0;
    std::string_view bytes() const { return {text, sizeof text}; }
    std::string_view base() const { return {text, base_len}; }
    std::string_view ext() const { return {text + 6, ext_len}; }
};
alias_stem stem_of(std::string_view dos_name);

// The base cut to 8 - len("~N") bytes, "~N", then "." and the extension if any, in
// out: its length, or 0 when N is too large for eight bytes.
std::size_t alias_name(const alias_stem& stem, std::uint32_t n, char (&out)[12]);

}  // namespace pc::drive::detail
