// The 8.3 name rules, the flat name table of one directory (records, an arena for host
// names, two linear-probing indexes that shift entries back on erase), and the naming
// of new host names: the per-name work (code page 437, validity, alias stem) is done on
// threads, the choice of names in byte order on one.
#include "pc/drive/names.h"

#include <algorithm>

#include "pc/codepage.h"
#include "pc/drive/parallel.h"

namespace pc::drive::detail {

// Gives each host name of a directory a DOS name and keeps the pairs in a table searchable from
// either side. update_names drives the work: it stamps the names already known with a new
// generation, erases the records left unstamped, then sorts the new names, prepares their code
// page 437 forms in parallel and inserts them one at a time on the calling thread. Names valid as
// they stand go in before aliases are chosen. The indexes refer to records by number, so they
// survive a move of the record array, while next_n remembers between calls where the alias search
// of a stem may start.
bool valid_char(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= '0' && c <= '9') return true;
    if (c >= 0x80) return true;
    // Space, dot and a-z are missing from the set, so names have to be split and folded before
    // this test.
    return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) !=
           std::string_view::npos;
}

// Splits at the first dot; a second one lands in the extension, where valid_char rejects it, so
// "A.B.C" fails. "A." fails for its empty extension and ".A" for its empty base. Lower case fails
// too, so fold comes first.
bool valid_83(std::string_view name) {
    std::size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8) return false;
    if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
    for (char c : base)
        if (!valid_char(static_cast<unsigned char>(c))) return false;
    for (char c : ext)
        if (!valid_char(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string fold(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

namespace {

// Spaces and dots dropped, a-z folded, other invalid characters "_", at most max kept.
std::string clean(std::string_view part, std::size_t max) {
    std::string out;
    for (char ch : part) {
        // The limit counts characters kept, not read: "my long file" with max 6 gives "MYLONG".
        if (out.size() == max) break;
        if (ch == ' ' || ch == '.') continue;
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        out.push_back(valid_char(static_cast<unsigned char>(ch)) ? ch : '_');
    }
    return out;
}

}  // namespace

// ".bashrc" loses its leading dot and becomes base BASHRC with no extension; "archive.tar.gz"
// splits at the last dot into ARCHIV and GZ. A name of dots alone gives an empty stem, whose first
// alias is "~1".
alias_stem stem_of(std::string_view name) {
    std::size_t first = name.find_first_not_of('.');
    name = first == std::string_view::npos ? std::string_view() : name.substr(first);
    std::size_t dot = name.rfind('.');
    alias_stem stem;
    if (dot == std::string_view::npos) {
        stem.base = clean(name, 6);
    } else {
        stem.base = clean(name.substr(0, dot), 6);
        stem.ext = clean(name.substr(dot + 1), 3);
    }
    return stem;
}

// The tail takes its room from the base: stem LONGFI gives "LONGFI~1" for 1 but "LONGF~10" for 10.
// The last number that fits is 9999999, which leaves no base at all.
std::string alias_name(const alias_stem& stem, std::uint32_t n) {
    std::string tail = "~" + std::to_string(n);
    if (tail.size() > 8) return {};
    std::string name = stem.base.substr(0, 8 - tail.size()) + tail;
    if (!stem.ext.empty()) name += "." + stem.ext;
    return name;
}

std::uint32_t dir_names::hash_of(std::string_view s) {
    std::size_t h = std::hash<std::string_view>{}(s);
    // Mixes the upper half into the lower, as the slot comes from the low bits. The shift needs a
    // 64-bit std::size_t.
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// Copies the name into the arena, so the caller's bytes need not outlive the call. Growing arena_
// moves the chunk pointers, not the chunks, so views handed out earlier stay valid. Bytes of
// erased names are not reused.
std::string_view dir_names::keep(std::string_view host) {
    if (host.size() > arena_left_) {
        // Every directory of the drive keeps a table for the run, so chunks start small
        // and double, up to 256 KiB, with the directory.
        std::size_t chunk = std::size_t{512} << std::min<std::size_t>(arena_.size(), 9);
        // A name longer than the planned chunk gets one of exactly its size. What was left of the
        // previous chunk is abandoned.
        chunk = std::max(chunk, host.size());
        arena_.push_back(std::unique_ptr<char[]>(new char[chunk]));
        arena_at_ = arena_.back().get();
        arena_left_ = chunk;
    }
    std::copy(host.begin(), host.end(), arena_at_);
    std::string_view kept(arena_at_, host.size());
    arena_at_ += host.size();
    arena_left_ -= host.size();
    return kept;
}

// The mask works because the slot count is a power of two, and the search for a gap ends because
// callers keep the index at most half full. Duplicates are not checked for.
void dir_names::place(std::vector<std::uint32_t>& slots, std::uint32_t hash, std::uint32_t rec) {
    std::size_t mask = slots.size() - 1;
    std::size_t i = hash & mask;
    while (slots[i]) i = (i + 1) & mask;
    slots[i] = rec + 1;
}

// Rebuilds both indexes from the live records, using their stored hashes. With 20 live records and
// 16 wanted, count goes 16, 32, 64, since 32 is below 40.
void dir_names::reindex(std::size_t wanted) {
    std::size_t count = 16;  // a power of two, at most half full
    while (count < wanted || count < live_ * 2) count *= 2;
    host_slots_.assign(count, 0);
    dos_slots_.assign(count, 0);
    for (std::uint32_t r = 0; r < recs_.size(); ++r)
        if (recs_[r].live) {
            place(host_slots_, recs_[r].host_hash, r);
            place(dos_slots_, recs_[r].dos_hash, r);
        }
}

// After this, extra insertions neither move the records nor rebuild the indexes.
void dir_names::reserve(std::size_t extra) {
    recs_.reserve(recs_.size() + extra);
    if (host_slots_.size() < (live_ + extra) * 2) reindex((live_ + extra) * 2);
}

dir_names::named* dir_names::find_host(std::string_view host) {
    if (host_slots_.empty()) return nullptr;
    std::uint32_t h = hash_of(host);
    std::size_t mask = host_slots_.size() - 1;
    // Erasing closes gaps in a run, so an empty slot proves that the name is absent. Comparing
    // hashes first spares most string comparisons.
    for (std::size_t i = h & mask; host_slots_[i]; i = (i + 1) & mask) {
        named& n = recs_[host_slots_[i] - 1];
        if (n.host_hash == h && n.host == host) return &n;
    }
    return nullptr;
}

// Compares bytes exactly: "readme" does not find README.
dir_names::named* dir_names::find_dos(std::string_view dos) {
    if (dos_slots_.empty()) return nullptr;
    std::uint32_t h = hash_of(dos);
    std::size_t mask = dos_slots_.size() - 1;
    for (std::size_t i = h & mask; dos_slots_[i]; i = (i + 1) & mask) {
        named& n = recs_[dos_slots_[i] - 1];
        if (n.dos_hash == h && n.dos == dos) return &n;
    }
    return nullptr;
}

dir_names::named& dir_names::insert(std::string_view host, std::string_view dos) {
    return insert(host, dos, hash_of(host));
}

// host_hash must equal hash_of(host), or find_host would look in the wrong run.
dir_names::named& dir_names::insert(std::string_view host, std::string_view dos, std::uint32_t host_hash) {
    // Checked before the new record counts as live, so reindex does not see it half filled. With
    // 16 slots the ninth name doubles the index to 32.
    if ((live_ + 1) * 2 > host_slots_.size()) reindex(std::max<std::size_t>(16, host_slots_.size() * 2));
    std::uint32_t r;
    if (!free_.empty()) {
        r = free_.back();
        free_.pop_back();
    } else {
        r = static_cast<std::uint32_t>(recs_.size());
        recs_.emplace_back();
    }
    named& n = recs_[r];
    n.host = keep(host);
    n.dos.assign(dos);
    n.seen = generation;
    n.host_hash = host_hash;
    n.dos_hash = hash_of(dos);
    n.live = true;
    ++live_;
    place(host_slots_, n.host_hash, r);
    place(dos_slots_, n.dos_hash, r);
    return n;
}

// The record must be in the index: the first loop looks for its number and does not stop at an
// empty slot.
void dir_names::unplace(std::vector<std::uint32_t>& slots, std::uint32_t rec, bool by_host) {
    // Backward-shift deletion keeps linear probing free of tombstones.
    std::size_t mask = slots.size() - 1;
    auto home = [&](std::uint32_t r) {
        return (by_host ? recs_[r].host_hash : recs_[r].dos_hash) & mask;
    };
    std::size_t i = home(rec);
    while (slots[i] != rec + 1) i = (i + 1) & mask;
    for (std::size_t j = i;;) {
        j = (j + 1) & mask;
        if (!slots[j]) break;
        std::size_t k = home(slots[j] - 1);
        // i is the gap, j the entry looked at, k its home slot. The entry may stay if k lies after
        // the gap and up to j, counted round the end. With 16 slots, i = 14 and j = 1, home 15
        // stays, but home 14 moves, since a search from 14 would stop at the gap.
        bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
        if (!stays) {
            slots[i] = slots[j];
            i = j;
        }
    }
    slots[i] = 0;
}

void dir_names::erase(named& n) {
    std::uint32_t r = static_cast<std::uint32_t>(&n - recs_.data());
    unplace(host_slots_, r, true);
    unplace(dos_slots_, r, false);
    n.live = false;
    free_.push_back(r);
    --live_;
}

// A host name already in the table gives up its old DOS name first. insert does not check whether
// dos belongs to another host name, so the caller must make sure of that.
void add_name(dir_names& t, const std::string& host, const std::string& dos) {
    if (dir_names::named* old = t.find_host(host)) t.erase(*old);
    t.insert(host, dos);
}

void drop_name(dir_names& t, const std::string& host) {
    dir_names::named* n = t.find_host(host);
    if (!n) return;
    t.erase(*n);
    t.next_n.clear();  // a freed alias may be the lowest free one again
}

void undo_names(dir_names& t, const std::vector<std::uint32_t>& added) {
    // The live test skips records that have been dropped in the meantime.
    for (std::uint32_t r : added)
        if (t.record(r).live) t.erase(t.record(r));
    t.next_n.clear();
}

void update_names(dir_names& t, const std::vector<std::string_view>& hosts,
                  std::vector<const std::string*>& dos_out, std::vector<std::uint32_t>* added) {
    if (added) added->clear();
    constexpr std::uint32_t none = 0xFFFFFFFFu;
    const std::uint64_t gen = ++t.generation;
    std::vector<std::uint32_t> rec(hosts.size(), none);
    std::vector<std::size_t> fresh;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        dir_names::named* n = t.find_host(hosts[i]);
        if (!n) {
            fresh.push_back(i);
            continue;
        }
        // Counts a name listed twice once. With a and b in the table and a listed twice, kept is
        // 1, not 2, so the loss of b is noticed.
        if (n->seen != gen) {
            n->seen = gen;
            ++kept;
        }
        rec[i] = t.number(*n);
    }
    if (kept != t.size()) {  // some host names are gone: free their DOS names
        // Runs before new names are chosen, so they can take the DOS names freed here.
        t.erase_if([gen](const dir_names::named& n) { return n.seen != gen; });
        t.next_n.clear();
    }

    if (!fresh.empty()) {
        t.reserve(fresh.size());
        // Ascending byte order; the first 32 bytes as big-endian words decide nearly
        // every comparison without touching the names.
        struct sort_key {
            std::uint64_t w[4];
            std::string_view name;
            std::size_t index;
        };
        std::vector<sort_key> order(fresh.size());
        parallel_for(fresh.size(), [&](std::size_t k) {
            sort_key& o = order[k];
            o.name = hosts[fresh[k]];
            o.index = fresh[k];
            for (int w = 0; w < 4; ++w) {
                std::uint64_t v = 0;
                for (std::size_t b = 0; b < 8; ++b) {
                    std::size_t at = static_cast<std::size_t>(w) * 8 + b;
                    // Shorter names are padded with zeros, and the unsigned cast puts bytes from
                    // 0x80 up after ASCII.
                    v = v << 8 | (at < o.name.size() ? static_cast<unsigned char>(o.name[at]) : 0u);
                }
                o.w[w] = v;
            }
        });
        parallel_sort(order, [](const sort_key& a, const sort_key& b) {
            for (int w = 0; w < 4; ++w)
                if (a.w[w] != b.w[w]) return a.w[w] < b.w[w];
            return a.name < b.name;
        });
        // What each name shows as in code page 437, whether that is a name of its own,
        // else its alias stem; all on the side, so the loops below only pick names.
        struct prepared {
            std::string as_itself;
            alias_stem stem;
            std::string key;
            std::uint32_t host_hash;
            bool itself;
        };
        std::vector<prepared> prep(order.size());
        parallel_for(order.size(), [&](std::size_t k) {
            prepared& p = prep[k];
            std::string shown = codepage::from_utf8(order[k].name);
            p.host_hash = dir_names::hash_of(order[k].name);
            // The size test comes first, so long names are not folded; as_itself then stays empty
            // and is not read.
            p.itself = shown.size() <= 12 && valid_83(p.as_itself = fold(shown));
            p.stem = stem_of(shown);  // also a valid name may clash and need an alias
            // The dot keeps stems apart: AB with C and A with BC would otherwise share a key.
            p.key.assign(p.stem.base).append(".").append(p.stem.ext);
        });
        std::vector<std::size_t> need_alias;
        for (std::size_t k = 0; k < order.size(); ++k) {
            std::string_view name = order[k].name;
            std::size_t i = order[k].index;
            if (k > 0 && name == order[k - 1].name) {  // listed twice by the host
                rec[i] = rec[order[k - 1].index];
                continue;
            }
            // "Readme" sorts before "readme" and becomes README; the second finds that taken and
            // later gets README~1.
            if (prep[k].itself && !t.find_dos(prep[k].as_itself)) {
                rec[i] = t.number(t.insert(name, prep[k].as_itself, prep[k].host_hash));
                if (added) added->push_back(rec[i]);
                continue;
            }
            need_alias.push_back(k);
        }
        std::string alias;
        for (std::size_t k : need_alias) {
            std::size_t i = order[k].index;
            const prepared& p = prep[k];
            // A reference, so the search position is kept in the table. With ~1 and ~2 taken, the
            // loop stops at 3 and the ++n after the insertion stores 4.
            std::uint32_t& n = t.next_n.try_emplace(p.key, 1).first->second;
            for (;; ++n) {
                // The lookup is needed even for a new stem, as different stems can meet once the
                // base is cut: LONGFI and LONGFA both give LONGF~10.
                alias = alias_name(p.stem, n);
                if (alias.empty() || !t.find_dos(alias)) break;
            }
            if (alias.empty()) continue;  // no eight-character alias left: not on the drive
            rec[i] = t.number(t.insert(order[k].name, alias, p.host_hash));
            if (added) added->push_back(rec[i]);
            ++n;
        }
    }
    // Pointers are taken after the last insertion, because records may move until then. An entry
    // without a DOS name stays null.
    dos_out.assign(hosts.size(), nullptr);
    for (std::size_t i = 0; i < hosts.size(); ++i)
        if (rec[i] != none) dos_out[i] = &t.record(rec[i]).dos;
}

}  // namespace pc::drive::detail
