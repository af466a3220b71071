// The CPUs the drive's threads are sized from. The hardware count says nothing of a
// process pinned to a few CPUs (taskset, a container's cpuset) or held to a quota,
// and threads beyond those only take turns with the walk.
//
// The quota is the smallest one on the way from the process's cgroup up to the root:
// cgroup v2's cpu.max, else v1's cpu.cfs_quota_us over cpu.cfs_period_us.
#include "pc/drive/threads/cpus.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace pc::drive::detail {

namespace {

unsigned affinity_cpus() {
    for (int most = 1024; most <= (1 << 16); most *= 4) {
        cpu_set_t* set = CPU_ALLOC(most);
        if (!set) return 1;
        const std::size_t size = CPU_ALLOC_SIZE(most);
        CPU_ZERO_S(size, set);
        if (sched_getaffinity(0, size, set) == 0) {
            const int n = CPU_COUNT_S(size, set);
            CPU_FREE(set);
            return n > 0 ? static_cast<unsigned>(n) : 1;
        }
        CPU_FREE(set);
        if (errno != EINVAL) break;  // EINVAL: more CPUs than the set holds
    }
    return 1;
}

bool read_text(const std::string& file, std::string& out) {
    std::ifstream in(file);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// The process's cgroup path for a v1 controller (or "" for the v2 line), when named.
bool cgroup_path(const std::string& controller, std::string& out) {
    std::ifstream in("/proc/self/cgroup");
    for (std::string line; std::getline(in, line);) {
        const std::size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos) continue;
        const std::string names = line.substr(a + 1, b - a - 1);
        bool match = controller.empty() ? names.empty() : false;
        for (std::size_t p = 0; !controller.empty() && p <= names.size();) {
            std::size_t q = names.find(',', p);
            if (q == std::string::npos) q = names.size();
            if (names.compare(p, q - p, controller) == 0) match = true;
            p = q + 1;
        }
        if (match) {
            out = line.substr(b + 1);
            return true;
        }
    }
    return false;
}

// Applies the quota of every cgroup from path up to the root under the mount at top.
unsigned quota_along(unsigned cpus, const std::string& top, std::string path, bool v2) {
    for (;;) {
        std::string text, period;
        const std::string at = top + (path == "/" ? "" : path);
        if (v2) {
            if (read_text(at + "/cpu.max", text)) cpus = under_quota(cpus, text);
        } else if (read_text(at + "/cpu.cfs_quota_us", text) && read_text(at + "/cpu.cfs_period_us", period)) {
            cpus = under_quota(cpus, text + " " + period);
        }
        if (path.empty() || path == "/") return cpus;
        const std::size_t slash = path.rfind('/');
        path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    }
}

}  // namespace

unsigned under_quota(unsigned cpus, std::string_view text) {
    const auto word = [&](std::string_view& rest, std::string_view& w) {
        std::size_t b = rest.find_first_not_of(" \t\n");
        if (b == std::string_view::npos) return false;
        std::size_t e = rest.find_first_of(" \t\n", b);
        if (e == std::string_view::npos) e = rest.size();
        w = rest.substr(b, e - b);
        rest.remove_prefix(e);
        return true;
    };
    std::string_view rest = text, q, p;
    if (!word(rest, q) || !word(rest, p) || q == "max" || q == "-1") return cpus;
    long long quota = 0, period = 0;
    if (std::from_chars(q.data(), q.data() + q.size(), quota).ec != std::errc{} ||
        std::from_chars(p.data(), p.data() + p.size(), period).ec != std::errc{} || quota <= 0 || period <= 0)
        return cpus;
    const long long whole = std::max<long long>(1, (quota + period / 2) / period);
    return whole < cpus ? static_cast<unsigned>(whole) : cpus;
}

// Threads: any; the first call asks the host, under the language's guard of a static.
unsigned usable_cpus() {
    static const unsigned n = [] {
        unsigned cpus = affinity_cpus();
        std::string path;
        if (cgroup_path("", path)) cpus = quota_along(cpus, "/sys/fs/cgroup", path, true);
        if (cgroup_path("cpu", path)) {
            for (const char* top : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
                std::string probe;
                if (read_text(std::string(top) + "/cpu.cfs_period_us", probe)) {
                    cpus = quota_along(cpus, top, path, false);
                    break;
                }
            }
        }
        return std::max(cpus, 1u);
    }();
    return n;
}

}  // namespace pc::drive::detail
