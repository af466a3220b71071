// Find entries from host entries, their DOS order, and the look-up of one entry by its
// DOS name.
#include "pc/drive/tree/entries.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "pc/drive/threads/pool.h"
#include "pc/drive/tree/dosattr.h"
#include "pc/drive/tree/stamp.h"

namespace pc::drive::detail {

// Threads: readers and kept threads too; touches only its arguments.
entry make_entry(std::string_view dos, const scanned& s) {
    entry e;
    e.name = dos;
    e.attr = attributes_of(s.host, s.st, s.stored);
    dos_stamp(s.st.mtime, e.time, e.date);
    e.size = s.st.kind == host_stat::file ? dos_size(s.st.size) : 0;
    return e;
}

entry make_entry(const std::string& dos, const std::string& host, const host_stat& st, int dir_fd) {
    return make_entry(dos, scanned{host, st, read_stored(dir_fd, host, st)});
}

void dos_order(const std::vector<std::string_view>& dos, std::vector<std::size_t>& order) {
    // A DOS name is at most 12 bytes: its first eight as a big-endian word, then its
    // last four above the entry's index, order the names as their bytes do (no two
    // names of a table are the same, and no directory holds 2^32 of them).
    struct sort_key {
        std::uint64_t hi, lo;
    };
    thread_local std::vector<sort_key> keys;  // each thread's own, kept while small
    keys.clear();
    keys.reserve(dos.size());
    for (std::size_t i = 0; i < dos.size(); ++i) {
        const char* p = dos[i].data();
        const std::size_t n = std::min<std::size_t>(dos[i].size(), 12);
        if (n == 0) continue;
        unsigned char b[12] = {};
        copy_short(p, n, b);
        std::uint64_t hi;
        std::uint32_t tail;
        std::memcpy(&hi, b, 8);
        std::memcpy(&tail, b + 8, 4);
        if constexpr (std::endian::native == std::endian::little) {
            hi = __builtin_bswap64(hi);
            tail = __builtin_bswap32(tail);
        }
        keys.push_back({hi, std::uint64_t{tail} << 32 | static_cast<std::uint32_t>(i)});
    }
    parallel_sort(keys, [](const sort_key& a, const sort_key& b) { return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo; });
    order.resize(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) order[k] = static_cast<std::uint32_t>(keys[k].lo);
    if (keys.capacity() > 4096) keys = {};
}

entry dot_entry(const char* name, const host_stat& st) {
    entry e;
    e.name = name;
    e.attr = attr::directory;
    dos_stamp(st.mtime, e.time, e.date);
    return e;
}

// When only the name is missing, out.dir is already resolved. Its descriptor is what callers then
// use with out.host.
int find_entry(const path& dir, const std::string& name, found& out) {
    if (int e = resolve_dir(dir, out.dir)) return e;
    return host_behind(out.dir, name, out.host, out.st);
}

}  // namespace pc::drive::detail
