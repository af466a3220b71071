// Changes to the drive: delete, rename or move, and attributes. A rename never replaces
// anything: it checks the target's DOS name (an alias or a host name differing only in
// case counts as existing) and then lets the host refuse any entry that appeared since.
// Nor does it leave anything outside the drive: when another process has moved either
// directory out of it meanwhile, the entry is moved back and the rename refused.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "pc/codepage.h"
#include "pc/drive/tree/dosattr.h"
#include "pc/drive/tree/entries.h"
#include "pc/drive/tree/names.h"
#include "pc/drive/tree/test_seams.h"
#include "pc/drive/tree/tree.h"
#include "pc/name83.h"

std::function<void()> pc::drive::detail::before_rename;

namespace pc::drive::tree {

using namespace detail;

namespace {

bool is_dot(const std::string& name) { return name == "." || name == ".."; }

// "." and ".." of a directory other than the root: they stand for directories.
int dot_result(const path& dir, int if_dir) {
    dir_ref d;
    if (int e = resolve_dir(dir, d)) return e;
    return d.is_root ? err::file_not_found : if_dir;
}

// Moves a file without replacing anything where the file system has no no-replace
// rename: a hard link fails on an existing name, then the old name goes.
int link_and_unlink(int from_fd, const std::string& from, int to_fd, const std::string& to) {
    if (::linkat(from_fd, from.c_str(), to_fd, to.c_str(), 0) != 0)
        return err_from_errno(errno, err::file_not_found);
    if (::unlinkat(from_fd, from.c_str(), 0) != 0) {
        int e = errno;
        ::unlinkat(to_fd, to.c_str(), 0);
        return err_from_errno(e, err::file_not_found);
    }
    return 0;
}

// Renames without replacing anything; a file also where the file system has no
// no-replace rename.
int move_entry(int from_fd, const std::string& from, int to_fd, const std::string& to, bool is_file) {
    if (::renameat2(from_fd, from.c_str(), to_fd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int e = errno;
    if (e != EINVAL || !is_file) return err_from_errno(e, err::file_not_found);
    return link_and_unlink(from_fd, from, to_fd, to);
}

}  // namespace

int remove(const path& dir, const std::string& name) {
    // Delete looks for files only: a directory is never found.
    if (is_dot(name)) return dot_result(dir, err::file_not_found);
    found f;
    if (int e = find_entry(dir, name, f)) return e;
    if (f.st.kind != host_stat::file) return err::file_not_found;
    int dfd = f.dir.fd.get();
    if (attributes_of(f.host, f.st, read_stored(dfd, f.host, f.st)) & attr::read_only)
        return err::access_denied;
    if (::unlinkat(dfd, f.host.c_str(), 0) != 0) return err_from_errno(errno, err::file_not_found);
    drop_name(names_of(f.dir), f.host);
    return 0;
}

int rename(const path& from_dir, const std::string& from, const path& to_dir,
           const std::string& to) {
    if (is_dot(from)) return dot_result(from_dir, err::access_denied);
    found src;
    if (int e = find_entry(from_dir, from, src)) return e;
    dir_ref target;
    if (int e = resolve_dir(to_dir, target)) return e;
    if (is_dot(to) || !name83::is_canonical(to)) return err::access_denied;
    std::string taken_host;
    host_stat taken;
    if (host_behind(target, to, taken_host, taken) == 0) return err::access_denied;
    std::string host_to;
    if (!codepage::to_utf8(to, host_to)) return err::access_denied;

    if (before_rename) before_rename();
    const int from_fd = src.dir.fd.get(), to_fd = target.fd.get();
    const bool is_file = src.st.kind == host_stat::file;
    if (int e = move_entry(from_fd, src.host, to_fd, host_to, is_file)) return e;
    if (!below_root(target) || !below_root(src.dir)) {
        // If its old name has been taken meanwhile, the entry stays where the other
        // process's move took it: nothing is ever replaced.
        move_entry(to_fd, host_to, from_fd, src.host, is_file);
        return err::access_denied;
    }
    drop_name(names_of(src.dir), src.host);
    add_name(names_of(target), host_to, to);
    return 0;
}

int get_attr(const path& dir, const std::string& name, std::uint8_t& out) {
    if (is_dot(name)) {
        int e = dot_result(dir, 0);
        if (e == 0) out = attr::directory;
        return e;
    }
    found f;
    if (int e = find_entry(dir, name, f)) return e;
    out = attributes_of(f.host, f.st, read_stored(f.dir.fd.get(), f.host, f.st));
    return 0;
}

int set_attr(const path& dir, const std::string& name, std::uint8_t value) {
    if (is_dot(name)) return dot_result(dir, err::access_denied);
    found f;
    if (int e = find_entry(dir, name, f)) return e;
    if (value & (attr::directory | attr::volume)) return err::access_denied;
    return write_attributes(f.dir.fd.get(), f.host, f.st, value);
}

}  // namespace pc::drive::tree
