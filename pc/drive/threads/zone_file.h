// A zone file in the TZif form (RFC 8536), read as the C library on a 64-bit host reads
// it: the 64-bit data of version 2 and later, and the rule of its footer for the times
// past its last change. Files of version 1 alone, files with leap seconds and files out
// of form are refused.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/drive/threads/zone_rule.h"

namespace pc::drive::detail {

struct zone_file {
    std::vector<std::int64_t> at;       // the changes, ascending
    std::vector<std::uint8_t> type;     // the local time type of each, into offset
    std::vector<std::int32_t> offset;   // of each type, seconds east of UTC
    std::vector<bool> daylight;         // of each type
    std::string footer;                 // a POSIX TZ rule, or empty
};

// false when bytes are not such a file.
bool parse_zone_file(std::string_view bytes, zone_file& out);

// The offsets a zone file gives from `from` to `to` as the C library gives them: before
// the first change, the first type not daylight time (the first type when all are);
// from the last change on, the footer's rule when there is one. false when the footer
// is not a rule parse_zone_rule takes.
bool file_steps(const zone_file& file, std::int64_t from, std::int64_t to, std::vector<zone_step>& out);

}  // namespace pc::drive::detail
