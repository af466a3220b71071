// Naming the host names of a directory: the per-name work (code page 437, whether the
// name is one of its own, its alias stem) is done on threads, the choice of names in
// byte order on one, so the result never depends on the threads.
#include "pc/drive/tree/names.h"

#include <algorithm>
#include <cstring>

#include "pc/codepage.h"
#include "pc/drive/threads/pool.h"
#include "pc/drive/tree/alias.h"
#include "pc/drive/tree/name_sets.h"
#include "pc/name83.h"

namespace pc::drive::detail {

void add_name(dir_names& t, const std::string& host, const std::string& dos) {
    if (dir_names::named* old = t.find_host(host)) t.erase(*old);
    t.insert(host, dos);
}

void drop_name(dir_names& t, const std::string& host) {
    if (dir_names::named* n = t.find_host(host)) t.erase(*n);
}

void undo_names(dir_names& t, const std::vector<std::uint32_t>& added) {
    for (std::uint32_t r : added)
        if (t.record(r).is_live()) t.erase(t.record(r));
}

namespace {

constexpr std::uint32_t none = 0xFFFFFFFFu;

// A new host name, by its place in the byte order of the new names.
struct new_name {
    std::string_view name;
    std::size_t index;  // into the listing's hosts
};

// A new host name's first 32 bytes as big-endian words: they decide nearly every
// comparison of the byte order without touching the names.
struct sort_key {
    std::uint64_t w[4];
    std::size_t index;  // into the listing's hosts
};
// What the sort moves: the first word, which decides most comparisons, and the key.
struct ranked {
    std::uint64_t first;
    std::uint32_t key;
};

// What a new name shows as in code page 437 and whether that is a name of its own:
// worked out on the side, so the steps that pick names only pick. Plain bytes, so the
// array of them is cleared and kept cheaply. An ASCII name shows as itself, and its
// alias stem is made later, only if it needs one; another's is made from what it
// shows as while that is at hand.
struct prepared {
    std::uint32_t host_hash, itself_hash;  // hash_of(as_itself()) when itself
    std::uint32_t lower;                   // when same: as case_of gives it
    char as_itself_buf[12];
    std::uint8_t itself_len;  // 0 unless the name shows as a canonical name once folded
    bool same;                // the host name is as_itself() but for case
    bool ascii;
    bool needs_alias;  // set by name_as_themselves
    alias_stem stem;   // made for a name not ASCII, and for the others that need an alias
    std::string_view as_itself() const { return {as_itself_buf, itself_len}; }
};

// The working arrays of one naming, kept by each thread from one directory to the
// next, so that naming a directory of a few dozen names allocates nothing; those of a
// big one are let go after.
struct scratch {
    std::vector<std::uint32_t> rec;
    std::vector<char> seen;
    std::vector<sort_key> keys;
    std::vector<ranked> ranks;
    std::vector<new_name> order;
    std::vector<prepared> prep;
    std::vector<next_alias::slot> slots;
    std::vector<std::uint32_t> given;

    void trim() {
        constexpr std::size_t kept_most = 4096;
        if (rec.capacity() > kept_most || keys.capacity() > kept_most || seen.capacity() > kept_most ||
            slots.capacity() > kept_most * 2 || given.capacity() > kept_most * 2)
            *this = {};
    }
};

// Threads: as update_names.
// rec[i] for every host name the table knows, the others left none; the number of
// those. Records the listing no longer names are erased, freeing their DOS names.
std::size_t match_known(dir_names& t, const std::vector<std::string_view>& hosts, std::vector<std::uint32_t>& rec,
                        std::vector<char>& seen) {
    if (t.size() == 0) return hosts.size();  // a first listing: every name is new, none to look up
    // Which records this listing names, by number: only while it runs, not in them.
    seen.assign(t.records(), 0);
    std::size_t kept = 0, fresh = 0;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        dir_names::named* n = t.find_host(hosts[i]);
        if (!n) {
            ++fresh;
            continue;
        }
        rec[i] = t.number(*n);
        if (!seen[rec[i]]) {
            seen[rec[i]] = 1;
            ++kept;
        }
    }
    if (kept != t.size())  // some host names are gone: free their DOS names
        t.erase_if([&](const dir_names::named& n) { return !seen[t.number(n)]; });
    return fresh;
}

// The first 32 bytes of the name as big-endian words, the bytes past its end as 0.
void words_of(std::string_view name, std::uint64_t (&w)[4]) {
    unsigned char b[32] = {};
    copy_short(name.data(), std::min<std::size_t>(name.size(), sizeof b), b);
    for (std::size_t i = 0; i < 4; ++i) {
        std::uint64_t v;
        std::memcpy(&v, b + i * 8, 8);
        // Read big-endian, so that the words compare as the bytes do.
        w[i] = std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
    }
}

// Threads: as update_names.
// The fresh new names (rec none) in ascending byte order.
void in_byte_order(const std::vector<std::string_view>& hosts, const std::vector<std::uint32_t>& rec,
                   std::size_t fresh, std::vector<sort_key>& keys, std::vector<ranked>& ranks,
                   std::vector<new_name>& order) {
    keys.resize(fresh);
    ranks.resize(fresh);
    order.resize(fresh);
    for (std::size_t i = 0, j = 0; j < fresh; ++i)
        if (rec[i] == none) keys[j++].index = i;
    // Threads: the kept threads too, each key its own.
    parallel_for(fresh, 1024, [&](std::size_t j) {
        words_of(hosts[keys[j].index], keys[j].w);
        ranks[j] = {keys[j].w[0], static_cast<std::uint32_t>(j)};
    });
    parallel_sort(ranks, [&](const ranked& a, const ranked& b) {
        if (a.first != b.first) return a.first < b.first;
        const sort_key &x = keys[a.key], &y = keys[b.key];
        for (int w = 1; w < 4; ++w)
            if (x.w[w] != y.w[w]) return x.w[w] < y.w[w];
        return hosts[x.index] < hosts[y.index];
    });
    for (std::size_t k = 0; k < fresh; ++k) {
        const std::size_t i = keys[ranks[k].key].index;
        order[k] = {hosts[i], i};
    }
}

// Threads: as update_names.
void prepare(const std::vector<new_name>& order, std::vector<prepared>& prep) {
    prep.clear();
    prep.resize(order.size());
    // Threads: the kept threads too, each name its own.
    parallel_for(order.size(), 256, [&](std::size_t k) {
        prepared& p = prep[k];
        const std::string_view name = order[k].name;
        p.host_hash = dir_names::hash_of(name);
        p.ascii = codepage::is_ascii(name);
        std::uint32_t changed = 0;
        if (p.ascii) {
            p.itself_len = static_cast<std::uint8_t>(name83::fold_canonical(name, p.as_itself_buf, changed));
        } else {
            const std::string shown = codepage::from_utf8(name);
            p.stem = stem_of(shown);
            p.itself_len = static_cast<std::uint8_t>(name83::fold_canonical(shown, p.as_itself_buf, changed));
        }
        if (!p.itself_len) return;
        // A name that is its own DOS name, case and all, has its hash already.
        p.itself_hash = p.ascii && !changed ? p.host_hash : dir_names::hash_of(p.as_itself());
        // An ASCII name differs from its fold in its a-z alone, as case_of would find.
        p.lower = changed;
        p.same = p.ascii || dir_names::case_of(name, p.as_itself(), p.lower);
    });
}

// Threads: as update_names.
// Room in the table for the new names; a name that shows as itself but for case needs
// no arena bytes (nametable.h).
void make_room(dir_names& t, const std::vector<new_name>& order, const std::vector<prepared>& prep) {
    std::size_t bytes = 0;
    for (std::size_t k = 0; k < order.size(); ++k)
        if (!prep[k].itself_len || !prep[k].same) bytes += order[k].name.size();
    t.reserve(order.size(), bytes);
}

// Threads: as update_names.
// Each new name that is a name of its own and still free takes it; the others are
// marked for alias. How many those are.
std::size_t name_as_themselves(dir_names& t, const std::vector<new_name>& order, std::vector<prepared>& prep,
                               given_names& given, std::vector<std::uint32_t>& rec,
                               std::vector<std::uint32_t>* added) {
    std::size_t need = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        std::string_view name = order[k].name;
        std::size_t i = order[k].index;
        if (k > 0 && name == order[k - 1].name) {  // listed twice by the host
            rec[i] = rec[order[k - 1].index];
            continue;
        }
        prepared& p = prep[k];
        if (p.itself_len && !given.taken(t, p.as_itself(), p.itself_hash)) {
            rec[i] = t.number(t.insert(name, p.as_itself(), p.host_hash, p.itself_hash, p.same, p.lower));
            given.add(p.itself_hash);
            if (added) added->push_back(rec[i]);
            continue;
        }
        p.needs_alias = true;
        ++need;
    }
    return need;
}

// Threads: as update_names.
// Each name marked for alias (need of them) gets the lowest free alias of its stem, in
// order, or none when none is left.
void alias(dir_names& t, const std::vector<new_name>& order, std::vector<prepared>& prep, std::size_t need,
           given_names& given, std::vector<next_alias::slot>& slots, std::vector<std::uint32_t>& rec,
           std::vector<std::uint32_t>* added) {
    // The stems of the ASCII names (a valid name's too, when it clashes), on the side as
    // in prepare.
    // Threads: the kept threads too, each stem its own.
    parallel_for(order.size(), 256, [&](std::size_t k) {
        if (prep[k].needs_alias && prep[k].ascii) prep[k].stem = stem_of(order[k].name);
    });
    next_alias next(slots, need);
    char name[12];
    for (std::size_t k = 0; k < order.size(); ++k) {
        const prepared& p = prep[k];
        if (!p.needs_alias) continue;
        std::uint32_t& n = next.of(p.stem);
        std::size_t len;
        std::uint32_t name_hash = 0;
        for (;; ++n) {
            len = alias_name(p.stem, n, name);
            if (!len) break;
            name_hash = dir_names::hash_of({name, len});
            if (!given.taken(t, {name, len}, name_hash)) break;
        }
        if (!len) continue;  // no eight-character alias left: not on the drive
        const std::size_t i = order[k].index;
        rec[i] = t.number(t.insert(order[k].name, {name, len}, p.host_hash, name_hash));
        given.add(name_hash);
        if (added) added->push_back(rec[i]);
        ++n;
    }
}

}  // namespace

// Threads: readers and the namer too, on a table of their own; its splits on the kept threads.
void update_names(dir_names& t, const std::vector<std::string_view>& hosts,
                  std::vector<std::string_view>& dos_out, std::vector<std::uint32_t>* added) {
    if (added) added->clear();
    ++t.generation;
    // Threads: each its own; update_names never runs inside itself.
    thread_local scratch s;
    std::vector<std::uint32_t>& rec = s.rec;
    rec.assign(hosts.size(), none);
    if (const std::size_t fresh = match_known(t, hosts, rec, s.seen)) {
        in_byte_order(hosts, rec, fresh, s.keys, s.ranks, s.order);
        prepare(s.order, s.prep);
        make_room(t, s.order, s.prep);
        given_names given(s.given, t, fresh);
        if (const std::size_t need = name_as_themselves(t, s.order, s.prep, given, rec, added))
            alias(t, s.order, s.prep, need, given, s.slots, rec, added);
    }
    dos_out.assign(hosts.size(), {});
    for (std::size_t i = 0; i < hosts.size(); ++i)
        if (rec[i] != none) dos_out[i] = dir_names::dos_of(t.record(rec[i]));
    s.trim();
}

}  // namespace pc::drive::detail
