// Directory resolution: a DOS path from the root, one component at a time, each looked
// up by its DOS name and entered by its host name through the component-wise open.
//
// A dir_ref's chain always runs from the root to the directory it names, so no
// directory can be entered below itself, and every step checks again what it opened.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "pc/drive/dirs.h"
#include "pc/name83.h"

namespace pc::drive::detail {

bool is_ancestor(const dir_ref& dir, const host_stat& st) {
    return st.kind == host_stat::dir &&
           std::find(dir.chain.begin(), dir.chain.end(), st.id) != dir.chain.end();
}

int host_behind(const dir_ref& dir, const std::string& dos, std::string& host, host_stat& st) {
    if (!name83::is_canonical(dos)) return err::file_not_found;
    for (int pass = 0; pass < 2; ++pass) {
        dir_names& t = names_of(dir);
        dir_names::named* n = t.find_dos(dos);
        if (n && stat_at(dir.fd.get(), std::string(n->host).c_str(), st) == 0 && on_drive(st) &&
            !is_ancestor(dir, st)) {
            host = n->host;
            return 0;
        }
        // Not known, or gone: read the directory once and ask again.
        if (pass == 0) {
            std::vector<scanned> all;
            std::vector<const std::string*> names;
            if (scan_dir(dir, all, names) != 0) return err::file_not_found;
        }
    }
    return err::file_not_found;
}

int enter_dir(const dir_ref& parent, const std::string& host, dir_ref& out) {
    unique_fd fd(open_dir_at(parent.fd.get(), host));
    if (!fd) return err::path_not_found;
    host_stat st;
    if (stat_fd(fd.get(), st) != 0 || st.kind != host_stat::dir || !on_drive(st) ||
        is_ancestor(parent, st))
        return err::path_not_found;
    out.fd = std::move(fd);
    out.parent = parent.st;
    out.st = st;
    out.chain = parent.chain;
    out.chain.push_back(st.id);
    out.is_root = false;
    return 0;
}

int resolve_dir(const path& dos_path, dir_ref& out) {
    root_state& r = root();
    if (!r.fd) return err::path_not_found;
    dir_ref cur;
    int fd = ::fcntl(r.fd.get(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return err_from_errno(errno, err::path_not_found);
    cur.fd.reset(fd);
    cur.st = cur.parent = r.st;
    cur.chain = {r.st.id};
    cur.is_root = true;
    for (const std::string& comp : dos_path) {
        std::string host;
        host_stat st;
        if (host_behind(cur, comp, host, st) != 0 || st.kind != host_stat::dir)
            return err::path_not_found;
        dir_ref next;
        if (int e = enter_dir(cur, host, next)) return e;
        cur = std::move(next);
    }
    out = std::move(cur);
    return 0;
}

}  // namespace pc::drive::detail
