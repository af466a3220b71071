// full_path: a copy's full path from its directory path string and its name.
//
// The root is "\" and takes no second backslash. The result never exceeds 76 characters:
// a directory and name that would not fit give an empty path, which names no file, so
// no action can ever touch a file that a cut path would name instead.
#include <cstring>
#include "actions/actions.h"

namespace vardolin {

void full_path(const char* dir, const char* name, char* out) {
    const std::size_t dir_len = std::strlen(dir);
    const std::size_t name_len = std::strlen(name);
    const bool root = std::strcmp(dir, "\\") == 0;
    const std::size_t sep = root ? 0 : 1;
    if (dir_len + sep + name_len >= full_path_size) {
        out[0] = '\0';
        return;
    }
    std::memcpy(out, dir, dir_len);
    if (!root) out[dir_len] = '\\';
    std::memcpy(out + dir_len + sep, name, name_len);
    out[dir_len + sep + name_len] = '\0';
}

}  // namespace vardolin
