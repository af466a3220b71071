// What a mount keeps of its directories besides their slots: the path that entered each
// directory cluster, and which entry owns each cluster of the volume.
//
// Cross-linked structures are damage, and damage is never spread: a delete frees only a
// chain that is whole, fits the file's size and is claimed by no other entry. The owner
// map comes from one walk of every slot of every directory (entries past an end slot
// too, which DOS does not list but fsck.fat counts), each directory cluster entered once, so
// the walk is bounded by the volume's size however the directories link; after it,
// every change made here keeps the map true, and another program's change drops it.
#include <algorithm>
#include <unordered_set>

#include "pc/fat/internal.h"

namespace pc::fat::detail {

namespace {

constexpr std::uint64_t root_key = 0xFFFFFFFFull << 32;

void claim(kept& k, std::uint32_t c, std::uint32_t index) {
    std::uint32_t& o = k.owner[c];
    o = o == no_owner || o == index ? index : shared_owner;
}

void claim_chain(volume& v, kept& k, std::uint32_t start, std::uint32_t index) {
    if (!valid_cluster(v, start)) return;
    std::vector<std::uint32_t> chain;
    bool at_limit = false;
    follow(v, start, v.geo.clusters, chain, at_limit);  // a broken chain claims what it reaches
    for (std::uint32_t c : chain) claim(k, c, index);
}

}  // namespace

kept& kept_of(volume& v) {
    if (!v.kept) v.kept = std::make_unique<kept>();
    return *v.kept;
}

void drop_kept(volume& v) { v.kept.reset(); }

std::uint64_t slot_key(const dir_data& d, std::size_t i) {
    return std::uint64_t{d.ref.fixed_root ? 0 : d.ref.cluster} << 32 | i;
}

int build_owners(volume& v) {
    kept& k = kept_of(v);
    k.owner.assign(std::size_t{v.geo.clusters} + 2, no_owner);
    k.by_slot.clear();
    k.next_index = 1;
    const dir_ref root = root_ref(v);
    const std::uint32_t root_index = k.next_index++;
    k.by_slot[root_key] = root_index;
    if (!root.fixed_root) claim_chain(v, k, root.cluster, root_index);
    std::unordered_set<std::uint32_t> entered{root.cluster};
    std::vector<dir_ref> todo{root};
    while (!todo.empty()) {
        const dir_ref ref = todo.back();
        todo.pop_back();
        dir_data d;
        // Every slot, past the end slot too, as fsck.fat reads them: an entry there still
        // claims its clusters.
        if (load_dir(v, ref, d, true)) continue;
        for (std::size_t i = 0; i < d.slots(); ++i) {
            const std::uint8_t* s = d.slot(i);
            if (!is_live(s) || is_label(s)) continue;
            const std::string name = name_of(s);
            if (name == "." || name == "..") continue;
            const std::uint32_t index = k.next_index++;
            k.by_slot[slot_key(d, i)] = index;
            const std::uint32_t start = start_of(v, s);
            claim_chain(v, k, start, index);
            if ((s[11] & attr::directory) && valid_cluster(v, start) && entered.insert(start).second)
                todo.push_back({false, start});
        }
    }
    k.owners_built = true;
    return 0;
}

int owns_alone(volume& v, dir_data& d, std::size_t i, const std::vector<std::uint32_t>& chain) {
    kept& k = kept_of(v);
    const std::uint64_t key = slot_key(d, i);
    if (!k.owners_built || !k.by_slot.count(key))
        if (int e = build_owners(v)) return e;
    const auto it = k.by_slot.find(key);
    if (it == k.by_slot.end()) return err::access_denied;  // not reachable from the root
    const std::uint64_t cb = v.geo.cluster_bytes;
    const std::uint64_t needed = (std::uint64_t{get32(d.slot(i) + 28)} + cb - 1) / cb;
    if (chain.size() != needed) return err::access_denied;
    for (std::uint32_t c : chain)
        if (k.owner[c] != it->second) return err::access_denied;
    return 0;
}

void owners_freed(volume& v, std::uint64_t key, const std::vector<std::uint32_t>& chain) {
    if (!v.kept || !v.kept->owners_built) return;
    for (std::uint32_t c : chain) v.kept->owner[c] = no_owner;
    v.kept->by_slot.erase(key);
}

void owners_moved(volume& v, std::uint64_t from, std::uint64_t to) {
    if (!v.kept || !v.kept->owners_built) return;
    auto& by = v.kept->by_slot;
    const auto it = by.find(from);
    if (it == by.end()) return;
    by[to] = it->second;
    by.erase(from);
}

void owners_grown(volume& v, std::uint32_t dir_first, std::uint32_t added) {
    if (!v.kept || !v.kept->owners_built || !valid_cluster(v, dir_first) || !valid_cluster(v, added)) return;
    v.kept->owner[added] = v.kept->owner[dir_first];
}

void entered_moved(volume& v, const path& from, const std::string& old, const path& to, const std::string& now) {
    if (!v.kept) return;
    auto joined = [](const path& dir, const std::string& name) {
        std::string s;
        for (const std::string& part : dir) s.append(part).push_back('\\');
        return s.append(name).append("\\");
    };
    const std::string was = joined(from, old), is = joined(to, now);
    for (auto& [cluster, p] : v.kept->entered)
        if (p.compare(0, was.size(), was) == 0) p = is + p.substr(was.size());
}

}  // namespace pc::fat::detail
