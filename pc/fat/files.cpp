// Reading a file along its cluster chain.
//
// The chain is followed once, when the file is opened, as far as the size needs and no
// further; a chain that ends early, leaves the volume or comes back on itself marks the
// file damaged from that point. Reads then give the bytes before the damage and 1Fh
// after it, never bytes of another place. Clusters that lie in a row are read with one
// host read, straight into the caller's buffer.
#include <algorithm>
#include <cstring>

#include "pc/fat/internal.h"

namespace pc::fat {

using namespace detail;

int open_read(volume& v, const path& dir, const std::string& name, file& out) {
    sync(v);
    std::uint8_t s[slot_bytes];
    if (int e = look(v, dir, name, s)) return e;
    if (s[11] & attr::directory) return err::access_denied;
    out = file{};
    out.size = get32(s + 28);
    const std::uint64_t cb = v.geo.cluster_bytes;
    const auto needed = static_cast<std::uint32_t>((std::uint64_t{out.size} + cb - 1) / cb);
    if (needed == 0) return 0;
    bool at_limit = false;
    const int e = follow(v, start_of(v, s), needed, out.chain, at_limit);
    out.damaged = e != 0 || out.chain.size() < needed;
    return 0;
}

int read(volume& v, file& f, void* buf, std::size_t n, std::size_t& got) {
    got = 0;
    auto* p = static_cast<std::uint8_t*>(buf);
    const std::uint32_t cb = v.geo.cluster_bytes;
    while (got < n && f.pos < f.size) {
        const std::size_t index = f.pos / cb, within = f.pos % cb;
        if (index >= f.chain.size()) break;  // damaged from here on
        // Clusters that follow each other on the disk are read in one go.
        std::size_t run = 1;
        while (index + run < f.chain.size() && f.chain[index + run] == f.chain[index] + run &&
               run * cb - within < n - got)
            ++run;
        const std::size_t take = std::min<std::size_t>({n - got, run * cb - within, f.size - f.pos});
        if (read_at(v, cluster_offset(v, f.chain[index]) + within, p + got, take)) break;
        got += take;
        f.pos += static_cast<std::uint32_t>(take);
    }
    return got == 0 && n > 0 && f.pos < f.size ? err::general_failure : 0;
}

}  // namespace pc::fat
