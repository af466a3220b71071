// Directory resolution: a DOS path from the root, one component at a time, each looked
// up by its DOS name and entered by its host name through the component-wise open.
//
// A dir_ref's chain always runs from the root to the directory it names, so no
// directory can be entered below itself, and every step checks again what it opened.
//
// The directories of the last path resolved stay open, each with the stat it had when
// it was entered or last looked at. A later resolution walks them from the root again,
// looking at each descriptor: a directory whose change time is the one recorded has
// had no entry added, removed or renamed since, so the child kept below it is still
// that entry and is taken without a look-up; below the first one that changed, every
// component is looked up and entered afresh. A change time is trusted only as host.h's
// ctime_trusted says. A kept directory with a watch (watch.h), which a directory gets
// when it is looked at a second time, or at its first look when it has subdirectories,
// is looked at once after its watch started, and again only when the watch reports a
// change: a call asks the kernel once for news of all of them. A directory a reader
// read ahead may come with the reader's watch, started before the reader's last look
// at it: with no report since, that look stands for the walk's.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "pc/drive/tree/ahead.h"
#include "pc/drive/tree/dirs.h"
#include "pc/drive/tree/dosattr.h"
#include "pc/drive/tree/watch.h"
#include "pc/name83.h"

namespace pc::drive::detail {

namespace {

constexpr std::uint32_t none = UINT32_MAX;

struct level {
    std::string dos, host;  // the component and its host name (empty at the root)
    dir_names* names = nullptr;  // its table, once asked for
    std::uint32_t rec = none;    // its record in its parent's table, where it was last found
    dir_fd fd;
    host_stat st;           // as last looked at
    bool trusted = false;   // st's change time shows every later change
    int wd = -1;            // its watch, or -1
    bool clean = false;     // watched, and nothing reported since st was looked at, trusted
    bool looked = false;    // st was looked at since it was entered
};

std::vector<level>& kept() {
    static std::vector<level> levels;
    return levels;
}

// How deep the last path resolved went: levels 0..depth of kept() are that path.
std::size_t& last_depth() {
    static std::size_t depth = 0;
    return depth;
}

// Keeps levels 0..n-1, with their watches.
void trim(std::vector<level>& lv, std::size_t n) {
    for (std::size_t k = n; k < lv.size(); ++k) unwatch(lv[k].wd);
    if (n < lv.size()) lv.resize(n);
}

// The ids of the kept levels 0..i, in a vector kept for the purpose: the walk asks
// for it on every step down.
const std::vector<file_id>& chain_of(const std::vector<level>& lv, std::size_t i) {
    static std::vector<file_id> chain;
    chain.clear();
    for (std::size_t k = 0; k <= i; ++k) chain.push_back(lv[k].st.id);
    return chain;
}

// The kept levels 0..i as a dir_ref (fd, stat, chain) of level i.
void ref_of(const std::vector<level>& lv, std::size_t i, dir_ref& d) {
    d.fd = lv[i].fd;
    d.st = lv[i].st;
    d.parent = lv[i > 0 ? i - 1 : 0].st;
    d.chain = chain_of(lv, i);
    d.host = lv[i].host;
    d.is_root = i == 0;
}
dir_ref ref_of(const std::vector<level>& lv, std::size_t i) {
    dir_ref d;
    ref_of(lv, i, d);
    return d;
}

// Enters the DOS component dos of parent: its host name from the table, read afresh
// when it is unknown or no longer enters. 0 or 03h.
int enter_component(const dir_ref& parent, const std::string& dos, std::string& host, dir_ref& out) {
    if (!name83::is_canonical(dos)) return err::path_not_found;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            dir_listing listed;
            if (read_dir(parent, listed) != 0) return err::path_not_found;
        }
        dir_names::named* n = names_of(parent).find_dos(dos);
        if (!n) continue;
        host.assign(names_of(parent).host_of(*n));
        if (enter_dir(parent, host, out, true) == 0) return 0;
    }
    return err::path_not_found;
}

}  // namespace

// Threads: any.
bool is_ancestor(const dir_ref& dir, const host_stat& st) {
    return st.kind == host_stat::dir &&
           std::find(dir.chain.begin(), dir.chain.end(), st.id) != dir.chain.end();
}

int host_behind(const dir_ref& dir, const std::string& dos, std::string& host, host_stat& st) {
    if (!name83::is_canonical(dos)) return err::file_not_found;
    for (int pass = 0; pass < 2; ++pass) {
        dir_names& t = names_of(dir);
        dir_names::named* n = t.find_dos(dos);
        if (n) host.assign(t.host_of(*n));
        if (n && stat_at(dir.fd.get(), host.c_str(), st) == 0 && on_drive(st) && !is_ancestor(dir, st))
            return 0;
        // Not known, or gone: read the directory once and ask again.
        if (pass == 0) {
            dir_listing listed;
            if (read_dir(dir, listed) != 0) return err::file_not_found;
        }
    }
    return err::file_not_found;
}

// Threads: readers too; touches only its arguments, root() and the host.
int enter_dir(const dir_ref& parent, const std::string& host, dir_ref& out, bool to_list) {
    bool listable = false;
    unique_fd fd(open_dir_at(parent.fd.get(), host, to_list ? &listable : nullptr));
    if (!fd) return err::path_not_found;
    host_stat st;
    if (stat_fd(fd.get(), st) != 0 || st.kind != host_stat::dir || !on_drive(st) ||
        is_ancestor(parent, st))
        return err::path_not_found;
    out.fd = dir_fd(std::move(fd), listable);
    out.parent = parent.st;
    out.st = st;
    out.chain = parent.chain;
    out.chain.push_back(st.id);
    out.host = host;
    out.is_root = false;
    return 0;
}

void forget_resolved() {
    trim(kept(), 0);
    close_handed();  // nothing of the drive stays open
}

bool resolved_path(const dir_ref& dir, dir_ref& top, std::vector<std::string>& hosts) {
    const std::vector<level>& lv = kept();
    const std::size_t n = last_depth();
    if (n >= lv.size() || !(lv[n].st.id == dir.st.id)) return false;
    top = ref_of(lv, 0);
    hosts.clear();
    for (std::size_t i = 1; i <= n; ++i) hosts.push_back(lv[i].host);
    return true;
}

namespace {

// The news of the host since the last call: a mount made or undone drops all that is
// kept; a kept directory whose watch reports a change is looked at again.
void take_news(root_state& r, std::vector<level>& lv) {
    static host_news news;
    read_news(news);
    if (news.mounts_moved) {
        // A mount may now cover a directory kept or read ahead.
        trim(lv, 0);
        forget_ahead();
        r.user_xattrs = keeps_user_xattrs(r.fd.get());  // a remount may change it
    }
    for (level& l : lv)
        if (news.all_dirs || (l.wd >= 0 && std::find(news.dirs.begin(), news.dirs.end(), l.wd) != news.dirs.end())) {
            // Looked at again below, with a watch started afresh (a removed
            // directory's watch ends by itself).
            unwatch(l.wd);
            l.wd = -1;
            l.clean = false;
        }
}

// Level 0, the root, when nothing is kept: 0 or a DOS code.
int keep_root(const root_state& r, std::vector<level>& lv) {
    if (!lv.empty()) return 0;
    int fd = ::fcntl(r.fd.get(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return err_from_errno(errno, err::path_not_found);
    lv.emplace_back();
    lv[0].fd = dir_fd(unique_fd(fd));
    lv[0].st = r.st;
    return 0;
}

// Looks at level i as it stands: 03h, with nothing of it kept, when it is gone from
// under its descriptor. A level whose change time moved, or was not trusted, keeps no
// child: its entries may have changed.
int look_again(std::vector<level>& lv, std::size_t i) {
    level& here = lv[i];
    // The watch first: a change after the look below is then reported. Only a
    // directory looked at again gets one, or one with subdirectories (a link count
    // past 2), which is looked at again as the walk goes into them: most are looked at
    // once, on the way down, and a watch costs more than a look.
    if (here.wd < 0 && (here.looked || here.st.nlink > 2)) here.wd = watch_dir(here.fd.get());
    here.looked = true;
    const std::int64_t before = clock_ns();
    host_stat now;
    if (stat_fd(here.fd.get(), now) != 0 || now.kind != host_stat::dir || !(now.id == here.st.id)) {
        trim(lv, i);
        return err::path_not_found;
    }
    if (!here.trusted || now.ctime_ns != here.st.ctime_ns) {
        here.st = now;
        here.trusted = ctime_trusted(now.ctime_ns, before);
        trim(lv, i + 1);
    }
    here.clean = here.wd >= 0 && here.trusted;
    return 0;
}

dir_names& table_of(level& l) {
    if (!l.names) l.names = &names_of(l.st.id);
    return *l.names;
}

// Whether the child kept below level i is still the entry comp names there. The
// record it was found in last is looked at first: a live record with that DOS name is
// the one a look-up would find, as no two share one.
bool kept_child_stands(std::vector<level>& lv, std::size_t i, const std::string& comp) {
    if (i + 1 >= lv.size() || lv[i + 1].dos != comp) return false;
    level& child = lv[i + 1];
    dir_names& t = table_of(lv[i]);
    dir_names::named* n = nullptr;
    if (child.rec < t.records()) {
        dir_names::named& at = t.record(child.rec);
        if (at.is_live() && dir_names::dos_of(at) == comp) n = &at;
    }
    if (!n) n = t.find_dos(comp);
    char buf[12];
    if (!n || t.host_view(*n, buf) != child.host) return false;
    child.rec = t.number(*n);
    return true;
}

// Whether a thread reading ahead entered comp below level i while that level stood as
// it is: true, with next's host, descriptor and stat as the thread found them.
bool entered_by_reader(std::vector<level>& lv, std::size_t i, const std::string& comp, level& next) {
    if (!lv[i].trusted) return false;
    dir_names& t = table_of(lv[i]);
    dir_names::named* n = t.find_dos(comp);
    if (!n) return false;
    char buf[12];
    next.host.assign(t.host_view(*n, buf));
    next.rec = t.number(*n);
    // Its stat as it was then: looked at again below, but when the thread's watch on it
    // shows no change since.
    int wd = -1;
    std::uint64_t news_before = 0;
    if (!entered_ahead(lv[i].st.id, next.host, lv[i].st.ctime_ns, chain_of(lv, i), next.fd, next.st, wd,
                       news_before))
        return false;
    next.trusted = true;  // as the thread found it, or it would not have read it
    if (wd >= 0) {
        next.wd = wd;
        next.looked = true;
        next.clean = take_watch(wd, news_before);
    }
    return true;
}

// Enters comp below level i as level i + 1, in place of whatever was kept there: 0 or
// 03h. fresh: entered now, so its stat was taken during this call.
int enter_next(std::vector<level>& lv, std::size_t i, const std::string& comp, bool& fresh) {
    trim(lv, i + 1);
    level next;
    next.dos = comp;
    fresh = !entered_by_reader(lv, i, comp, next);
    if (fresh) {
        dir_ref entered;
        const std::int64_t before = clock_ns();
        if (int e = enter_component(ref_of(lv, i), comp, next.host, entered)) return e;
        next.fd = entered.fd;
        next.st = entered.st;
        next.trusted = ctime_trusted(next.st.ctime_ns, before);
    }
    lv.push_back(std::move(next));
    return 0;
}

}  // namespace

namespace {

// resolve_dir, with out filled in only when given.
int resolve(const path& dos_path, dir_ref* out, bool stat_last) {
    root_state& r = root();
    if (!r.fd) return err::path_not_found;
    std::vector<level>& lv = kept();
    take_news(r, lv);
    if (int e = keep_root(r, lv)) return e;
    // Levels 0..i are in place: the root, and each below a parent unchanged since its
    // child was entered. fresh: level i's stat was taken during this call.
    bool fresh = false;
    for (std::size_t i = 0;; ++i) {
        if (!fresh && !lv[i].clean && (stat_last || i < dos_path.size()))
            if (int e = look_again(lv, i)) return e;
        if (i == dos_path.size()) {
            if (out) ref_of(lv, i, *out);
            last_depth() = i;
            return 0;
        }
        const std::string& comp = dos_path[i];
        if (kept_child_stands(lv, i, comp)) {
            fresh = false;
            continue;
        }
        if (int e = enter_next(lv, i, comp, fresh)) return e;
    }
}

}  // namespace

int resolve_dir(const path& dos_path, dir_ref& out, bool stat_last) { return resolve(dos_path, &out, stat_last); }

bool resolves(const path& dos_path) { return resolve(dos_path, nullptr, false) == 0; }

}  // namespace pc::drive::detail
