// The DOS attribute byte of a host entry, and writing it back.
//
// Stored attributes live in the extended attribute user.DOSATTRIB as "0x" and hex
// digits, with or without a trailing NUL; anything else there (Samba's binary forms)
// counts as absent. A file is read-only when no write bit is set for anyone or the
// stored value has 01h; hidden, system and archive, and every bit of a directory, come
// from the stored value when there is one. Without one a file has archive, a directory
// nothing, and a host name starting with "." is hidden.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/drive/tree/host.h"

namespace pc::drive::detail {

std::optional<std::uint8_t> parse_dosattrib(std::string_view value);
std::string format_dosattrib(std::uint8_t bits);

// Whether the file system of dir_fd (a directory) may keep user extended attributes:
// false only when it answers that it keeps none. Asked at mount and when the host's
// mounts move (root_state::user_xattrs); without them no stored value is asked for.
bool keeps_user_xattrs(int dir_fd);

// The stored value of host (an entry of dir_fd with stat st), if any: one read.
std::optional<std::uint8_t> read_stored(int dir_fd, const std::string& host, const host_stat& st);

// The stored values of a run of entries of one directory, on one thread: an entry is
// first asked which extended attributes it has (cheaper than a read that finds none)
// and read only when user.DOSATTRIB is among them; after an entry that had a value,
// the next is read at once, so a directory where every entry has one costs a read
// each. While entries have no attributes at all, the question is only how long their
// names are (the kernel then copies nothing); after one that had some (a host that
// labels every file), the names themselves are asked for, so that each entry still
// costs one call. What each answers is what read_stored answers.
struct stored_run {
    bool last_had = false;
    bool no_list = false;   // the host would not list this directory's attributes
    bool last_any = false;  // the entry before had extended attributes of some kind
};
std::optional<std::uint8_t> read_stored(int dir_fd, const char* host, const host_stat& st,
                                        stored_run& run);

std::uint8_t attributes_of(std::string_view host, const host_stat& st,
                           std::optional<std::uint8_t> stored);

// Writes value (no directory or volume bit) to the permissions and the stored value:
// the extended attribute first, then the mode, and the extended attribute put back if
// the mode cannot be changed. A DOS error code; nothing is changed on failure. A file
// shared with other host names (host.h) is refused with 05h.
int write_attributes(int dir_fd, const std::string& host, const host_stat& st, std::uint8_t value);

}  // namespace pc::drive::detail
