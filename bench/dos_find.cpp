// Benchmark: listing a directory of 100,000 files through INT 21h 4Eh/4Fh, beside
// `ls -f DIR > /dev/null` on the host. The ratio of the two is the figure (aim: <= 3).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "pc/dos/dos.h"
#include "pc/drive/drive.h"
#include "pc/regs.h"

namespace {

constexpr int file_count = 100000;

// Every entry of \BIG through 4Eh "*.*" mask 37h and 4Fh; the count found.
int list_through_dos() {
    static const char pattern[] = "\\BIG\\*.*";
    static std::uint8_t block[43];
    pc::regs r;
    r.ax = 0x1A00;
    r.dx = reinterpret_cast<std::uintptr_t>(block);
    pc::int21(r);
    r.ax = 0x4E00;
    r.cx = 0x37;
    r.dx = reinterpret_cast<std::uintptr_t>(pattern);
    int found = 0;
    for (pc::int21(r); !(r.flags & pc::carry_flag); pc::int21(r)) {
        ++found;
        r.ax = 0x4F00;
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string scratch = argc > 1 ? argv[1] : "/tmp/bench_dos_find";
    const std::string root = scratch + "/drive";
    const std::string dir = root + "/big";
    std::filesystem::create_directories(dir);
    for (int i = 0; i < file_count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/f%07d.dat", i);
        const int fd = ::open((dir + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::close(fd) != 0) {
            std::fprintf(stderr, "cannot make %s%s\n", dir.c_str(), name);
            return 1;
        }
    }
    if (!bench::mount_drive(root)) return 1;

    bool ok = true;
    const std::string ls = "ls -f " + bench::quoted(dir) + " > /dev/null";
    bench::command_seconds(ls, ok);  // warm the directory caches
    int found = 0;
    const double first = bench::seconds_of([&] { found = list_through_dos(); });
    const double dos = bench::best_of(3, [&] { found = list_through_dos(); });
    const double host = bench::best_of(3, [&] { bench::command_seconds(ls, ok); });
    std::vector<pc::drive::entry> listing;
    const double drive_list = bench::best_of(3, [&] { pc::drive::list({"BIG"}, listing); });
    std::filesystem::remove_all(root);
    // "." and ".." come first in a subdirectory.
    if (found != file_count + 2 || !ok) {
        std::fprintf(stderr, "found %d of %d entries; ls %s\n", found, file_count + 2,
                     ok ? "ok" : "failed");
        return 1;
    }
    std::printf("4Eh/4Fh over 100,000 files: %.3f s (first run %.3f s)\n", dos, first);
    std::printf("  of which drive::list:     %.3f s\n", drive_list);
    std::printf("ls -f DIR > /dev/null:      %.3f s\n", host);
    std::printf("ratio %.2f (aim <= 3)\n", dos / host);
    return 0;
}
