// Lists one directory of a drive as DOS sees it: name, attribute, time, date, size,
// one entry a line. For looking at a host tree by hand and for the listing benchmark.
//   entry_drive_list HOST_DIR [DOS\PATH] [--count]
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/drive/drive.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s HOST_DIR [DOS\\PATH] [--count]\n", argv[0]);
        return 2;
    }
    bool count_only = false;
    pc::drive::path dir;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--count") == 0) {
            count_only = true;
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
