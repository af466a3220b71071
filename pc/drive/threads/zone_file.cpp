// Reading a TZif file and the offsets it gives (zone_file.h).
#include "pc/drive/threads/zone_file.h"

#include <algorithm>

namespace pc::drive::detail {
namespace {

// Big-endian numbers from a span that has been checked to hold them.
std::uint32_t be32(const unsigned char* p) {
    // The top byte is widened to 32 bits before the shift: as a plain int, 0x80 or more moved up
    // by 24 would run into the sign bit.
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::int64_t be64(const unsigned char* p) {
    return static_cast<std::int64_t>(std::uint64_t{be32(p)} << 32 | be32(p + 4));
}

struct header {
    char version;
    std::uint64_t isut, isstd, leaps, times, types, chars;
};

constexpr std::size_t header_size = 44;

// Fills h only when the whole 44-byte header is there, so a caller may subtract header_size from
// the size after a true return without wrapping below zero.
bool read_header(std::string_view s, header& h) {
    if (s.size() < header_size || s.substr(0, 4) != "TZif") return false;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    h.version = s[4];
    h.isut = be32(p + 20);
    h.isstd = be32(p + 24);
    h.leaps = be32(p + 28);
    h.times = be32(p + 32);
    h.types = be32(p + 36);
    h.chars = be32(p + 40);
    return true;
}

// The size of a data block whose times take `width` bytes.
std::uint64_t block_size(const header& h, std::uint64_t width) {
    // Each count comes from 32 bits and is multiplied here in 64, so the sum cannot wrap even when
    // a damaged file gives huge counts; callers compare it with the bytes left before they read
    // on.
    return h.times * width + h.times + h.types * 6 + h.chars + h.leaps * (width + 4) + h.isstd + h.isut;
}

}  // namespace

bool parse_zone_file(std::string_view s, zone_file& out) {
    out = zone_file{};
    header h{};
    if (!read_header(s, h) || h.version < '2') return false;
    // The first block repeats the data with 4-byte times; it is measured only to be stepped over,
    // and a second header with its 8-byte block follows.
    const std::uint64_t first = block_size(h, 4);
    if (s.size() - header_size < first) return false;
    s.remove_prefix(header_size + first);
    if (!read_header(s, h) || h.version < '2') return false;
    // A change names its type in one byte, so more than 256 types could not be reached; at least
    // one is needed because file_steps falls back on offset[0].
    if (h.leaps != 0 || h.types == 0 || h.types > 256) return false;
    if (s.size() - header_size < block_size(h, 8)) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + header_size;
    for (std::uint64_t i = 0; i < h.times; ++i, p += 8) {
        out.at.push_back(be64(p));
        // Strict order is what lets file_steps search the changes with upper_bound and emit
        // ascending steps.
        if (i > 0 && out.at[i] <= out.at[i - 1]) return false;
    }
    for (std::uint64_t i = 0; i < h.times; ++i, ++p) {
        // Checked once here so that file_steps can index offset with it unchecked.
        if (*p >= h.types) return false;
        out.type.push_back(*p);
    }
    for (std::uint64_t i = 0; i < h.types; ++i, p += 6) {
        const auto offset = static_cast<std::int32_t>(be32(p));
        if (offset < -25 * 3600 || offset > 26 * 3600 || p[4] > 1) return false;
        out.offset.push_back(offset);
        out.daylight.push_back(p[4] == 1);
    }
    s.remove_prefix(header_size + block_size(h, 8));
    // The footer: a line between newlines, empty when the file gives no rule.
    if (s.size() < 2 || s[0] != '\n') return false;
    const std::size_t end = s.find('\n', 1);
    if (end == std::string_view::npos) return false;
    out.footer = std::string(s.substr(1, end - 1));
    return true;
}

bool file_steps(const zone_file& f, std::int64_t from, std::int64_t to, std::vector<zone_step>& out) {
    zone_rule rule;
    const bool has_rule = !f.footer.empty();
    if (has_rule && !parse_zone_rule(f.footer, rule)) return false;
    std::size_t before = 0;
    while (before < f.offset.size() && f.daylight[before]) ++before;
    if (before == f.offset.size()) before = 0;
    // k counts the changes at or before `from`: with changes at 10, 20 and 30, `from` 20 gives k =
    // 2 and the loop starts at index 1, the change at 20.
    const std::size_t n = f.at.size();
    // The change in force at `from`: the last one at or before it.
    const std::size_t k = static_cast<std::size_t>(std::upper_bound(f.at.begin(), f.at.end(), from) - f.at.begin());
    if (n == 0 || k == 0) out.push_back({from, f.offset[before]});
    for (std::size_t i = k == 0 ? 0 : k - 1; i < n && f.at[i] < to; ++i) {
        const std::int64_t at = std::max(from, f.at[i]);
        // The last change hands the rest of the span to the rule, starting at that change or at
        // `from` if later. A file with no changes never gets here and keeps its one offset, even
        // with a footer.
        if (i + 1 == n && has_rule) return rule_steps(rule, at, to, out), true;
        out.push_back({at, f.offset[f.type[i]]});
    }
    return true;
}

}  // namespace pc::drive::detail
