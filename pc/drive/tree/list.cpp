// The host tree as the drive: mounting, listing and looking up entries, and where the
// host's current directory lies on the drive.
#include "pc/drive/tree/tree.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/drive/tree/ahead/ahead.h"
#include "pc/drive/tree/entries.h"
#include "pc/drive/tree/ahead/pool.h"
#include "pc/drive/tree/stamp.h"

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
    watch_mounts();
    return true;
}

bool mounted() { return static_cast<bool>(root().fd); }

void unmount() {
    forget_ahead();
    forget_names();
    forget_resolved();
    root() = root_state{};
}

bool is_dir(const path& dir) {
    dir_ref d;
    return mounted() && resolve_dir(dir, d, false) == 0;
}

void before_change() { forget_ahead(); }

// Labels are only on images.
int list(const path& dir, std::vector<entry>& out, bool) {
    out.clear();
    new_operation();
    dir_ref d;
    if (int e = resolve_dir(dir, d)) return e;
    if (!d.is_root) {
        made_ahead made;
        if (take_ahead(d, made)) {
            dir_names& table = names_of(d);
            if (table.size() == 0 && table.generation == 0 && made.zone == zone_now()) {
                table = std::move(made.table);
                out = std::move(made.entries);
                out[0] = dot_entry(".", d.st);
                out[1] = dot_entry("..", d.parent);
                return 0;
            }
        }
    }
    std::vector<scanned> all;
    std::vector<std::string_view> dos;
    if (int e = scan_dir(d, all, dos, true)) return e;

    // DOS names are at most 12 bytes: two big-endian words order them as their bytes do.
    struct sort_key {
        std::uint64_t hi, lo;
        std::size_t index;
    };
    std::vector<sort_key> keys;
    keys.reserve(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (dos[i].empty()) continue;
        unsigned char b[16] = {};
        dos[i].copy(reinterpret_cast<char*>(b), 16);
        std::uint64_t hi = 0, lo = 0;
        for (int k = 0; k < 8; ++k) hi = hi << 8 | b[k];
        for (int k = 8; k < 16; ++k) lo = lo << 8 | b[k];
        keys.push_back({hi, lo, i});
    }
    parallel_sort(keys, [](const sort_key& a, const sort_key& b) {
        return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo;
    });
    {
        std::vector<std::size_t> order(keys.size());
        for (std::size_t k = 0; k < keys.size(); ++k) order[k] = keys[k].index;
        read_ahead(d, all, order);
    }

    const std::size_t dots = d.is_root ? 0 : 2;
    out.resize(dots + keys.size());
    if (dots) {
        out[0] = dot_entry(".", d.st);
        out[1] = dot_entry("..", d.parent);
    }
    parallel_for(keys.size(), 1024, [&](std::size_t k) {
        const std::size_t i = keys[k].index;
        out[dots + k] = make_entry(dos[i], all[i]);
    });
    return 0;
}

int lookup(const path& dir, const std::string& name, entry& out) {
    new_operation();
    if (name == "." || name == "..") {
        dir_ref d;
        if (int e = resolve_dir(dir, d)) return e;
        if (d.is_root) return err::file_not_found;
        out = dot_entry(name.c_str(), name == "." ? d.st : d.parent);
        return 0;
    }
    found f;
    if (int e = find_entry(dir, name, f)) return e;
    out = make_entry(name, f.host, f.st, f.dir.fd.get());
    return 0;
}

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
        std::vector<scanned> all;
        std::vector<std::string_view> dos;
        if (scan_dir(cur, all, dos) != 0) return false;
        std::string_view name;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].host == host && all[i].st.kind == host_stat::dir) name = dos[i];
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
