// disktree DIR FILES: the host tree of a DOS hard disk for the DOS build's tests and
// benchmarks, to be copied into a FAT image with one `mcopy -s`. FILES files under DIR,
// which must not exist yet (its parent must), 30 to a directory (the last fewer).
//
// Directories come in families of 25: a top directory T01, T02, ... and its 24
// subdirectories S01-S24, each family's files in all 25 (so 30,000 files are 1,000
// directories, 40 of them in the root). About half the files are copies of names met
// in more than one directory: group g is named G0000.DAT, G0001.TXT, ... and has 40
// copies when g % 39 is 0, else g % 39 + 1 (2 to 40, never more than there are
// directories), each copy in another directory. In groups g % 3 == 1 the copies differ
// at one byte (same size), in groups g % 3 == 2 the last copy is longer, in the others
// all are equal. Every other name (N, the directory's number, the slot) is met once.
// All files have the same modification time, and the same arguments make the same tree.
// On success prints "files F dirs D groups G", exits 0.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/tree_file.h"

namespace {

constexpr unsigned per_dir = 30, family = 25;
const char* const extensions[] = {"DAT", "TXT", "EXE", "COM", "BAK", "SYS"};

unsigned group_size(unsigned g, unsigned dirs) {
    const unsigned s = g % 39 == 0 ? 40 : g % 39 + 1;
    return s < dirs ? s : dirs;
}

std::string format(const char* f, unsigned a, unsigned b = 0) {
    char s[64];
    std::snprintf(s, sizeof s, f, a, b);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned long asked = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 0;
    if (asked == 0 || asked > 99 * family * per_dir) {
        std::fprintf(stderr, "usage: %s DIR FILES (1 to %u)\n", argv[0], 99 * family * per_dir);
        return 2;
    }
    const unsigned files = static_cast<unsigned>(asked);
    const unsigned dirs = (files + per_dir - 1) / per_dir;
    const std::string root = argv[1];
    std::vector<std::string> path(dirs);
    std::vector<unsigned> room(dirs);
    if (::mkdir(root.c_str(), 0755) != 0) {
        std::perror(root.c_str());
        return 1;
    }
    for (unsigned d = 0; d < dirs; ++d) {
        const std::string top = root + format("/T%02u", d / family + 1);
        path[d] = d % family == 0 ? top : top + format("/S%02u", d % family);
        room[d] = d + 1 < dirs ? per_dir : files - per_dir * (dirs - 1);
        if (::mkdir(path[d].c_str(), 0755) != 0) {
            std::perror(path[d].c_str());
            return 1;
        }
    }
    // Each copy goes to the next directory round the list that has room, so no
    // directory holds two copies of one name: half the files leave every directory
    // but a short last one room to spare.
    std::vector<unsigned> in_dir(dirs, 0);
    const unsigned grouped = files / 2;
    unsigned placed = 0, groups = 0, d = dirs - 1;
    for (unsigned g = 0; placed + group_size(g, dirs) <= grouped; ++g, ++groups) {
        const unsigned n = group_size(g, dirs);
        const std::string name = format("/G%04u.", g) + extensions[g % 6];
        for (unsigned c = 0; c < n; ++c, ++placed) {
            do d = (d + 1) % dirs;
            while (in_dir[d] == room[d]);
            std::string text = format("copy of G%04u\r\n", g);
            if (g % 3 == 1) text[0] = static_cast<char>('a' + c % 26);
            if (g % 3 == 2 && c == n - 1) text += "and more\r\n";
            if (!put_file(path[d] + name, text)) {
                std::perror((path[d] + name).c_str());
                return 1;
            }
            ++in_dir[d];
        }
    }
    for (d = 0; d < dirs; ++d) {
        for (unsigned k = 0; in_dir[d] < room[d]; ++k, ++in_dir[d]) {
            const std::string p = path[d] + format("/N%04u%02u.TXT", d, k);
            if (!put_file(p, format("file %u %u\r\n", d, k))) {
                std::perror(p.c_str());
                return 1;
            }
        }
    }
    std::printf("files %u dirs %u groups %u\n", files, dirs, groups);
    return 0;
}
