// The file allocation table: links read through a cache of the first copy's sectors,
// changes gathered in the cache and then written to every copy alike, chains followed
// with every step checked, free clusters found, and FAT32's FSInfo kept true.
//
// Only cluster numbers 2 .. clusters + 1 are ever looked up or changed, so no offset
// leaves the FAT. A chain is damaged when a link is free, bad, reserved or out of range,
// or when it comes back to a cluster it has passed. FAT32 entries keep their top four
// bits when they are changed.
#include <algorithm>
#include <cstring>

#include "pc/fat/internal.h"

namespace pc::fat::detail {

namespace {

std::uint64_t entry_offset(const volume& v, std::uint32_t c) {
    switch (v.geo.type) {
    case fat_type::fat12: return c + c / 2;
    case fat_type::fat16: return std::uint64_t{c} * 2;
    default: return std::uint64_t{c} * 4;
    }
}

std::uint32_t end_min(const volume& v) {
    return v.geo.type == fat_type::fat12 ? 0xFF8 : v.geo.type == fat_type::fat16 ? 0xFFF8 : 0x0FFFFFF8;
}

// The byte at off in the first FAT, in the cache.
int fat_byte(volume& v, std::uint64_t off, std::uint8_t*& p) {
    const std::uint32_t bps = v.geo.sector_bytes;
    const auto idx = static_cast<std::uint32_t>(off / bps);
    if (v.last_fat_data && v.last_fat_sector == idx) {
        p = v.last_fat_data + off % bps;
        return 0;
    }
    auto it = v.fat_cache.find(idx);
    if (it == v.fat_cache.end()) {
        std::vector<std::uint8_t> s(bps);
        if (int e = read_at(v, std::uint64_t{v.geo.reserved} * bps + std::uint64_t{idx} * bps, s.data(), bps))
            return e;
        it = v.fat_cache.emplace(idx, std::move(s)).first;
    }
    v.last_fat_sector = idx;
    v.last_fat_data = it->second.data();
    p = v.last_fat_data + off % bps;
    return 0;
}

// The bytes that hold c's entry: two for FAT12 (perhaps in two sectors), else two or
// four, which never leave their sector.
int entry_bytes(volume& v, std::uint32_t c, std::uint8_t* (&p)[4], int& n) {
    const std::uint64_t off = entry_offset(v, c);
    n = v.geo.type == fat_type::fat32 ? 4 : 2;
    if (v.geo.type != fat_type::fat12) {
        if (int e = fat_byte(v, off, p[0])) return e;
        for (int k = 1; k < n; ++k) p[k] = p[0] + k;
        return 0;
    }
    for (int k = 0; k < n; ++k)
        if (int e = fat_byte(v, off + k, p[k])) return e;
    return 0;
}

int raw_link(volume& v, std::uint32_t c, std::uint32_t& value) {
    std::uint8_t* p[4];
    int n;
    if (int e = entry_bytes(v, c, p, n)) return e;
    value = 0;
    for (int k = n - 1; k >= 0; --k) value = value << 8 | *p[k];
    if (v.geo.type == fat_type::fat12) value = c & 1 ? value >> 4 : value & 0xFFF;
    if (v.geo.type == fat_type::fat32) value &= 0x0FFFFFFF;
    return 0;
}

void mark_dirty(volume& v, std::uint64_t off) {
    v.fat_dirty.push_back(static_cast<std::uint32_t>(off / v.geo.sector_bytes));
}

}  // namespace

bool valid_cluster(const volume& v, std::uint32_t c) { return c >= 2 && c <= v.geo.clusters + 1; }

std::uint64_t cluster_offset(const volume& v, std::uint32_t c) {
    return v.geo.data_offset + std::uint64_t{c - 2} * v.geo.cluster_bytes;
}

std::uint32_t end_link(const volume& v) {
    return v.geo.type == fat_type::fat12 ? 0xFFF : v.geo.type == fat_type::fat16 ? 0xFFFF : 0x0FFFFFFF;
}

int next_cluster(volume& v, std::uint32_t c, std::uint32_t& next, bool& end) {
    if (!valid_cluster(v, c)) return err::general_failure;
    std::uint32_t value;
    if (int e = raw_link(v, c, value)) return e;
    end = value >= end_min(v);
    if (end) return 0;
    if (!valid_cluster(v, value)) return err::general_failure;
    next = value;
    return 0;
}

int follow(volume& v, std::uint32_t start, std::uint32_t limit, std::vector<std::uint32_t>& out,
           bool& at_limit) {
    out.clear();
    out.reserve(std::min<std::uint32_t>(limit, 65536));
    at_limit = false;
    // The clusters passed: looked for in out while the chain is short, then one bit each.
    constexpr std::size_t short_chain = 16;
    std::vector<std::uint64_t> seen;
    auto mark = [&](std::uint32_t c) { seen[c / 64] |= std::uint64_t{1} << (c % 64); };
    for (std::uint32_t c = start;;) {
        if (!valid_cluster(v, c)) return err::general_failure;
        if (out.size() >= limit) {
            at_limit = true;
            return 0;
        }
        if (out.size() < short_chain) {
            if (std::find(out.begin(), out.end(), c) != out.end()) return err::general_failure;
        } else {
            if (seen.empty()) {
                seen.assign((std::size_t{v.geo.clusters} + 2 + 63) / 64, 0);
                for (std::uint32_t k : out) mark(k);
            }
            if (seen[c / 64] >> (c % 64) & 1) return err::general_failure;
            mark(c);
        }
        out.push_back(c);
        bool end = false;
        if (int e = next_cluster(v, c, c, end)) return e;
        if (end) return 0;
    }
}

int set_link(volume& v, std::uint32_t c, std::uint32_t value) {
    if (!valid_cluster(v, c)) return err::general_failure;
    std::uint8_t* p[4];
    int n;
    if (int e = entry_bytes(v, c, p, n)) return e;
    const std::uint64_t off = entry_offset(v, c);
    if (v.geo.type == fat_type::fat12) {
        if (c & 1) {
            *p[0] = static_cast<std::uint8_t>((*p[0] & 0x0F) | (value << 4 & 0xF0));
            *p[1] = static_cast<std::uint8_t>(value >> 4);
        } else {
            *p[0] = static_cast<std::uint8_t>(value);
            *p[1] = static_cast<std::uint8_t>((*p[1] & 0xF0) | (value >> 8 & 0x0F));
        }
    } else {
        if (v.geo.type == fat_type::fat32) value = (value & 0x0FFFFFFF) | (std::uint32_t{*p[3]} & 0xF0) << 24;
        for (int k = 0; k < n; ++k) *p[k] = static_cast<std::uint8_t>(value >> (8 * k));
    }
    mark_dirty(v, off);
    mark_dirty(v, off + n - 1);
    return 0;
}

int commit_fat(volume& v) {
    auto& dirty = v.fat_dirty;
    std::sort(dirty.begin(), dirty.end());
    dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
    const std::size_t bps = v.geo.sector_bytes;
    std::vector<std::uint8_t> run;
    for (std::uint32_t k = 0; k < v.geo.fats; ++k)
        for (std::size_t a = 0, b; a < dirty.size(); a = b) {
            // Sectors in a row go in one write: a big file's chain costs a step a copy.
            for (b = a + 1; b < dirty.size() && dirty[b] == dirty[b - 1] + 1;) ++b;
            run.resize((b - a) * bps);
            for (std::size_t j = a; j < b; ++j) std::memcpy(run.data() + (j - a) * bps, v.fat_cache[dirty[j]].data(), bps);
            const std::uint64_t off = (v.geo.reserved + std::uint64_t{k} * v.geo.fat_sectors + dirty[a]) * bps;
            if (int e = write_at(v, off, run.data(), run.size())) {
                forget_fat(v);
                return e;
            }
        }
    dirty.clear();
    return 0;
}

void forget_fat(volume& v) {
    for (std::uint32_t idx : v.fat_dirty) v.fat_cache.erase(idx);
    v.fat_dirty.clear();
    v.last_fat_data = nullptr;
}

int find_free(volume& v, std::uint32_t& c) {
    const std::uint32_t last = v.geo.clusters + 1;
    std::uint32_t from = valid_cluster(v, v.search_from) ? v.search_from : 2;
    for (std::uint32_t k = 0; k < v.geo.clusters; ++k) {
        const std::uint32_t n = from + k <= last ? from + k : from + k - v.geo.clusters;
        std::uint32_t value;
        if (int e = raw_link(v, n, value)) return e;
        if (value == 0) {
            c = n;
            v.search_from = n + 1;
            return 0;
        }
    }
    return err::access_denied;
}

int note_free(volume& v, std::int64_t delta, std::uint32_t taken) {
    if (!v.fsinfo_ok) return 0;
    std::uint32_t count = v.free_count;
    if (count != 0xFFFFFFFF) {
        const std::int64_t n = std::int64_t{count} + delta;
        count = count > v.geo.clusters || n < 0 || n > v.geo.clusters ? 0xFFFFFFFF : static_cast<std::uint32_t>(n);
    }
    std::uint32_t hint = v.next_free;
    if (taken) hint = taken;
    else if (hint != 0xFFFFFFFF && !valid_cluster(v, hint)) hint = 0xFFFFFFFF;
    if (count == v.free_count && hint == v.next_free) return 0;
    std::uint8_t b[8];
    put32(b, count);
    put32(b + 4, hint);
    if (int e = write_at(v, std::uint64_t{v.geo.fsinfo_sector} * v.geo.sector_bytes + 488, b, sizeof b))
        return e;
    v.free_count = count;
    v.next_free = hint;
    return 0;
}

}  // namespace pc::fat::detail
