// Directories of the drive as its operations see them: resolved from the root one DOS
// component at a time, read with their entries named, and the name table each keeps
// for the run (keyed by the directory's dev and ino).
//
// A directory of the drive is on the drive (host.h) and is not the same (dev, ino) as
// one of its ancestors; an entry of a directory that is one of its ancestors is not on
// the drive either, so no walk can loop.
//
// Errors: every function here that can fail answers 0 or a DOS code of drive::err,
// never an errno; yes/no questions answer bool.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/drive/types.h"
#include "pc/drive/tree/host.h"
#include "pc/drive/tree/nametable.h"

namespace pc::drive::detail {

// Closes fd: now, or on a reader when readers run and this is the walk's thread
// (ahead.cpp), as closing a directory that was read frees what the kernel kept of the
// reading, which takes a while. Nothing uses fd once it is handed over.
void close_soon(unique_fd fd);

// A directory's descriptor (O_PATH, or open for reading its entries), shared by every
// dir_ref that names it, so that a resolution kept from an earlier call hands it out
// without another open; the last copy to go closes it by close_soon.
// Readers and the walk hold copies of one another's: the count is shared_ptr's atomic
// one, and the descriptor never changes while any copy lives. unread is set only
// where the walk's thread enters a directory, and only that thread reads or clears it.
class dir_fd {
public:
    dir_fd() = default;
    // unread: open for reading and never read, so that one listing may read it.
    explicit dir_fd(unique_fd fd, bool unread = false)
        : fd_(std::make_shared<held>(std::move(fd), unread)) {}
    int get() const { return fd_ ? fd_->fd.get() : -1; }
    explicit operator bool() const { return fd_ && fd_->fd; }
    // The descriptor itself for the first listing that asks, when it is unread; else -1,
    // and the listing opens the directory afresh. Threads: the walk's.
    int take_unread() const {
        if (!fd_ || !fd_->unread) return -1;
        fd_->unread = false;
        return fd_->fd.get();
    }

private:
    struct held {
        held(unique_fd f, bool u) : fd(std::move(f)), unread(u) {}
        ~held() { close_soon(std::move(fd)); }
        held(const held&) = delete;
        held& operator=(const held&) = delete;
        unique_fd fd;
        bool unread;  // set where it was opened, cleared by the walk's thread alone
    };
    std::shared_ptr<held> fd_;
};

struct dir_ref {
    dir_fd fd;
    host_stat st, parent;          // parent == st at the root
    std::vector<file_id> chain;    // the ids from the root down to this one
    std::string host;              // its host name in its parent (empty at the root)
    bool is_root = true;
};

// Whether st is a directory on dir's chain from the root: dir itself or an ancestor.
bool is_ancestor(const dir_ref& dir, const host_stat& st);

// Resolves a DOS path from the root: 0, or 03h when it is no directory of the drive.
// The directories of the last path resolved are kept, and a later path reuses each one
// whose parent has not changed since (resolve.cpp); what it answers is what a walk from
// the root would answer now. Without stat_last, out.st (and only that) may be as the
// directory was when last looked at, not as it is: enough for its id and to know it is
// one of the drive.
int resolve_dir(const path& dos_path, dir_ref& out, bool stat_last = true);
// Whether dos_path resolves, as resolve_dir without stat_last would answer.
bool resolves(const path& dos_path);
// Drops the kept directories (a new mount).
void forget_resolved();
// For dir, the last directory resolved: the root and the host names that lead from it
// to dir. False when dir is not the last one resolved.
bool resolved_path(const dir_ref& dir, dir_ref& top, std::vector<std::string>& hosts);

// Enters subdirectory host of parent: 0, or 03h when it is no directory of the drive.
// to_list: opened for reading where the host lets it, so that its first listing on the
// walk's thread (read_dir) needs no open of its own.
int enter_dir(const dir_ref& parent, const std::string& host, dir_ref& out, bool to_list = false);

// Whether dir lies below the root (or is the root) now, wherever another process may
// have moved it since it was resolved.
bool below_root(const dir_ref& dir);

// The host entry behind a DOS name of dir, on the drive: 0, or 02h when there is none.
int host_behind(const dir_ref& dir, const std::string& dos, std::string& host, host_stat& st);

// The host names of a directory's entries as listed: one flat buffer, each name
// followed by a NUL, and views of them.
struct host_names {
    std::vector<char> flat;
    std::vector<std::string_view> names;  // into flat
    int host_errno = 0;                   // why the listing failed, when it did
};

// One directory entry that is on the drive. host views the name where it was listed
// (host_names::flat, or a string of the caller's), a NUL right after it: good while
// that lives.
struct scanned {
    std::string_view host;
    host_stat st;
    std::optional<std::uint8_t> stored;  // user.DOSATTRIB, when asked for
};

// One reading of a directory: its names as listed, the entries on the drive among
// them (viewing those names), and dos[i] the DOS name of all[i] (empty when it has
// none), good until the directory's table next changes. Not copied, as the views
// would then name another's names; moved, they stay good.
struct dir_listing {
    dir_listing() = default;
    dir_listing(dir_listing&&) = default;
    dir_listing& operator=(dir_listing&&) = default;
    dir_listing(const dir_listing&) = delete;
    dir_listing& operator=(const dir_listing&) = delete;
    host_names names;
    std::vector<scanned> all;
    std::vector<std::string_view> dos;
    std::int64_t looked_from = 0;  // the coarse clock (host.h) before all was looked at
};

// Reads all entries of dir that are on the drive and brings its name table up to date.
// With_stored also reads each entry's stored attributes. 0, or the DOS code of the
// host's refusal (03h for a directory that is gone), with the host's errno in
// *host_errno when given.
int read_dir(const dir_ref& dir, dir_listing& out, bool with_stored = false, int* host_errno = nullptr);

// The steps of read_dir, which the threads reading ahead take too; they touch no name
// table. The host names of dir's entries but links and special files (expect: how many
// there may be), read through a descriptor of dir opened afresh, or through listing when
// given (dir itself, open for reading and never read before); 0 or a DOS code.
int read_names(const dir_ref& dir, std::size_t expect, host_names& out, int listing = -1);
// In out, in their order, the entries of names that are on the drive; split: on the
// kept threads.
void look_at(const dir_ref& dir, const std::vector<std::string_view>& names, bool with_stored, bool split,
             std::vector<scanned>& out);
// Brings table up to the entries all and names them in dos.
void name_scanned(dir_names& table, const std::vector<scanned>& all, std::vector<std::string_view>& dos);

dir_names& names_of(const dir_ref& dir);
dir_names& names_of(const file_id& dir);

// Forgets every table (a new mount).
void forget_names();

}  // namespace pc::drive::detail
