// Host names (UTF-8) to DOS names (code page 437) and back, through iconv.
// Every character code page 437 cannot show, and every byte that is no UTF-8, comes out
// as one NUL byte: NUL is never part of a host name nor a valid 8.3 character, so the
// naming rules see it as an invalid character without a second array.
#pragma once
#include <string>
#include <string_view>

namespace pc::drive::detail {

std::string to_cp437(std::string_view utf8);

// A DOS name (bytes of code page 437) as a host name in UTF-8; false if a byte has no
// character (never for the valid 8.3 characters).
bool to_utf8(std::string_view cp437, std::string& out);

}  // namespace pc::drive::detail
