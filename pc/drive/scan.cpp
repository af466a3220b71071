// Reading one directory: every entry that is on the drive, with its stat (and stored
// attributes when asked), named through the directory's table.
//
// readdir's type is trusted only to leave out what cannot be on the drive (links,
// special files); every entry kept was looked at with statx, on the drive and no
// ancestor of the directory. The names handed out are those of exactly the entries
// kept, whatever order the threads finish in.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "pc/drive/dirs.h"
#include "pc/drive/dosattr.h"
#include "pc/drive/names.h"
#include "pc/drive/parallel.h"

namespace pc::drive::detail {

namespace {

// Entries a range looks at, at least: each costs two system calls.
constexpr std::size_t look_grain = 2;
constexpr std::size_t own_fd_from = 512;

}  // namespace

int scan_dir(const dir_ref& dir, std::vector<scanned>& out, std::vector<const std::string*>& dos,
             bool with_stored) {
    out.clear();
    dos.clear();
    unique_fd rfd(::openat(dir.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (!rfd) return err_from_errno(errno, err::path_not_found);
    // The names go to one flat buffer first (the loop then costs hardly more than the
    // reading itself); the strings are made on the threads that look at the entries.
    std::vector<char> flat;
    std::vector<std::size_t> starts;
    std::size_t expect = std::max<std::size_t>(names_of(dir).size(), dir.st.size / 32);
    starts.reserve(std::min<std::size_t>(expect + 16, 1u << 22));
    flat.reserve(starts.capacity() * 24);
    thread_local std::vector<char> buf(32768);
    for (;;) {
        const ssize_t got = ::getdents64(rfd.get(), buf.data(), buf.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return err_from_errno(errno, err::path_not_found);
        }
        if (got == 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* de = reinterpret_cast<const dirent64*>(buf.data() + at);
            at += de->d_reclen;
            const char* n = de->d_name;
            if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
            // Links and special files are never on the drive; no need to look closer.
            if (de->d_type != DT_UNKNOWN && de->d_type != DT_REG && de->d_type != DT_DIR) continue;
            starts.push_back(flat.size());
            flat.insert(flat.end(), n, n + std::strlen(n) + 1);
        }
    }
    rfd.reset();

    std::size_t n = starts.size();
    std::vector<std::string_view> names(n);
    for (std::size_t i = 0; i < n; ++i) names[i] = std::string_view(flat.data() + starts[i]);
    out.resize(n);
    std::vector<char> keep(n, 0);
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
        for (std::size_t i = begin; i < end; ++i) {
            scanned& s = out[i];
            s.host.assign(names[i]);
            keep[i] = stat_at(dfd, s.host.c_str(), s.st) == 0 && on_drive(s.st) && !is_ancestor(dir, s.st);
            if (keep[i] && with_stored) s.stored = read_stored(dfd, s.host, s.st);
        }
    };
    dir_names& table = names_of(dir);

    // A big directory is named while its entries are looked at, on the guess that all
    // it listed as files and directories are on the drive; if the guess was wrong, the
    // names given are taken back and given again to those that are.
    std::thread looker;
    if (n >= 8192) {
        try {
            looker = std::thread([&] { parallel_ranges(n, look_grain, look); });
        } catch (...) {
        }
    }
    if (looker.joinable()) {
        std::vector<std::uint32_t> added;
        update_names(table, names, dos, &added);
        looker.join();
        if (std::all_of(keep.begin(), keep.end(), [](char k) { return k != 0; })) return 0;
        undo_names(table, added);
    } else {
        parallel_ranges(n, look_grain, look);
    }

    std::size_t w = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i]) {
            if (w != i) out[w] = std::move(out[i]);
            ++w;
        }
    out.resize(w);
    std::vector<std::string_view> kept(w);
    for (std::size_t i = 0; i < w; ++i) kept[i] = out[i].host;
    update_names(table, kept, dos);
    return 0;
}

}  // namespace pc::drive::detail
