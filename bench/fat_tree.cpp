// fat_tree DIR FILES: makes the host tree of the image benchmark (bench/image_bench.sh):
// FILES small files under DIR, which must not exist yet (its parent must).
//
// Directories form a tree of fan-out 16 (directory i's parent is (i-1)/16, 0 being DIR
// itself), each holding 20 files, the last fewer: 16 plain 8.3 names drawn without
// repeats in that directory from one pool of 2048, so that most recur in many
// directories, 2 names seen nowhere else, and 2 long names (one shared by every
// directory, one of its own) that get long-name slots on the image. Every file holds one
// short line naming it and its directory, and all have the same modification time. The
// same arguments always make the same tree. On success prints "files F dirs D", exits 0.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/tree_file.h"

namespace {

constexpr std::size_t fan_out = 16, files_per_dir = 20, pooled = 16, pool_size = 2048;
const char* const extensions[] = {"TXT", "DAT", "EXE", "COM", "BAK", "DOC", "SYS", "BAT"};

std::string pool_name(std::size_t k) {
    char b[16];
    std::snprintf(b, sizeof b, "F%04zu.%s", k, extensions[k % 8]);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DIR FILES\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    const std::size_t files = std::strtoull(argv[2], nullptr, 10);
    const std::size_t dirs = (files + files_per_dir - 1) / files_per_dir;
    std::vector<std::string> path(dirs ? dirs : 1);
    path[0] = root;
    if (::mkdir(root.c_str(), 0755) != 0) {
        std::perror(root.c_str());
        return 1;
    }
    std::size_t made = 0;
    for (std::size_t d = 0; d < dirs; ++d) {
        if (d > 0) {
            char name[32];
            std::snprintf(name, sizeof name, "D%zu", d);
            path[d] = path[(d - 1) / fan_out] + "/" + name;
            if (::mkdir(path[d].c_str(), 0755) != 0) {
                std::perror(path[d].c_str());
                return 1;
            }
        }
        std::uint64_t seed = d * 2654435761u + 1;
        auto next = [&] {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            return seed >> 33;
        };
        std::vector<std::string> names;
        while (names.size() < pooled) {
            // Skewed towards the start of the pool, so the first names recur most.
            const std::size_t k = next() % pool_size * (next() % pool_size) / pool_size;
            const std::string n = pool_name(k);
            bool seen = false;
            for (const auto& m : names) seen = seen || m == n;
            if (!seen) names.push_back(n);
        }
        names.push_back("U" + std::to_string(d) + "A.DAT");
        names.push_back("U" + std::to_string(d) + "B.DAT");
        names.push_back("Read me first.txt");
        names.push_back("Notes of directory " + std::to_string(d) + ".txt");
        for (const auto& n : names) {
            if (made == files) break;
            const std::string text = n + " in " + path[d].substr(root.size()) + std::string(next() % 20, '.') + "\r\n";
            if (!put_file(path[d] + "/" + n, text)) {
                std::perror((path[d] + "/" + n).c_str());
                return 1;
            }
            ++made;
        }
    }
    std::printf("files %zu dirs %zu\n", made, dirs ? dirs : 1);
    return 0;
}
