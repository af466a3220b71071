// Lists one directory of a drive as DOS sees it: name, attribute, time, date, size,
// one entry a line. For looking at a host tree by hand and for the listing benchmark.
// With --walk, the directory and every one below it, as a walk of DOS goes: a listing,
// then each subdirectory with all below it, in the listing's order; each entry a line
// with its whole path.
//   entry_drive_list HOST_DIR [DOS\PATH] [--count | --walk]
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/drive/drive.h"

namespace {

bool walk_from(const pc::drive::path& dir) {
    std::vector<pc::drive::entry> v;
    if (int e = pc::drive::list(dir, v)) {
        std::fprintf(stderr, "error %02Xh\n", e);
        return false;
    }
    std::string at;
    for (const std::string& part : dir) at += "\\" + part;
    for (auto& e : v)
        if (e.name != "." && e.name != "..")
            std::printf("%s\\%-12s %02X %04X %04X %10u\n", at.c_str(), e.name.c_str(), e.attr, e.time, e.date,
                        e.size);
    for (auto& e : v) {
        if (e.name == "." || e.name == ".." || !(e.attr & pc::drive::attr::directory)) continue;
        pc::drive::path below = dir;
        below.emplace_back(e.name);
        if (!walk_from(below)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s HOST_DIR [DOS\\PATH] [--count]\n", argv[0]);
        return 2;
    }
    bool count_only = false;
    bool walk = false;
    pc::drive::path dir;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--count") == 0) {
            count_only = true;
            continue;
        }
        if (std::strcmp(argv[i], "--walk") == 0) {
            walk = true;
            continue;
        }
        std::string p = argv[i];
        std::size_t at = 0;
        while (at <= p.size()) {
            std::size_t sep = p.find_first_of("\\/", at);
            if (sep == std::string::npos) sep = p.size();
            if (sep > at) dir.push_back(p.substr(at, sep - at));
            at = sep + 1;
        }
    }
    std::string error;
    if (!pc::drive::mount(argv[1], error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (walk) return walk_from(dir) ? 0 : 1;
    std::vector<pc::drive::entry> v;
    if (int e = pc::drive::list(dir, v)) {
        std::fprintf(stderr, "error %02Xh\n", e);
        return 1;
    }
    if (count_only) {
        std::printf("%zu\n", v.size());
        return 0;
    }
    for (auto& e : v)
        std::printf("%-12s %02X %04X %04X %10u\n", e.name.c_str(), e.attr, e.time, e.date, e.size);
    return 0;
}
