// Whether a directory resolved earlier still lies below the root: another process may
// have moved it anywhere since. Its ".." is followed up, by (dev, ino), never by name.
//
// The walk stops at the root (below), at the host's own root or another file system
// (not below), or after max_steps (not below: far deeper than any DOS path can reach,
// as 63 characters hold at most 32 levels).
#include <fcntl.h>

#include "pc/drive/tree/dirs.h"

namespace pc::drive::detail {

namespace {

constexpr int max_steps = 1024;

}  // namespace

bool below_root(const dir_ref& dir) {
    const file_id top = root().st.id;
    host_stat st;
    if (stat_fd(dir.fd.get(), st) != 0) return false;
    unique_fd held;
    int at = dir.fd.get();
    for (int step = 0; step < max_steps; ++step) {
        if (st.id == top) return true;
        if (st.kind != host_stat::dir || st.id.dev != top.dev) return false;
        unique_fd up(::openat(at, "..", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        host_stat parent;
        if (!up || stat_fd(up.get(), parent) != 0 || parent.id == st.id) return false;
        held = std::move(up);
        at = held.get();
        st = parent;
    }
    return false;
}

}  // namespace pc::drive::detail
