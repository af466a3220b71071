// Naming the host names of a directory: the per-name work (code page 437, whether the
// name is one of its own, its alias stem) is done on threads, the choice of names in
// byte order on one, so the result never depends on the threads.
#include "pc/drive/tree/names.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "pc/codepage.h"
#include "pc/drive/threads/pool.h"
#include "pc/drive/tree/alias.h"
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

// A new host name, with the first 32 bytes as big-endian words: they decide nearly
// every comparison of the byte order without touching the names.
struct sort_key {
    std::uint64_t w[4];
    std::string_view name;
    std::size_t index;  // into the listing's hosts
};

// What a new name shows as in code page 437 and whether that is a name of its own:
// worked out on the side, so the steps that pick names only pick. The alias stem is
// made later, only for the names that need one.
struct prepared {
    std::string shown, as_itself;
    std::uint32_t host_hash, itself_hash;  // hash_of(as_itself) when itself
    bool itself;
};

// Threads: as update_names.
// rec[i] for every host name the table knows; the unknown ones' indexes go to fresh.
// Records the listing no longer names are erased, freeing their DOS names.
void match_known(dir_names& t, const std::vector<std::string_view>& hosts, std::vector<std::uint32_t>& rec,
                 std::vector<std::size_t>& fresh) {
    if (t.size() == 0) {  // a first listing: every name is new, none to look up
        fresh.resize(hosts.size());
        for (std::size_t i = 0; i < hosts.size(); ++i) fresh[i] = i;
        return;
    }
    // Which records this listing names, by number: only while it runs, not in them.
    std::vector<char> seen(t.records(), 0);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        dir_names::named* n = t.find_host(hosts[i]);
        if (!n) {
            fresh.push_back(i);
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
}

// Threads: as update_names.
// The new names in ascending byte order.
std::vector<sort_key> in_byte_order(const std::vector<std::string_view>& hosts,
                                    const std::vector<std::size_t>& fresh) {
    std::vector<sort_key> order(fresh.size());
    // Threads: the kept threads too, each key its own.
    parallel_for(fresh.size(), 1024, [&](std::size_t k) {
        sort_key& o = order[k];
        o.name = hosts[fresh[k]];
        o.index = fresh[k];
        unsigned char b[32] = {};  // the bytes past the name's end count as 0
        std::memcpy(b, o.name.data(), std::min<std::size_t>(o.name.size(), sizeof b));
        for (int w = 0; w < 4; ++w) {
            std::uint64_t v;
            std::memcpy(&v, b + w * 8, 8);
            // Read big-endian, so that the words compare as the bytes do.
            o.w[w] = std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
        }
    });
    parallel_sort(order, [](const sort_key& a, const sort_key& b) {
        for (int w = 0; w < 4; ++w)
            if (a.w[w] != b.w[w]) return a.w[w] < b.w[w];
        return a.name < b.name;
    });
    return order;
}
// Threads: as update_names.
std::vector<prepared> prepare(const std::vector<sort_key>& order) {
    std::vector<prepared> prep(order.size());
    // Threads: the kept threads too, each name its own.
    parallel_for(order.size(), 256, [&](std::size_t k) {
        prepared& p = prep[k];
        p.shown = codepage::from_utf8(order[k].name);
        p.host_hash = dir_names::hash_of(order[k].name);
        p.itself = p.shown.size() <= 12 && name83::is_canonical(p.as_itself = name83::upper(p.shown));
        p.itself_hash = p.itself ? dir_names::hash_of(p.as_itself) : 0;
    });
    return prep;
}

// Threads: as update_names.
// Room in the table for the new names; a name that shows as itself but for case needs
// no arena bytes (nametable.h).
void make_room(dir_names& t, const std::vector<sort_key>& order, const std::vector<prepared>& prep) {
    std::size_t bytes = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        std::uint32_t lower;
        if (!prep[k].itself || !dir_names::case_of(order[k].name, prep[k].as_itself, lower))
            bytes += order[k].name.size();
    }
    t.reserve(order.size(), bytes);
}

// Threads: as update_names.
// Each new name that is a name of its own and still free takes it; the others (by
// place in order) are left to alias.
std::vector<std::size_t> name_as_themselves(dir_names& t, const std::vector<sort_key>& order,
                                            const std::vector<prepared>& prep, std::vector<std::uint32_t>& rec,
                                            std::vector<std::uint32_t>* added) {
    std::vector<std::size_t> need_alias;
    for (std::size_t k = 0; k < order.size(); ++k) {
        std::string_view name = order[k].name;
        std::size_t i = order[k].index;
        if (k > 0 && name == order[k - 1].name) {  // listed twice by the host
            rec[i] = rec[order[k - 1].index];
            continue;
        }
        if (prep[k].itself && !t.find_dos(prep[k].as_itself, prep[k].itself_hash)) {
            rec[i] = t.number(t.insert(name, prep[k].as_itself, prep[k].host_hash, prep[k].itself_hash));
            if (added) added->push_back(rec[i]);
            continue;
        }
        need_alias.push_back(k);
    }
    return need_alias;
}

// Threads: as update_names.
// Each of need_alias gets the lowest free alias of its stem, or none when none is left.
void alias(dir_names& t, const std::vector<sort_key>& order, const std::vector<prepared>& prep,
           const std::vector<std::size_t>& need_alias, std::vector<std::uint32_t>& rec,
           std::vector<std::uint32_t>* added) {
    // The stems (a valid name's too, when it clashes), on the side as in prepare.
    std::vector<alias_stem> stems(need_alias.size());
    std::vector<std::string> keys(need_alias.size());
    // Threads: the kept threads too, each stem its own.
    parallel_for(need_alias.size(), 256, [&](std::size_t j) {
        stems[j] = stem_of(prep[need_alias[j]].shown);
        keys[j].assign(stems[j].base).append(".").append(stems[j].ext);
    });
    // Per stem, every N below this one is known taken; a shortcut for big directories,
    // where many names share a stem.
    std::unordered_map<std::string, std::uint32_t> next_n;
    std::string name;
    std::uint32_t name_hash = 0;
    for (std::size_t j = 0; j < need_alias.size(); ++j) {
        const std::size_t k = need_alias[j];
        std::uint32_t& n = next_n.try_emplace(keys[j], 1).first->second;
        for (;; ++n) {
            name = alias_name(stems[j], n);
            if (name.empty()) break;
            name_hash = dir_names::hash_of(name);
            if (!t.find_dos(name, name_hash)) break;
        }
        if (name.empty()) continue;  // no eight-character alias left: not on the drive
        const std::size_t i = order[k].index;
        rec[i] = t.number(t.insert(order[k].name, name, prep[k].host_hash, name_hash));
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
    std::vector<std::uint32_t> rec(hosts.size(), none);
    std::vector<std::size_t> fresh;
    match_known(t, hosts, rec, fresh);
    if (!fresh.empty()) {
        const std::vector<sort_key> order = in_byte_order(hosts, fresh);
        const std::vector<prepared> prep = prepare(order);
        make_room(t, order, prep);
        alias(t, order, prep, name_as_themselves(t, order, prep, rec, added), rec, added);
    }
    dos_out.assign(hosts.size(), {});
    for (std::size_t i = 0; i < hosts.size(); ++i)
        if (rec[i] != none) dos_out[i] = dir_names::dos_of(t.record(rec[i]));
}

}  // namespace pc::drive::detail
