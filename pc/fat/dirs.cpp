// Directories: the fixed root of FAT12/16 or a chain of clusters, read slot by slot up
// to the first end slot, and paths resolved through them one component at a time.
//
// A chained directory is never longer than DOS allows (65536 slots); a longer or broken
// chain counts as damage from where it breaks, and what lies before stays readable.
// A path never passes the same directory twice, and each directory cluster is entered
// by one path only per mount, so a directory entry that points back at an ancestor, or
// at a directory another entry leads to, cannot make a walk go round or multiply.
#include <algorithm>
#include <cstring>

#include "pc/fat/internal.h"
#include "pc/name83.h"

namespace pc::fat::detail {

namespace {

// Index of the first end slot from slot `from` on, or slots() when there is none.
std::size_t end_from(dir_data& d, std::size_t from) {
    for (std::size_t k = from; k < d.slots(); ++k)
        if (d.slot(k)[0] == end_mark) return k;
    return d.slots();
}

}  // namespace

dir_ref root_ref(const volume& v) {
    if (v.geo.type == fat_type::fat32) return {false, v.geo.root_cluster};
    return {true, 0};
}

int load_dir(volume& v, const dir_ref& ref, dir_data& d, bool whole) {
    d = dir_data{};
    d.ref = ref;
    if (ref.fixed_root) {
        d.capacity = v.geo.root_entries;
        d.bytes.resize(std::size_t{v.geo.root_entries} * slot_bytes);
        if (int e = read_at(v, v.geo.root_offset, d.bytes.data(), d.bytes.size())) return e;
        d.ended = end_from(d, 0) < d.slots();
        return 0;
    }
    const std::uint32_t per = v.geo.cluster_bytes / slot_bytes;
    bool at_limit = false;
    const int chain = follow(v, ref.cluster, std::max<std::uint32_t>(1, max_dir_slots / per), d.clusters, at_limit);
    d.damaged = chain != 0 || at_limit;
    if (d.clusters.empty()) return err::general_failure;
    d.capacity = static_cast<std::uint32_t>(d.clusters.size() * per);
    std::size_t first_end = 0;
    for (std::size_t k = 0; k < d.clusters.size(); ++k) {
        const std::size_t at = d.bytes.size();
        d.bytes.resize(at + v.geo.cluster_bytes);
        if (read_at(v, cluster_offset(v, d.clusters[k]), d.bytes.data() + at, v.geo.cluster_bytes)) {
            d.bytes.resize(at);
            d.clusters.resize(k);
            d.capacity = static_cast<std::uint32_t>(k * per);
            d.damaged = true;
            break;
        }
        if (!d.ended) {
            first_end = end_from(d, at / slot_bytes);
            d.ended = first_end < d.slots();
        }
        // The slot after the end slot is wanted too, for a new entry placed at the end.
        if (d.ended && first_end + 1 < d.slots() && !whole) break;
    }
    return d.clusters.empty() ? err::general_failure : 0;
}

std::uint64_t slot_offset(const volume& v, const dir_data& d, std::size_t i) {
    if (d.ref.fixed_root) return v.geo.root_offset + std::uint64_t{i} * slot_bytes;
    const std::size_t per = v.geo.cluster_bytes / slot_bytes;
    return cluster_offset(v, d.clusters[i / per]) + std::uint64_t{i % per} * slot_bytes;
}

bool is_live(const std::uint8_t* slot) {
    return slot[0] != end_mark && slot[0] != deleted_mark && (slot[11] & 0x3F) != long_name_attr;
}

bool is_label(const std::uint8_t* slot) { return is_live(slot) && (slot[11] & attr::volume); }

std::uint32_t start_of(const volume& v, const std::uint8_t* slot) {
    const std::uint32_t high = v.geo.type == fat_type::fat32 ? std::uint32_t{get16(slot + 20)} << 16 : 0;
    return high | get16(slot + 26);
}

entry entry_of(const std::uint8_t* slot) {
    entry e;
    e.name = name_of(slot);
    e.attr = slot[11];
    e.time = get16(slot + 22);
    e.date = get16(slot + 24);
    e.size = get32(slot + 28);
    return e;
}

namespace {

// Whether a stored name is one DOS can name exactly: no lower case, no byte an 8.3
// name cannot hold ("." and ".." stand for themselves).
bool addressable(const std::string& stored) {
    return stored == "." || stored == ".." || name83::is_canonical(stored);
}

std::string folded(const std::string& stored) { return name83::upper(stored); }

// Whether d holds an entry whose stored name has a path separator in it and that the
// rest of a path, from this directory on, would spell: that path names two things.
bool shadowed(dir_data& d, const std::string& rest) {
    for (std::size_t k = 0; k < d.slots() && d.slot(k)[0] != end_mark; ++k) {
        const std::uint8_t* s = d.slot(k);
        if (!is_live(s) || is_label(s)) continue;
        std::string n = name_of(s);
        if (n.find_first_of("\\/") == std::string::npos) continue;
        n = folded(n);
        for (char& c : n)
            if (c == '/') c = '\\';
        if (rest == n || (rest.size() > n.size() && rest.compare(0, n.size(), n) == 0 && rest[n.size()] == '\\'))
            return true;
    }
    return false;
}

std::string joined(const path& p, std::size_t from, const std::string& last) {
    std::string out;
    for (std::size_t k = from; k < p.size(); ++k) out += p[k] + "\\";
    return out + last;
}

}  // namespace

int find_slot(dir_data& d, const std::string& name, std::size_t& i, bool strict) {
    // The name as a slot holds it, so that slots are compared where they lie.
    std::uint8_t want[11];
    bool none = false;  // no canonical name: no slot folds to it
    if (name == "." || name == "..") {
        std::memset(want, ' ', sizeof want);
        std::memcpy(want, name.data(), name.size());
    } else {
        none = !pack_name(name, want);
    }
    std::size_t found = 0, count = 0;
    bool exact = false, ended = false;
    for (std::size_t k = 0; k < d.slots() && !ended; ++k) {
        const std::uint8_t* s = d.slot(k);
        if ((ended = s[0] == end_mark)) break;
        if (none || !is_live(s) || is_label(s)) continue;
        const bool same = std::memcmp(s, want, sizeof want) == 0;
        if (!same) {
            // Folded as DOS folds the name it gives: a stored 05h is E5h.
            auto byte = [](const std::uint8_t* f, std::size_t b) -> unsigned char {
                return b == 0 && f[0] == 0x05 ? 0xE5 : f[b];
            };
            std::size_t b = 0;
            while (b < sizeof want && name83::upper(byte(s, b)) == byte(want, b)) ++b;
            if (b < sizeof want) continue;
        }
        if (count++ == 0 || (!exact && same)) {
            found = k;
            exact = same;
        }
    }
    if (count == 0) return d.damaged && !ended ? err::general_failure : err::file_not_found;
    // A change lands on the entry it names or nowhere.
    if (strict && (count > 1 || !addressable(name_of(d.slot(found))))) return err::access_denied;
    i = found;
    return 0;
}

int find_kept(kept_dir& k, const std::string& name, std::size_t& i) {
    if (k.by_name.empty()) return find_slot(k.d, name, i);
    const auto it = k.by_name.find(name);
    if (it == k.by_name.end()) return k.d.damaged && !k.d.ended ? err::general_failure : err::file_not_found;
    i = it->second.front();
    for (std::uint32_t at : it->second)
        if (name_of(k.d.slot(at)) == name) {
            i = at;
            break;
        }
    return 0;
}

int kept_dir_of(volume& v, const dir_ref& ref, kept_dir*& out) {
    kept& k = kept_of(v);
    const std::uint32_t key = ref.fixed_root ? 0 : ref.cluster;
    if (const auto it = k.dirs.find(key); it != k.dirs.end()) {
        out = &it->second;
        return 0;
    }
    kept_dir kd;
    if (int e = load_dir(v, ref, kd.d)) return e;
    // Only reads look at a kept directory, and none past its end slot: the rest of its
    // last cluster is not kept.
    std::size_t used = 0;
    while (used < kd.d.slots() && kd.d.slot(used)[0] != end_mark) ++used;
    if (used < kd.d.slots()) {
        kd.d.bytes.resize((used + 1) * slot_bytes);
        kd.d.bytes.shrink_to_fit();
    }
    if (kd.d.slots() >= kept_dir::indexed_from)
        for (std::size_t i = 0; i < kd.d.slots() && kd.d.slot(i)[0] != end_mark; ++i) {
            const std::uint8_t* s = kd.d.slot(i);
            if (is_live(s) && !is_label(s)) kd.by_name[folded(name_of(s))].push_back(static_cast<std::uint32_t>(i));
        }
    // What is kept stays bounded on the biggest volumes: past the bound, start over.
    constexpr std::size_t most = std::size_t{64} << 20;
    if (k.dir_bytes + kd.d.bytes.size() > most) {
        k.dirs.clear();
        k.dir_bytes = 0;
    }
    k.dir_bytes += kd.d.bytes.size();
    out = &k.dirs.emplace(key, std::move(kd)).first->second;
    return 0;
}

int resolve(volume& v, const path& p, dir_ref& out, bool strict, const std::string& last) {
    dir_ref cur = root_ref(v);
    std::vector<std::uint32_t> passed{cur.cluster};
    dir_data fresh_dir;
    std::string here;  // the path so far, joined as kept::entered keeps it
    for (std::size_t k = 0; k < p.size(); ++k) {
        const std::string& part = p[k];
        std::size_t i = 0;
        dir_data* dp = &fresh_dir;
        if (strict) {
            // A change reads afresh everything it goes by.
            if (int e = load_dir(v, cur, fresh_dir)) return e;
            if (shadowed(fresh_dir, joined(p, k, last))) return err::access_denied;
            if (int e = find_slot(fresh_dir, part, i, true)) return e == err::file_not_found ? err::path_not_found : e;
        } else {
            kept_dir* kd = nullptr;
            if (int e = kept_dir_of(v, cur, kd)) return e;
            if (int e = find_kept(*kd, part, i)) return e == err::file_not_found ? err::path_not_found : e;
            dp = &kd->d;
        }
        const std::uint8_t* s = dp->slot(i);
        if (!(s[11] & attr::directory) || part == "." || part == "..") return err::path_not_found;
        const std::uint32_t c = start_of(v, s);
        if (!valid_cluster(v, c)) return err::general_failure;
        // A directory on the way here, or one entered by another path, is a cross-link:
        // not entered again, so no walk goes round or multiplies.
        if (std::find(passed.begin(), passed.end(), c) != passed.end()) return err::path_not_found;
        here.append(part).push_back('\\');
        const auto [first, added] = kept_of(v).entered.try_emplace(c, here);
        if (!added && first->second != here) return err::path_not_found;
        passed.push_back(c);
        cur = {false, c};
    }
    out = cur;
    return 0;
}

int look(volume& v, const path& dir, const std::string& name, std::uint8_t* slot) {
    dir_ref r;
    kept_dir* kd = nullptr;
    std::size_t i = 0;
    if (int e = resolve(v, dir, r)) return e;
    if (int e = kept_dir_of(v, r, kd)) return e;
    if (int e = find_kept(*kd, name, i)) return e;
    std::memcpy(slot, kd->d.slot(i), slot_bytes);
    return 0;
}

int locate(volume& v, const path& dir, const std::string& name, dir_data& d, std::size_t& i, bool strict) {
    dir_ref r;
    if (int e = resolve(v, dir, r, strict, name)) return e;
    if (int e = load_dir(v, r, d)) return e;
    if (strict && shadowed(d, name)) return err::access_denied;
    return find_slot(d, name, i, strict);
}

int name_taken(volume& v, const dir_ref& dir, const std::string& name) {
    dir_data d;
    if (int e = load_dir(v, dir, d, true)) return e;
    for (std::size_t k = 0; k < d.slots(); ++k)
        if (is_live(d.slot(k)) && folded(name_of(d.slot(k))) == name) return err::access_denied;
    return 0;
}

}  // namespace pc::fat::detail
