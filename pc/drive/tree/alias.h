// The ~N alias of a host name that is no valid 8.3 name, or that clashes with another
// once folded.
//
// The stem is made from the name in code page 437: leading dots dropped (a dot-name's
// dot is no separator), the rest split at its last dot; in both parts spaces and dots
// dropped, a-z folded, every other invalid byte made "_"; the base kept to six bytes
// (all that ~1..~9 leave room for), the extension to three. Which N a name gets is the
// name table's business (names.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pc::drive::detail {

struct alias_stem {
    std::string base, ext;
};
alias_stem stem_of(std::string_view dos_name);

// The base cut to 8 - len("~N") bytes, "~N", then "." and the extension if any.
// Empty when N is too large for eight bytes.
std::string alias_name(const alias_stem& stem, std::uint32_t n);

}  // namespace pc::drive::detail
