// One read of the reader line: a directory entered afresh from the root, listed,
// looked at and named in a table of its own, on a reader or on the walk's thread (the
// rules of ahead.h). Nothing here touches the line or the drive's name tables.
#include <algorithm>
#include <cerrno>

#include "pc/drive/threads/zone.h"
#include "pc/drive/tree/ahead_node.h"
#include "pc/drive/tree/entries.h"
#include "pc/drive/tree/test_seams.h"
#include "pc/drive/tree/watch.h"

std::function<void(std::string_view)> pc::drive::detail::while_reading_ahead;

namespace pc::drive::detail {

namespace {

// A bigger directory is left to the walk, which splits its reading over the kept
// threads; it keeps its place in the line all the same.
constexpr std::uint64_t most_bytes = 64 * 1024;

// The working arrays of a read, kept by each thread from one read to the next, so
// that reading a small directory allocates little; those of a big one are let go.
struct read_scratch {
    host_names listed;
    std::vector<scanned> all;
    std::vector<std::string_view> dos;
    std::vector<std::size_t> order;
    void trim() {
        constexpr std::size_t kept_most = 4096;
        if (listed.flat.capacity() > kept_most * 32 || all.capacity() > kept_most || order.capacity() > kept_most)
            *this = {};
    }
};

// Threads: readers, and the walk's while it waits for one.
// Enters the directory at rel from the root, one host name at a time, by way of what
// chain kept: false when it cannot be entered.
bool enter_by_levels(const node& nd, const std::string& rel, entered_chain& chain, dir_ref& out) {
    const dir_ref& root = nd.base->root;
    if (!(chain.root == root.st.id)) chain.levels.clear();
    chain.root = root.st.id;
    dir_ref at = root;
    std::size_t k = 0;
    for (std::size_t from = 0; from < rel.size(); ++k) {
        const std::size_t slash = std::min(rel.find('/', from), rel.size());
        const std::string host = rel.substr(from, slash - from);
        from = slash + 1;
        const std::int64_t before = clock_ns();
        host_stat parent;
        if (stat_fd(at.fd.get(), parent) != 0) return false;
        const std::int64_t seen = ctime_trusted(parent.ctime_ns, before) ? parent.ctime_ns : entered_chain::unsure;
        if (k < chain.levels.size() && chain.levels[k].host == host &&
            chain.levels[k].parent_ctime != entered_chain::unsure && chain.levels[k].parent_ctime == seen) {
            at = chain.levels[k].dir;
            continue;
        }
        chain.levels.resize(k);
        dir_ref next;
        if (enter_dir(at, host, next) != 0) return false;
        chain.levels.push_back({host, next, seen});
        at = std::move(next);
    }
    out = std::move(at);
    return true;
}

// Threads: readers, and the walk's while it waits for one.
// Enters the directory of nd, at rel from the root: in one call that the kernel keeps
// below the root (host.h), or one name at a time where it cannot. Its chain is its
// parent's as read, and its own id: should an ancestor have been swapped meanwhile,
// the walk finds another chain and reads the directory itself. to_list: its
// descriptor was opened for reading its entries, and has not been read. out.st is
// the stat the parent's listing took of it by name, when its change time was trusted
// then (stat_clock: the clock read before that listing's looks), which spares a look
// here: the look after the read must find that same directory and change time again.
// Else it is looked at through the descriptor (stat_clock: before).
bool enter_node(const node& nd, const std::string& rel, std::int64_t before, entered_chain& chain, dir_ref& out,
                bool& to_list, std::int64_t& stat_clock) {
    to_list = false;
    stat_clock = before;
    const node_base& base = *nd.base;
    unique_fd fd(open_path_below(base.root.fd.get(), rel, true));
    if (!fd) return errno == ENOSYS && enter_by_levels(nd, rel, chain, out);
    host_stat st = nd.seen;
    if (ctime_trusted(st.ctime_ns, base.looked_from))
        stat_clock = base.looked_from;
    else if (stat_fd(fd.get(), st) != 0)
        return false;
    if (st.kind != host_stat::dir || !on_drive(st) ||
        std::find(base.chain.begin(), base.chain.end(), st.id) != base.chain.end())
        return false;
    out.fd = dir_fd(std::move(fd));
    out.parent = host_stat{};
    out.parent.id = nd.parent;
    out.st = st;
    out.chain.reserve(base.chain.size() + 1);
    out.chain = base.chain;
    out.chain.push_back(st.id);
    out.host = nd.host;
    out.is_root = false;
    to_list = true;
    return true;
}

// Threads: the walk's, and readers.
// make_nodes with the host names already joined in rel.
void nodes_at(const dir_ref& root, std::string rel, const dir_ref& parent, const std::vector<scanned>& all,
              std::int64_t looked_from, const std::vector<std::size_t>& order, line_t& out) {
    std::size_t bytes = 0;
    for (std::size_t i : order)
        if (all[i].st.kind == host_stat::dir) bytes += all[i].host.size() + 1;
    if (bytes == 0) return;
    auto base = std::make_shared<node_base>();
    base->root = root;
    base->rel = std::move(rel);
    base->chain = parent.chain;
    base->looked_from = looked_from;
    // Reserved whole first: the nodes' views must not move.
    base->hosts.reserve(bytes);
    for (std::size_t i : order) {
        const scanned& s = all[i];
        if (s.st.kind != host_stat::dir) continue;
        const std::size_t at = base->hosts.size();
        base->hosts.insert(base->hosts.end(), s.host.begin(), s.host.end());
        base->hosts.push_back('\0');
        auto nd = std::make_shared<node>();
        nd->host = std::string_view(base->hosts.data() + at, s.host.size());
        nd->parent = parent.st.id;
        nd->seen = s.st;
        if (s.st.size > most_bytes) nd->state.store(node::failed);
        nd->base = base;
        out.push_back(std::move(nd));
    }
}

}  // namespace

// Threads: the walk's.
void make_nodes(const dir_ref& root, const std::vector<std::string>& hosts, const dir_ref& parent,
                const std::vector<scanned>& all, std::int64_t looked_from, const std::vector<std::size_t>& order,
                line_t& out) {
    std::string rel;
    for (const std::string& h : hosts) {
        if (h.empty() || h == "." || h == ".." || h.find('/') != std::string::npos) return;
        if (!rel.empty()) rel.push_back('/');
        rel += h;
    }
    nodes_at(root, std::move(rel), parent, all, looked_from, order, out);
}

// Threads: any, the last to let the node go.
node::~node() { unwatch_ahead(wd.load()); }

// Threads: readers, and the walk's while it waits for one.
bool read_one(node& nd, entered_chain& chain, line_t& children) {
    nd.read_at = std::chrono::steady_clock::now();
    const std::int64_t before = clock_ns();
    nd.entered_after = before;
    const node_base& base = *nd.base;
    std::string rel;
    rel.reserve(base.rel.size() + nd.host.size() + 1);
    rel = base.rel;
    if (!rel.empty()) rel.push_back('/');
    rel += nd.host;
    bool fresh = false;
    std::int64_t stat_clock = before;
    if (!enter_node(nd, rel, before, chain, nd.dir, fresh, stat_clock)) return false;
    // A directory with subdirectories is looked at again by the walk as it goes into
    // them: a watch started here, before the look below, spares it those looks.
    if (nd.dir.st.nlink > 2) nd.wd.store(watch_ahead(nd.dir.fd.get(), nd.news_before));
    thread_local read_scratch s;  // each thread's own
    s.trim();
    if (read_names(nd.dir, 0, s.listed, fresh ? nd.dir.fd.get() : -1) != 0) return false;
    if (while_reading_ahead) while_reading_ahead(nd.host);
    std::vector<scanned>& all = s.all;
    const std::int64_t looked_from = clock_ns();
    look_at(nd.dir, s.listed.names, true, false, all);
    // The same directory, unchanged since the stat it was entered with.
    host_stat after;
    if (stat_fd(nd.dir.fd.get(), after) != 0 || !(after.id == nd.dir.st.id) || after.kind != host_stat::dir ||
        !on_drive(after) || after.ctime_ns != nd.dir.st.ctime_ns || !ctime_trusted(nd.dir.st.ctime_ns, stat_clock))
        return false;
    nd.dir.st = after;
    made_ahead& m = nd.made;
    std::vector<std::string_view>& dos = s.dos;
    name_scanned(m.table, all, dos);
    std::vector<std::size_t>& order = s.order;
    dos_order(dos, order);
    m.zone = zone_now();
    m.entries.resize(order.size() + 2);  // "." and "..", which the walk fills in, first
    for (std::size_t k = 0; k < order.size(); ++k) m.entries[k + 2] = make_entry(dos[order[k]], all[order[k]]);
    nodes_at(base.root, std::move(rel), nd.dir, all, looked_from, order, children);
    if (zone_now() != m.zone) m.zone = 0;  // a new zone came meanwhile: the walk reads it again
    return true;
}

}  // namespace pc::drive::detail
