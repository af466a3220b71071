// Benchmark: reading a 256 MiB file 128 bytes at a time through INT 21h 3Fh, beside
// `cat FILE > /dev/null` on the host. The two run in turn for ROUNDS rounds (the
// second argument, default 7); the figure is the median of the rounds' ratios (aim:
// at most 1.5), so a busy moment of the shared machine weighs on both alike. The last
// line, "ratio R", is what bench/scale.sh reads.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "pc/dos/dos.h"
#include "pc/regs.h"

namespace {

constexpr std::size_t file_size = 256u << 20;

bool make_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    std::vector<char> chunk(1 << 20);
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 131 + 7);
    bool ok = true;
    for (std::size_t done = 0; ok && done < file_size; done += chunk.size())
        ok = ::write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
    return ::close(fd) == 0 && ok;
}

// All of BIG.BIN through 3Dh, 3Fh of 128 bytes, 3Eh; the byte count read.
std::size_t read_through_dos() {
    static const char name[] = "\\BIG.BIN";
    pc::regs r;
    r.ax = 0x3D00;
    r.dx = reinterpret_cast<std::uintptr_t>(name);
    pc::int21(r);
    if (r.flags & pc::carry_flag) return 0;
    const std::uint16_t handle = r.ax;
    char buf[128];
    std::size_t total = 0;
    for (;;) {
        r.ax = 0x3F00;
        r.bx = handle;
        r.cx = sizeof buf;
        r.dx = reinterpret_cast<std::uintptr_t>(buf);
        pc::int21(r);
        if ((r.flags & pc::carry_flag) || r.ax == 0) break;
        total += r.ax;
    }
    r.ax = 0x3E00;
    r.bx = handle;
    pc::int21(r);
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string scratch = argc > 1 ? argv[1] : "/tmp/bench_dos_read";
    const std::string root = scratch + "/drive";
    std::filesystem::create_directories(root);
    const std::string file = root + "/big.bin";
    if (!make_file(file)) {
        std::fprintf(stderr, "cannot make %s\n", file.c_str());
        return 1;
    }
    if (!bench::mount_drive(root)) return 1;

    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    bool ok = true;
    const std::string cat = "cat " + bench::quoted(file) + " > /dev/null";
    bench::command_seconds(cat, ok);  // into the page cache
    std::size_t got = read_through_dos();
    std::vector<double> dos, host, ratio;
    for (int i = 0; i < rounds && got == file_size && ok; ++i) {
        dos.push_back(bench::seconds_of([&] { got = read_through_dos(); }));
        host.push_back(bench::command_seconds(cat, ok));
        ratio.push_back(dos.back() / host.back());
    }
    std::filesystem::remove_all(root);
    if (got != file_size || !ok) {
        std::fprintf(stderr, "read %zu of %zu bytes; cat %s\n", got, file_size, ok ? "ok" : "failed");
        return 1;
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const std::size_t m = v.size() / 2;
        return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
    };
    const double mib = static_cast<double>(file_size) / (1 << 20);
    const double d = median(dos), h = median(host);
    std::printf("3Fh 128-byte reads of 256 MiB: %.3f s (%.0f MiB/s, %.1f ns a call)\n", d,
                mib / d, d * 1e9 / (file_size / 128));
    std::printf("cat FILE > /dev/null:          %.3f s (%.0f MiB/s)\n", h, mib / h);
    std::printf("(medians of %d rounds, the two in turn)\n", rounds);
    std::printf("ratio %.2f\n", median(ratio));
    return 0;
}
