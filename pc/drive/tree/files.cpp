// Opening files of the drive for the DOS layer's handles: reads never follow a link
// and never block (a FIFO put in place of a file is refused, not waited on); writes for
// redirections create new files under their DOS name, and never empty or extend a file
// that other host names share; written straight through the host descriptor.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "pc/codepage.h"
#include "pc/drive/tree/dosattr.h"
#include "pc/drive/tree/entries.h"
#include "pc/drive/tree/names.h"
#include "pc/drive/tree/tree.h"
#include "pc/name83.h"

namespace pc::drive::tree {

using namespace detail;

namespace {

// Checks that fd is still a regular file of the drive and makes it blocking again.
int settle(unique_fd& fd, int& out) {
    host_stat st;
    if (stat_fd(fd.get(), st) != 0) return err::general_failure;
    if (st.kind != host_stat::file || !on_drive(st)) return err::access_denied;
    int fl = ::fcntl(fd.get(), F_GETFL);
    if (fl < 0 || ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) < 0) return err::general_failure;
    out = fd.release();
    return 0;
}

}  // namespace

int open_read(const path& dir, const std::string& name, open_file& out) {
    out = open_file{};
    if (name == "." || name == "..") {
        dir_ref d;
        if (int e = resolve_dir(dir, d)) return e;
        return d.is_root ? err::file_not_found : err::access_denied;
    }
    found f;
    if (int e = find_entry(dir, name, f)) return e;
    if (f.st.kind != host_stat::file) return err::access_denied;
    unique_fd h(::openat(f.dir.fd.get(), f.host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!h) return err_from_errno(errno, err::file_not_found);
    return settle(h, out.fd);
}

int read_file(open_file& f, void* buf, std::size_t n, std::size_t& got) {
    got = 0;
    if (f.fd < 0) return err::general_failure;
    for (;;) {
        const ssize_t k = ::read(f.fd, buf, n);
        if (k >= 0) {
            got = static_cast<std::size_t>(k);
            return 0;
        }
        if (errno != EINTR) return err::general_failure;
    }
}

int open_write(const path& dir, const std::string& name, bool append, out_file& out) {
    out = out_file{};
    int& fd = out.fd;
    dir_ref d;
    if (int e = resolve_dir(dir, d)) return e;
    if (name == "." || name == "..") return err::access_denied;
    if (!name83::is_canonical(name)) return err::path_not_found;
    std::string host;
    host_stat st;
    const bool exists = host_behind(d, name, host, st) == 0;
    if (exists) {
        if (st.kind != host_stat::file) return err::access_denied;
        if (attributes_of(host, st, read_stored(d.fd.get(), host, st)) & attr::read_only)
            return err::access_denied;
        int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : 0);
        unique_fd h(::openat(d.fd.get(), host.c_str(), flags));
        if (!h) return err_from_errno(errno, err::file_not_found);
        host_stat now;
        if (stat_fd(h.get(), now) != 0 || now.kind != host_stat::file || !(now.id == st.id) ||
            shared_file(now))
            return err::access_denied;
        // Emptied only once known to be the same regular file.
        if (!append && ::ftruncate(h.get(), 0) != 0) return err_from_errno(errno, err::file_not_found);
        return settle(h, fd);
    }
    if (!codepage::to_utf8(name, host)) return err::path_not_found;
    int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    unique_fd h(::openat(d.fd.get(), host.c_str(), flags, 0666));
    if (!h) return err_from_errno(errno, err::path_not_found);  // EEXIST: a host name in the way
    if (int e = settle(h, fd)) return e;
    add_name(names_of(d), host, name);
    return 0;
}

int write_out(out_file& f, const void* buf, std::size_t n) {
    if (f.fd < 0) return err::general_failure;
    const auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        const ssize_t w = ::write(f.fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno == ENOSPC || errno == EDQUOT ? err::access_denied : err::general_failure;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return 0;
}

int close_out(out_file& f) {
    if (f.fd < 0) return 0;
    const int fd = f.fd;
    f.fd = -1;
    // The bytes are the host's once written; a failing close is the host's own news.
    return ::close(fd) == 0 || errno == EINTR ? 0 : err::general_failure;
}

}  // namespace pc::drive::tree
