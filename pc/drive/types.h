// The words the drive's face is spoken in, shared by both drives and the FAT core:
// a directory as DOS components, a find entry, the attribute bits and the DOS error
// codes every call answers. Plain values only, so that anything may include it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "pc/short_copy.h"

namespace pc::drive {

// A directory by its DOS components below the root: {} is the root, {"DOS", "UTIL"} is
// \DOS\UTIL. Components are canonical: upper-case valid 8.3 names, no "." or "..".
using path = std::vector<std::string>;

namespace attr {
constexpr std::uint8_t read_only = 0x01, hidden = 0x02, system = 0x04, volume = 0x08,
                       directory = 0x10, archive = 0x20;
}

namespace err {
constexpr int none = 0x00, bad_function = 0x01, file_not_found = 0x02, path_not_found = 0x03,
              too_many_open = 0x04, access_denied = 0x05, bad_handle = 0x06,
              bad_access_code = 0x0C, bad_drive = 0x0F, current_dir = 0x10,
              not_same_device = 0x11, no_more_files = 0x12, general_failure = 0x1F;
}

// A find entry's name, in place: "FOO.TXT", "DOS", "." or "..". A DOS name is at most
// 12 bytes, so an entry copies as plain bytes and a listing is one block. The bytes
// after the name are zero, and text[12] always is: c_str() needs no copy.
struct entry_name {
    static constexpr std::size_t most = 12;

    entry_name() = default;
    entry_name(std::string_view s) { assign(s); }
    entry_name(const char* s) { assign(s); }
    entry_name(const std::string& s) { assign(s); }
    entry_name& operator=(std::string_view s) { return assign(s); }
    entry_name& operator=(const char* s) { return assign(s); }
    entry_name& operator=(const std::string& s) { return assign(s); }

    // Keeps the first 12 bytes of s: no DOS name is longer.
    entry_name& assign(std::string_view s) {
        const std::size_t n = s.size() < most ? s.size() : most;
        std::memset(text, 0, sizeof text);
        copy_short(s.data(), n, text);
        length = static_cast<std::uint8_t>(n);
        return *this;
    }

    const char* c_str() const { return text; }
    const char* data() const { return text; }
    std::size_t size() const { return length; }
    bool empty() const { return length == 0; }
    std::string_view view() const { return {text, length}; }
    operator std::string_view() const { return view(); }

    friend bool operator==(const entry_name& a, const entry_name& b) { return a.view() == b.view(); }
    friend bool operator==(const entry_name& a, std::string_view b) { return a.view() == b; }
    friend auto operator<=>(const entry_name& a, const entry_name& b) { return a.view() <=> b.view(); }
    friend auto operator<=>(const entry_name& a, std::string_view b) { return a.view() <=> b; }
    // Exact matches for the other sides, which would otherwise convert two ways.
    friend bool operator==(const entry_name& a, const char* b) { return a.view() == b; }
    friend bool operator==(const entry_name& a, const std::string& b) { return a.view() == b; }
    friend auto operator<=>(const entry_name& a, const char* b) { return a.view() <=> b; }
    friend auto operator<=>(const entry_name& a, const std::string& b) { return a.view() <=> b; }

    // For messages and test output, without a stream header here.
    template <class Stream>
    friend auto operator<<(Stream& os, const entry_name& n) -> decltype(os << std::string_view{}) {
        return os << n.view();
    }

    char text[most + 1] = {};
    std::uint8_t length = 0;
};

struct entry {
    entry_name name;           // as find returns it: "FOO.TXT", "DOS", "." or ".."
    std::uint8_t attr = 0;     // the DOS attribute byte
    std::uint16_t time = 0;    // h<<11 | m<<5 | s/2, local time
    std::uint16_t date = 0;    // (y-1980)<<9 | month<<5 | day, clamped to 1980-2107
    std::uint32_t size = 0;    // FFFFFFFFh for 4 GiB and more; 0 for directories
};
static_assert(sizeof(entry) <= 24 && std::is_trivially_copyable_v<entry>,
              "entries are copied as bytes, a listing at a time");

}  // namespace pc::drive
