// The words the drive's face is spoken in, shared by both drives and the FAT core:
// a directory as DOS components, a find entry, the attribute bits and the DOS error
// codes every call answers. Plain values only, so that anything may include it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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

struct entry {
    std::string name;          // as find returns it: "FOO.TXT", "DOS", "." or ".."
    std::uint8_t attr = 0;     // the DOS attribute byte
    std::uint16_t time = 0;    // h<<11 | m<<5 | s/2, local time
    std::uint16_t date = 0;    // (y-1980)<<9 | month<<5 | day, clamped to 1980-2107
    std::uint32_t size = 0;    // FFFFFFFFh for 4 GiB and more; 0 for directories
};

}  // namespace pc::drive
