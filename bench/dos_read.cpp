// Benchmark: reading a 256 MiB file 128 bytes at a time through INT 21h 3Fh, beside
// `cat FILE > /dev/null` on the host. The ratio of the two is the figure (aim: <= 2).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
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

    bool ok = true;
    const std::string cat = "cat " + bench::quoted(file) + " > /dev/null";
    bench::command_seconds(cat, ok);  // into the page cache
    std::size_t got = 0;
    const double dos = bench::best_of(3, [&] { got = read_through_dos(); });
    const double host = bench::best_of(3, [&] { bench::command_seconds(cat, ok); });
    std::filesystem::remove_all(root);
    if (got != file_size || !ok) {
        std::fprintf(stderr, "read %zu of %zu bytes; cat %s\n", got, file_size, ok ? "ok" : "failed");
        return 1;
    }
    const double mib = static_cast<double>(file_size) / (1 << 20);
    std::printf("3Fh 128-byte reads of 256 MiB: %.3f s (%.0f MiB/s, %.1f ns a call)\n", dos,
                mib / dos, dos * 1e9 / (file_size / 128));
    std::printf("cat FILE > /dev/null:          %.3f s (%.0f MiB/s)\n", host, mib / host);
    std::printf("ratio %.2f (aim <= 2)\n", dos / host);
    return 0;
}
