// Reading one directory: every entry that is on the drive, with its stat (and stored
// attributes when asked), named through the directory's table.
//
// getdents' type is trusted only to leave out what cannot be on the drive (links,
// special files); every entry kept was looked at with statx, on the drive and no
// ancestor of the directory. The names handed out are those of exactly the entries
// kept, whatever order the threads finish in.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "pc/drive/threads/pool.h"
#include "pc/drive/tree/dirs.h"
#include "pc/drive/tree/dosattr.h"
#include "pc/drive/tree/names.h"

namespace pc::drive::detail {

namespace {

// Entries a range looks at, at least: each costs two system calls, and a range taken by
// a thread that the host then leaves waiting holds up the whole listing, so only big
// directories are split.
constexpr std::size_t look_grain = 96;
constexpr std::size_t own_fd_from = 512;
// A thread's working arrays bigger than this are let go after the listing.
constexpr std::size_t scratch_most = 4096;

}  // namespace

// Threads: readers too; touches only its arguments and the host.
int read_names(const dir_ref& dir, std::size_t expect, host_names& out, int listing) {
    out.flat.clear();
    out.names.clear();
    out.host_errno = 0;
    unique_fd own;
    if (listing < 0) {
        own.reset(::openat(dir.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        if (!own) return err_from_errno(out.host_errno = errno, err::path_not_found);
        listing = own.get();
    }
    // The names go to one flat buffer first (the loop then costs hardly more than the
    // reading itself); the strings are made on the threads that look at the entries.
    // Each thread's own, kept from one listing to the next (most are small).
    thread_local std::vector<std::size_t> starts;
    starts.clear();
    expect = std::max<std::size_t>(expect, dir.st.size / 32);
    starts.reserve(std::min<std::size_t>(expect + 16, 1u << 22));
    out.flat.reserve(starts.capacity() * 24);
    alignas(dirent64) char buf[32768];
    for (;;) {
        const ssize_t got = ::getdents64(listing, buf, sizeof buf);
        if (got < 0) {
            if (errno == EINTR) continue;
            return err_from_errno(out.host_errno = errno, err::path_not_found);
        }
        if (got == 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* de = reinterpret_cast<const dirent64*>(buf + at);
            at += de->d_reclen;
            const char* n = de->d_name;
            if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
            // Links and special files are never on the drive; no need to look closer.
            if (de->d_type != DT_UNKNOWN && de->d_type != DT_REG && de->d_type != DT_DIR) continue;
            starts.push_back(out.flat.size());
            out.flat.insert(out.flat.end(), n, n + std::strlen(n) + 1);
        }
    }
    out.names.resize(starts.size());
    // Each name ends one byte (its NUL) before the next begins.
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : out.flat.size();
        out.names[i] = std::string_view(out.flat.data() + starts[i], end - starts[i] - 1);
    }
    if (starts.capacity() > scratch_most) starts = {};
    return 0;
}

// Threads: readers too, and its ranges on the kept threads.
void look_at(const dir_ref& dir, const std::vector<std::string_view>& names, bool with_stored, bool split,
             std::vector<scanned>& out) {
    const std::size_t n = names.size();
    out.clear();
    out.resize(n);
    // Each range moves the entries it keeps to its front and says how many; the ranges
    // are then put together in order.
    // Threads: the kept threads too, when split; each range its own entries.
    auto look = [&](std::size_t begin, std::size_t end) {
        // A long range gets a descriptor of its own: threads sharing one would all bump
        // the same reference count on every call.
        unique_fd own;
        int dfd = dir.fd.get();
        if (end - begin >= own_fd_from) {
            own.reset(::openat(dir.fd.get(), ".", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            host_stat same;
            if (own && stat_fd(own.get(), same) == 0 && same.id == dir.st.id) dfd = own.get();
        }
        // What the entry before had carries from one directory to the next on a thread:
        // on a share where every entry has a stored value, only a thread's first entry
        // is asked first.
        static thread_local stored_run last;
        stored_run run{last.last_had, false, last.last_any};
        std::size_t w = begin;
        for (std::size_t i = begin; i < end; ++i) {
            scanned& s = out[w];
            s.host = names[i];  // NUL-terminated where it was listed
            if (stat_at(dfd, s.host.data(), s.st) != 0 || !on_drive(s.st) || is_ancestor(dir, s.st)) continue;
            if (with_stored) s.stored = read_stored(dfd, s.host.data(), s.st, run);
            ++w;
        }
        last = stored_run{run.last_had, false, run.last_any};
        return w;
    };
    if (!split || n < 2 * look_grain) {
        out.resize(look(0, n));
        return;
    }
    // At each range's begin, the end of what it kept and its own end: each range writes
    // only its own place.
    std::vector<std::pair<std::size_t, std::size_t>> ranges(n);
    parallel_ranges(n, look_grain, [&](std::size_t begin, std::size_t end) { ranges[begin] = {look(begin, end), end}; });
    std::size_t to = 0;
    for (std::size_t from = 0; from < n; from = ranges[from].second) {
        const std::size_t upto = ranges[from].first;
        if (from != to) std::copy(out.begin() + static_cast<long>(from), out.begin() + static_cast<long>(upto),
                                  out.begin() + static_cast<long>(to));
        to += upto - from;
    }
    out.resize(to);
}


int read_dir(const dir_ref& dir, dir_listing& to, bool with_stored, int* host_errno) {
    std::vector<scanned>& out = to.all;
    std::vector<std::string_view>& dos = to.dos;
    host_names& listed = to.names;
    out.clear();
    dos.clear();
    dir_names& table = names_of(dir);
    if (int e = read_names(dir, table.size(), listed, dir.fd.take_unread())) {
        if (host_errno) *host_errno = listed.host_errno;
        return e;
    }
    const std::size_t n = listed.names.size();
    to.looked_from = clock_ns();

    // A big directory is named while its entries are looked at, on the guess that all
    // it listed as files and directories are on the drive; if the guess was wrong, the
    // names given are taken back and given again to those that are. The looking, much
    // the longer, has the kept threads.
    const auto look = [&] { look_at(dir, listed.names, with_stored, true, out); };
    if (n < 8192) {
        look();
    } else {
        std::vector<std::uint32_t> added;
        bool names_failed = false;
        const bool named = beside(
            [&] {
                try {
                    update_names(table, listed.names, dos, &added);
                } catch (...) {
                    names_failed = true;  // out of memory: named again below, on this thread
                }
            },
            look);
        if (named) {
            if (!names_failed && out.size() == n) return 0;
            undo_names(table, added);
        }
    }
    name_scanned(table, out, dos);
    return 0;
}

// Threads: readers too, on a table of their own.
void name_scanned(dir_names& table, const std::vector<scanned>& all, std::vector<std::string_view>& dos) {
    thread_local std::vector<std::string_view> hosts;  // each thread's own
    hosts.resize(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) hosts[i] = all[i].host;
    update_names(table, hosts, dos);
    if (hosts.capacity() > scratch_most) hosts = {};
}

}  // namespace pc::drive::detail
