// What the reader line (ahead.cpp) and one read of it (ahead_read.cpp) share: a
// directory of the line, and the chain a reader entered last. The rest of the tree
// includes none of this (ahead.h is the line's face).
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/drive/tree/ahead.h"

namespace pc::drive::detail {

struct node;
using node_ptr = std::shared_ptr<node>;
using line_t = std::list<node_ptr>;

// What the subdirectories of one directory, each a node, share: made once for all of
// them, never changed after, and freed with the last of them.
struct node_base {
    dir_ref root;
    std::string rel;              // the host names from the root to the parent, '/' between
    std::vector<file_id> chain;   // the ids from the root down to the parent, as read
    std::vector<char> hosts;      // the subdirectories' host names, each followed by a NUL
    std::int64_t looked_from = 0;  // the coarse clock before the parent's entries were looked at
};

struct node {
    enum state_t { waiting, reading, read, failed };
    // Where it was found, set before it enters the line and never changed: it is
    // entered afresh from the root by base->rel and host when it is read, so what
    // another process moved meanwhile takes no read out of the drive.
    std::shared_ptr<const node_base> base;
    std::string_view host;  // its host name in the parent, in base->hosts
    file_id parent;
    // Its stat as the parent's listing saw it, by name, before it was entered: when
    // that change time is trusted (base->looked_from) and the same after the read, it
    // stands for a look before the read.
    host_stat seen;
    std::atomic<state_t> state{waiting};  // atomic; set to read only once what follows is filled in
    bool in_line = false;        // under the line lock
    line_t::iterator where;      // under the line lock: its place while in_line
    // Written by the thread that reads it before state says read (or failed); read by
    // others only after they saw that state.
    dir_ref dir;
    made_ahead made;
    std::chrono::steady_clock::time_point read_at;
    std::int64_t entered_after = 0;  // the coarse clock before it was entered
    // A watch on it (watch.h: watch_ahead), started before its last look, for the walk
    // to take over when it enters it (exchanged for -1 then), or -1; news_before as
    // watch_ahead gave it, written with dir. Removed with the node when not taken.
    std::atomic<int> wd{-1};
    std::uint64_t news_before = 0;

    node() = default;
    ~node();
    node(const node&) = delete;
    node& operator=(const node&) = delete;
};

// To out, a node for each subdirectory among all (in the order given: indexes into
// all) of parent, which was reached from root by the host names hosts; none when one
// of those is no single component. looked_from: the coarse clock read before all was
// looked at.
void make_nodes(const dir_ref& root, const std::vector<std::string>& hosts, const dir_ref& parent,
                const std::vector<scanned>& all, std::int64_t looked_from, const std::vector<std::size_t>& order,
                line_t& out);

// The directories a reader entered last, from the root down: each with the change
// time its parent had when looked at just before the reader entered it, or `unsure`
// when that time was not trusted (host.h: ctime_trusted). A parent with that change
// time still has that entry under that host name (as in resolve.cpp), so the next
// read entering the same way looks at the parent instead of entering again. Each
// reader's own, and the walk's own for the reads it makes; dropped by forget_ahead.
struct entered_chain {
    static constexpr std::int64_t unsure = INT64_MIN;
    struct level {
        std::string host;
        dir_ref dir;
        std::int64_t parent_ctime = unsure;
    };
    file_id root;
    std::vector<level> levels;
};

// Reads nd's directory: false when it cannot be entered or read, or changed meanwhile.
// children gets a node for each of its subdirectories, in DOS order.
bool read_one(node& nd, entered_chain& chain, line_t& children);

}  // namespace pc::drive::detail
