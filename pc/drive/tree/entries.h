// Shared steps of the drive's operations: finding one named entry of a DOS directory
// and describing a host entry as a find entry. Errors are DOS codes, as in dirs.h.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "pc/drive/types.h"
#include "pc/drive/tree/dirs.h"

namespace pc::drive::detail {

entry make_entry(const std::string& dos, const std::string& host, const host_stat& st, int dir_fd);
entry make_entry(std::string_view dos, const scanned& s);

// The indexes of the names of dos that are not empty, in DOS order (byte order).
// Threads: any.
void dos_order(const std::vector<std::string_view>& dos, std::vector<std::size_t>& order);

// A "." or ".." entry: the directory bit, the time of the directory it names, size 0.
entry dot_entry(const char* name, const host_stat& st);

struct found {
    dir_ref dir;
    std::string host;
    host_stat st;
};

// 0, 03h when dir is not a directory of the drive, 02h when name is not in it.
// "." and ".." are no entries here (they name no host entry of dir).
int find_entry(const path& dir, const std::string& name, found& out);

}  // namespace pc::drive::detail
