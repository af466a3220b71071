// DOS names for the host names of one directory, kept in its name table (nametable.h).
//
// A host name keeps the DOS name it got for as long as it exists, so an alias never
// changes meaning during a run; a host name that disappears frees its DOS name. New
// host names are named in ascending byte order: first those that are a canonical 8.3
// name once a-z are folded (each keeps that name unless an earlier one already has
// it), then the rest get the lowest free alias (alias.h). So an alias never equals a
// name that appears as itself. A name with no eight-byte alias left gets none and is
// not on the drive.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/drive/tree/nametable.h"

namespace pc::drive::detail {

// Brings the table up to the host names present now (only entries that are on the
// drive) and gives each its DOS name in dos_out (same order as hosts; empty for none),
// good until the table next changes. The numbers of the records it made go to added,
// when given, so that undo_names can take them back.
void update_names(dir_names& table, const std::vector<std::string_view>& hosts,
                  std::vector<std::string_view>& dos_out, std::vector<std::uint32_t>* added = nullptr);
void undo_names(dir_names& table, const std::vector<std::uint32_t>& added);

// Names one host name that has just been created under its DOS name.
void add_name(dir_names& table, const std::string& host, const std::string& dos);
void drop_name(dir_names& table, const std::string& host);

}  // namespace pc::drive::detail
