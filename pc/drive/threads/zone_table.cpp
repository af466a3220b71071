// Finding the zone the C library reads for a TZ, and making its table (zone_table.h).
//
// The C library takes TZ as a file when one by that name can be read (after a leading
// ':', absolute or under TZDIR, else /usr/share/zoneinfo; TZ unset is /etc/localtime),
// else as a POSIX rule; an empty TZ is UTC. A table is checked against localtime_r at
// the first and last second of every step and in its middle, and around every new
// year in UTC (where the C library works out a rule's changes anew): a zone read in any
// way other than the C library's shows there, and then there is no table.
#include "pc/drive/threads/zone_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "pc/drive/threads/zone_file.h"

namespace pc::drive::detail {
namespace {

constexpr std::size_t largest_file = 1 << 20;

// The whole of a regular file, with what tells it from another; false when it cannot be
// read.
bool read_file(const std::string& path, zone_source& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= largest_file;
    if (ok) {
        out.text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (ok && got < out.text.size()) {
            const ssize_t n = ::read(fd, out.text.data() + got, out.text.size() - got);
            if (n <= 0) ok = false;
            else got += static_cast<std::size_t>(n);
        }
        out.device = st.st_dev;
        out.inode = st.st_ino;
        out.size = static_cast<std::uint64_t>(st.st_size);
        out.changed = std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    }
    ::close(fd);
    return ok;
}

// Whether localtime_r gives what the table does at seconds.
bool agrees(const zone_table& z, std::int32_t offset, std::int64_t seconds) {
    std::tm tm{};
    const std::time_t t = static_cast<std::time_t>(seconds);
    if (!localtime_r(&t, &tm) || tm.tm_gmtoff != offset) return false;
    civil c{};
    if (!table_time(z, seconds, c)) return false;
    return tm.tm_year + 1900 == c.year && tm.tm_mon + 1 == c.month && tm.tm_mday == c.day &&
           tm.tm_hour == c.hour && tm.tm_min == c.minute && tm.tm_sec == c.second;
}

bool checked(const zone_table& z) {
    const std::vector<zone_step>& s = z.steps;
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        const std::int32_t o = s[i].offset;
        if (!agrees(z, o, s[i].at) || !agrees(z, o, s[i].at + (s[i + 1].at - s[i].at) / 2) ||
            !agrees(z, o, s[i + 1].at - 1))
            return false;
    }
    std::size_t i = 0;
    for (std::int64_t year = 1971; year < 2120; ++year) {
        const std::int64_t t = days_from_civil(year, 1, 1) * 86400;
        while (s[i + 1].at <= t) ++i;
        if (!agrees(z, s[i].offset, t)) return false;
        if (s[i].at < t && !agrees(z, s[i].offset, t - 1)) return false;
    }
    return true;
}

}  // namespace

zone_source source_of(const char* tz) {
    zone_source out;
    if (tz && !*tz) {
        out.kind = zone_source::rule;
        out.text = "UTC0";
        return out;
    }
    std::string name = tz ? tz : "/etc/localtime";
    if (name[0] == ':') name.erase(0, 1);
    if (name.empty()) return out;
    std::string path = name;
    if (name[0] != '/') {
        const char* dir = std::getenv("TZDIR");
        path = std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" + name;
    }
    if (read_file(path, out) && out.text.compare(0, 4, "TZif") == 0) {
        out.kind = zone_source::file;
        return out;
    }
    out = zone_source{};
    if (tz) {  // a file that is not there, or not a zone file
        out.kind = zone_source::rule;
        out.text = name;
    }
    return out;
}

std::unique_ptr<zone_table> build_table(const zone_source& source) {
    std::vector<zone_step> raw;
    if (source.kind == zone_source::rule) {
        zone_rule rule;
        if (!parse_zone_rule(source.text, rule)) return nullptr;
        rule_steps(rule, zone_table::from, zone_table::to, raw);
    } else if (source.kind == zone_source::file) {
        zone_file file;
        if (!parse_zone_file(source.text, file) ||
            !file_steps(file, zone_table::from, zone_table::to, raw))
            return nullptr;
    } else {
        return nullptr;
    }
    auto z = std::make_unique<zone_table>();
    for (const zone_step& s : raw) {  // ascending; a step at the time of the one before replaces it
        if (!z->steps.empty() && z->steps.back().at == s.at) z->steps.pop_back();
        if (z->steps.empty() || z->steps.back().offset != s.offset) z->steps.push_back(s);
    }
    if (z->steps.empty() || z->steps[0].at != zone_table::from || z->steps.size() >= 0xFFFF) return nullptr;
    z->steps.push_back({zone_table::to, 0});
    const std::size_t buckets = static_cast<std::size_t>((zone_table::to - zone_table::from - 1) >> zone_table::shift) + 1;
    z->first.resize(buckets);
    std::size_t i = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        const std::int64_t start = zone_table::from + (static_cast<std::int64_t>(b) << zone_table::shift);
        while (z->steps[i + 1].at <= start) ++i;
        z->first[b] = static_cast<std::uint16_t>(i);
    }
    if (!checked(*z)) return nullptr;
    return z;
}

}  // namespace pc::drive::detail
