// Test support for the DOS services: thin wrappers that raise INT 21h as the program
// does, and a count of the host descriptors open, for calls that must release theirs.
// The suites run them on a support::booted_tree (tests/support/temp_tree.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/regs.h"
#include "tests/support/temp_tree.h"

namespace dos_test {

inline bool carry(const pc::regs& r) { return r.flags & pc::carry_flag; }
inline std::uintptr_t addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Calls that answer 0 or the DOS error code.
int dos_chdir(const std::string& path);
int dos_open(const std::string& path, std::uint8_t mode, std::uint16_t& handle);
int dos_close(std::uint16_t handle);
int dos_read(std::uint16_t handle, void* buf, std::uint16_t count, std::uint16_t& got);
int dos_delete(const std::string& path);
int dos_get_attr(const std::string& path, std::uint16_t& attr);
int dos_set_attr(const std::string& path, std::uint16_t attr);
int dos_rename(const std::string& from, const std::string& to);
void dos_set_dta(void* block);
int dos_find_first(const std::string& pattern, std::uint16_t mask);
int dos_find_next();
std::string dos_getcwd();  // through 47h, "" for the root

// Host descriptors open in this process now (the entries of /proc/self/fd), to see
// that calls release theirs.
int open_fds();

// The name at 1Eh of a find block.
std::string found_name(const std::uint8_t* block);

}  // namespace dos_test
