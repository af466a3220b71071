// One read of the reader line: a directory entered afresh from the root, listed,
// looked at and named in a table of its own, on a reader or on the walk's thread (the
// rules of ahead.h). Nothing here touches the line or the drive's name tables.
#include <algorithm>
#include <cerrno>

#include "pc/drive/threads/zone.h"
#include "pc/drive/tree/ahead_node.h"
#include "pc/drive/tree/entries.h"

namespace pc::drive::detail {

namespace {

// A bigger directory is left to the walk, which splits its reading over the kept
// threads; it keeps its place in the line all the same.
constexpr std::uint64_t most_bytes = 64 * 1024;

// Threads: readers, and the walk's while it waits for one.
// Enters the directory of nd from the root, one host name at a time, by way of what
// chain kept: false when it cannot be entered.
bool enter_by_levels(const node& nd, entered_chain& chain, dir_ref& out) {
    if (!(chain.root == nd.root.st.id)) chain.levels.clear();
    chain.root = nd.root.st.id;
    dir_ref at = nd.root;
    for (std::size_t k = 0; k < nd.hosts.size(); ++k) {
        const std::int64_t before = clock_ns();
        host_stat parent;
        if (stat_fd(at.fd.get(), parent) != 0) return false;
        const std::int64_t seen = ctime_trusted(parent.ctime_ns, before) ? parent.ctime_ns : entered_chain::unsure;
        if (k < chain.levels.size() && chain.levels[k].host == nd.hosts[k] &&
            chain.levels[k].parent_ctime != entered_chain::unsure && chain.levels[k].parent_ctime == seen) {
            at = chain.levels[k].dir;
            continue;
        }
        chain.levels.resize(k);
        dir_ref next;
        if (enter_dir(at, nd.hosts[k], next) != 0) return false;
        chain.levels.push_back({nd.hosts[k], next, seen});
        at = std::move(next);
    }
    out = std::move(at);
    return true;
}

// Threads: readers, and the walk's while it waits for one.
// Enters the directory of nd from the root: in one call that the kernel keeps below the
// root (host.h), or one name at a time where it cannot. Its chain is its parent's as
// read, and its own id: should an ancestor have been swapped meanwhile, the walk finds
// another chain and reads the directory itself. to_list: its descriptor was opened
// for reading its entries, and has not been read.
bool enter_node(const node& nd, entered_chain& chain, dir_ref& out, bool& to_list) {
    to_list = false;
    unique_fd fd(open_dir_below(nd.root.fd.get(), nd.hosts, true));
    if (!fd) return errno == ENOSYS && enter_by_levels(nd, chain, out);
    host_stat st;
    if (stat_fd(fd.get(), st) != 0 || st.kind != host_stat::dir || !on_drive(st) ||
        std::find(nd.parent_chain.begin(), nd.parent_chain.end(), st.id) != nd.parent_chain.end())
        return false;
    out.fd = dir_fd(std::move(fd));
    out.parent = host_stat{};
    out.parent.id = nd.parent;
    out.st = st;
    out.chain = nd.parent_chain;
    out.chain.push_back(st.id);
    out.host = nd.hosts.back();
    out.is_root = false;
    to_list = true;
    return true;
}

}  // namespace

// Threads: the walk's, and readers.
node_ptr make_node(const dir_ref& root, const std::vector<std::string>& parent_hosts, const dir_ref& parent,
                   const scanned& s) {
    auto nd = std::make_shared<node>();
    nd->root = root;
    nd->hosts.reserve(parent_hosts.size() + 1);
    nd->hosts = parent_hosts;
    nd->hosts.push_back(s.host);
    nd->parent = parent.st.id;
    nd->parent_chain = parent.chain;
    if (s.st.size > most_bytes) nd->state.store(node::failed);
    return nd;
}

// Threads: readers, and the walk's while it waits for one.
bool read_one(node& nd, entered_chain& chain, line_t& children) {
    nd.read_at = std::chrono::steady_clock::now();
    const std::int64_t before = clock_ns();
    nd.entered_after = before;
    bool fresh = false;
    if (!enter_node(nd, chain, nd.dir, fresh)) return false;
    host_names listed;
    if (read_names(nd.dir, 0, listed, fresh ? nd.dir.fd.get() : -1) != 0) return false;
    std::vector<scanned> all;
    std::vector<char> keep;
    look_at(nd.dir, listed.names, true, false, all, keep);
    keep_only(all, keep);
    host_stat after;
    if (stat_fd(nd.dir.fd.get(), after) != 0 || after.ctime_ns != nd.dir.st.ctime_ns ||
        !ctime_trusted(nd.dir.st.ctime_ns, before))
        return false;
    made_ahead& m = nd.made;
    std::vector<std::string_view> dos;
    name_scanned(m.table, all, dos);
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!dos[i].empty()) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return dos[a] < dos[b]; });
    m.zone = zone_now();
    m.entries.reserve(order.size() + 2);
    m.entries.resize(2);  // "." and "..", which the walk fills in
    for (std::size_t i : order) {
        if (all[i].st.kind == host_stat::dir) children.push_back(make_node(nd.root, nd.hosts, nd.dir, all[i]));
        m.entries.push_back(make_entry(dos[i], all[i]));
    }
    if (zone_now() != m.zone) m.zone = 0;  // a new zone came meanwhile: the walk reads it again
    return true;
}

}  // namespace pc::drive::detail
