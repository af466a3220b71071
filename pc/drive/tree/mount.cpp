// Mounting a host directory as the drive, letting it go, and where the host's current
// directory lies on the drive.
//
// The root (host.h: root()) is set here only, and only while no thread reads ahead:
// unmount drops all that was read ahead before it lets the root go.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/drive/tree/ahead.h"
#include "pc/drive/tree/dirs.h"
#include "pc/drive/tree/dosattr.h"
#include "pc/drive/tree/tree.h"
#include "pc/drive/tree/unread.h"
#include "pc/drive/tree/watch.h"

namespace pc::drive::tree {

using namespace detail;

bool mount(const std::string& host_dir, std::string& error) {
    unmount();
    root_state& r = root();
    int fd = ::open(host_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = host_dir + ": " + std::strerror(errno);
        return false;
    }
    unique_fd owned(fd);
    host_stat st;
    if (stat_fd(fd, st) != 0) {
        error = host_dir + ": " + std::strerror(errno);
        return false;
    }
    if (st.kind != host_stat::dir) {
        error = host_dir + ": " + std::strerror(ENOTDIR);
        return false;
    }
    // The host path is kept only to see whether the host's current directory is below.
    if (char* real = ::realpath(host_dir.c_str(), nullptr)) {
        host_stat again;
        if (stat_at(AT_FDCWD, real, again) == 0 && again.id == st.id) r.host_path = real;
        std::free(real);
    }
    r.fd = std::move(owned);
    r.st = st;
    // The mounts are watched first, so that a remount after the question below is
    // news to the first call, and one before it is in its answer.
    watch_mounts();
    start_watches(r.fd.get());
    r.user_xattrs = keeps_user_xattrs(r.fd.get());
    return true;
}

bool mounted() { return static_cast<bool>(root().fd); }

void unmount() {
    forget_ahead();
    forget_names();
    forget_resolved();
    forget_unread();
    stop_watches();
    root() = root_state{};
}

void before_change() { forget_ahead(); }

bool host_cwd_on_drive(path& out) {
    out.clear();
    const root_state& r = root();
    if (!r.fd || r.host_path.empty()) return false;
    char* cwd_c = ::getcwd(nullptr, 0);
    if (!cwd_c) return false;
    std::string cwd = cwd_c;
    std::free(cwd_c);
    std::string prefix = r.host_path == "/" ? "/" : r.host_path + "/";
    std::string rest;
    if (cwd != r.host_path) {
        if (cwd.compare(0, prefix.size(), prefix) != 0) return false;
        rest = cwd.substr(prefix.size());
    }

    dir_ref cur;
    if (resolve_dir({}, cur) != 0) return false;
    path dos_path;
    std::size_t pos = 0;
    while (pos < rest.size()) {
        std::size_t slash = rest.find('/', pos);
        if (slash == std::string::npos) slash = rest.size();
        std::string host = rest.substr(pos, slash - pos);
        pos = slash + 1;
        if (host.empty()) continue;
        // The DOS name of host in cur: its table after a scan, which leaves out all that
        // is not on the drive.
        dir_listing listed;
        if (read_dir(cur, listed) != 0) return false;
        std::string_view name;
        for (std::size_t i = 0; i < listed.all.size(); ++i)
            if (listed.all[i].host == host && listed.all[i].st.kind == host_stat::dir) name = listed.dos[i];
        if (name.empty()) return false;
        dos_path.emplace_back(name);
        dir_ref next;
        if (enter_dir(cur, host, next) != 0) return false;
        cur = std::move(next);
    }
    // The path named the same directory the host is in, not one put there since.
    host_stat here;
    if (stat_at(AT_FDCWD, ".", here) != 0 || !(here.id == cur.st.id)) return false;
    out = std::move(dos_path);
    return true;
}

}  // namespace pc::drive::tree
