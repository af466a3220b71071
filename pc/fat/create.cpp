// Creating and writing a file on the image (see create.h).
//
// Invariants: f.size bytes of the file are on the disk, in the entry's chain (up to
// kept_last) and then in the clusters taken since the open (new_first .. new_last),
// which together hold exactly the clusters that size needs; f.waiting holds the bytes
// after them and never reaches the end of a cluster. The entry holds entry_first and
// entry_size until the close joins the two chains and writes the whole into it.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "pc/fat/create.h"
#include "pc/fat/internal.h"

namespace pc::fat {

using namespace detail;

namespace {

// Now in local time as a directory entry holds it, clamped to 1980 .. 2107.
void stamp_now(std::uint8_t* slot) {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    std::uint32_t time = static_cast<std::uint32_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    std::uint32_t date;
    if (tm.tm_year < 80) {
        time = 0;
        date = 1 << 5 | 1;
    } else if (tm.tm_year > 207) {
        time = 23 << 11 | 59 << 5 | 29;
        date = 127 << 9 | 12 << 5 | 31;
    } else {
        date = static_cast<std::uint32_t>((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    }
    put16(slot + 22, time);
    put16(slot + 24, date);
}

void set_start(const volume& v, std::uint8_t* slot, std::uint32_t c) {
    put16(slot + 26, c);
    if (v.geo.type == fat_type::fat32) put16(slot + 20, c >> 16);
}

// What a mount knows of who owns which cluster is made again at the next delete.
void owners_changed(volume& v) {
    if (v.kept) v.kept->owners_built = false;
}

// A change on the open file: the image read afresh, and the entry and the chain's end
// still as this file left them. 05h when another program changed them.
int begin_on(volume& v, out_file& f, std::uint8_t* slot) {
    if (f.failed) return err::access_denied;
    fresh_start(v);
    if (int e = begin_change(v)) return e;
    if (int e = read_at(v, f.slot_at, slot, slot_bytes)) return e;
    if (std::memcmp(slot, f.name, sizeof f.name) != 0 || (slot[11] & (attr::directory | attr::volume)) ||
        start_of(v, slot) != f.entry_first || get32(slot + 28) != f.entry_size)
        return err::access_denied;
    for (const std::uint32_t last : {f.kept_last, f.new_last}) {
        std::uint32_t next = 0;
        bool end = false;
        if (last && (next_cluster(v, last, next, end) || !end)) return err::access_denied;
    }
    return 0;
}

// The file's first n waiting bytes onto the disk: into the room its last cluster has,
// or into a new cluster taken for them. n never passes the end of that cluster.
int put_waiting(volume& v, out_file& f, std::size_t n) {
    std::uint8_t slot[slot_bytes];
    if (int e = begin_on(v, f, slot)) return e;
    const std::uint32_t cb = v.geo.cluster_bytes;
    const std::uint32_t within = f.size % cb;
    std::uint32_t c = f.new_last ? f.new_last : f.kept_last;
    if (within == 0) {
        v.search_from = 2;  // DOS takes the first free cluster of the disk
        if (int e = find_free(v, c)) {
            if (e == err::access_denied) {  // the disk is full: what waits is dropped
                f.full = true;
                f.waiting.clear();
            }
            return e;
        }
    }
    if (int e = write_at(v, cluster_offset(v, c) + within, f.waiting.data(), n)) return e;
    if (within == 0) {
        if (int e = note_free(v, -1, c)) return e;  // counted taken first: never more free than there is
        int e = set_link(v, c, end_link(v));
        if (e == 0) e = commit_fat(v);
        if (e == 0 && f.new_last) e = set_link(v, f.new_last, c);
        if (e == 0 && f.new_last) e = commit_fat(v);
        if (e) {
            forget_fat(v);
            return e;
        }
        if (!f.new_first) f.new_first = c;
        f.new_last = c;
        owners_changed(v);
    }
    f.size += static_cast<std::uint32_t>(n);
    f.waiting.erase(f.waiting.begin(), f.waiting.begin() + static_cast<std::ptrdiff_t>(n));
    return 0;
}

int refused(out_file& f, int code) {
    if (code) f.failed = true;
    return code;
}

// The entry of dir\name emptied: its chain given back after the entry no longer
// holds it, as a delete gives it back.
int empty_entry(volume& v, dir_data& d, std::size_t i, const std::vector<std::uint32_t>& chain) {
    std::uint8_t* s = d.slot(i);
    set_start(v, s, 0);
    put32(s + 28, 0);
    s[11] |= attr::archive;
    stamp_now(s);
    if (int e = write_slots(v, d, i, 1)) return e;
    return give_back(v, d, i, chain);
}

}  // namespace

int create(volume& v, const path& dir, const std::string& name, bool append, out_file& out) {
    out = out_file{};
    fresh_start(v);
    dir_data d;
    std::size_t i = 0;
    const int found = locate(v, dir, name, d, i, true);
    if (found != 0 && found != err::file_not_found) return found;
    std::uint8_t field[11];
    if (name == "." || name == ".." || !pack_name(name, field)) return err::access_denied;
    std::memcpy(out.name, field, sizeof field);

    if (found == err::file_not_found) {
        if (int e = name_taken(v, d.ref, name)) return e;
        if (!d.ended && d.damaged) return err::general_failure;
        if (int e = begin_change(v)) return e;
        std::uint8_t slot[slot_bytes] = {};
        std::memcpy(slot, field, sizeof field);
        slot[11] = attr::archive;
        stamp_now(slot);
        std::size_t at = 0;
        if (int e = add_entry(v, d, slot, at)) return e;
        out.slot_at = slot_offset(v, d, at);
        owners_changed(v);
        return 0;
    }

    const std::uint8_t* s = d.slot(i);
    if (s[11] & (attr::directory | attr::volume | attr::read_only)) return err::access_denied;
    std::vector<std::uint32_t> chain;
    if (int e = chain_of(v, s, chain)) return e;
    if (int e = begin_change(v)) return e;
    // Clusters another entry claims too, or a chain that does not fit the size: writing
    // there, or giving them back, would change another file.
    if (int e = owns_alone(v, d, i, chain)) return e;
    out.slot_at = slot_offset(v, d, i);
    std::memcpy(out.name, s, sizeof out.name);  // an existing name as stored
    if (!append) return empty_entry(v, d, i, chain);
    out.entry_first = start_of(v, s);
    out.entry_size = out.size = get32(s + 28);
    if (!chain.empty()) out.kept_last = chain.back();
    return 0;
}

int write(volume& v, out_file& f, const void* buf, std::size_t n) {
    if (f.failed || f.full) return err::access_denied;
    const auto* p = static_cast<const std::uint8_t*>(buf);
    const std::uint32_t cb = v.geo.cluster_bytes;
    while (n > 0) {
        if (std::uint64_t{f.size} + f.waiting.size() >= 0xFFFFFFFF) return refused(f, err::access_denied);
        const std::size_t room = cb - (f.size + f.waiting.size()) % cb;
        const std::size_t take = std::min(n, room);
        f.waiting.insert(f.waiting.end(), p, p + take);
        f.written = true;
        p += take;
        n -= take;
        if (take == room)
            if (int e = put_waiting(v, f, f.waiting.size())) return f.full ? e : refused(f, e);
    }
    return 0;
}

int close_out(volume& v, out_file& f) {
    if (f.failed) return err::access_denied;
    if (!f.written) return 0;
    if (!f.waiting.empty() && !f.full)
        if (int e = put_waiting(v, f, f.waiting.size()); e && !f.full) return refused(f, e);
    std::uint8_t slot[slot_bytes];
    if (int e = begin_on(v, f, slot)) return refused(f, e);
    if (f.new_first && f.kept_last) {
        int e = set_link(v, f.kept_last, f.new_first);
        if (e == 0) e = commit_fat(v);
        if (e) {
            forget_fat(v);
            return refused(f, e);
        }
    }
    const std::uint32_t first = f.entry_first ? f.entry_first : f.new_first;
    set_start(v, slot, first);
    put32(slot + 28, f.size);
    slot[11] |= attr::archive;
    stamp_now(slot);
    if (int e = write_at(v, f.slot_at, slot, slot_bytes)) return refused(f, e);
    f.entry_first = first;
    f.entry_size = f.size;
    if (f.new_last) f.kept_last = f.new_last;
    f.new_first = f.new_last = 0;
    f.written = false;
    return f.full ? err::access_denied : 0;
}

}  // namespace pc::fat
