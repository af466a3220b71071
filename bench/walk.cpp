// bench_walk SCRATCH [FILES...]: the program's walk of the drive (scan_dirs) on trees of
// 2,000, 20,000 and 100,000 files (or the sizes given), in directories of 20 files
// each, with names that repeat about four times across the tree in scattered order.
//
// For each tree: the wall time of a headless vardolin run from its start to the end of
// the walk (stopped at the first screen clear after it), beside
// `find TREE -type f | sort` on the same tree, and their ratio; the heap handed out per
// catalogued file by the program's own walk run in this process; and the largest
// resident size of a child run so far. A benchmark, never a test.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "pc/crt/heap.h"
#include "pc/dos/dos.h"
#include "scan/scan.h"

namespace fs = std::filesystem;

namespace {

constexpr int files_per_dir = 20;
constexpr int dirs_per_group = 50;

// Builds the tree; returns the number of directories below its root.
int make_tree(const fs::path& root, int files) {
    const int leaves = files / files_per_dir;
    const int pool = files / 4 > 0 ? files / 4 : 1;
    for (int d = 0; d < leaves; ++d) {
        char rel[32];
        std::snprintf(rel, sizeof rel, "G%04d/D%04d", d / dirs_per_group, d);
        const fs::path leaf = root / rel;
        fs::create_directories(leaf);
        for (int j = 0; j < files_per_dir; ++j) {
            char name[16];
            std::snprintf(name, sizeof name, "F%06d.DAT",
                          static_cast<int>((static_cast<long>(d) * files_per_dir + j) * 7919 % pool));
            int fd = ::open((leaf / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        }
    }
    return leaves + (leaves + dirs_per_group - 1) / dirs_per_group;
}

std::string last_line(const fs::path& file) {
    std::ifstream in(file);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    return last;
}

struct in_process {
    std::size_t files = 0;
    std::size_t heap = 0;
    double seconds = 0;
};

in_process walk_here(const fs::path& tree) {
    using namespace vardolin;
    in_process out;
    if (!bench::mount_drive(tree.string())) return out;
    std::string error;
    pc::dos::set_start_dir("\\", error);
    out.seconds = bench::seconds_of([] {
        file_list = static_cast<file_node*>(pc::zalloc(sizeof(file_node)));
        root_path = static_cast<char*>(pc::zalloc(path_size));
        std::strcpy(root_path, "\\");
        scan_stopped = false;
        dos_fn(0x3B, addr("\\"));
        scan_dirs(root_path);
    });
    for (const file_node* n = file_list->next; n != nullptr; n = n->next) ++out.files;
    out.heap = pc::heap::handed_out();
    return out;
}

long children_max_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SCRATCH [FILES...]\n", argv[0]);
        return 2;
    }
    const fs::path scratch = argv[1];
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {2000, 20000, 100000};
    const fs::path vardolin = fs::canonical("/proc/self/exe").parent_path().parent_path() / "vardolin";

    std::printf("%8s %11s %11s %7s %13s %11s %14s\n", "files", "vardolin_s", "find_s", "ratio",
                "heap_B/file", "in-proc_s", "child_rss_kB");
    int status = 0;
    for (int n : sizes) {
        const fs::path tree = scratch / ("t" + std::to_string(n));
        const int dirs = make_tree(tree, n);
        // The title's clear is the first INT 10h 07h and every directory entered adds
        // one; the next is the browser's first clear, right after the walk.
        const std::string brk = "10:07:" + std::to_string(dirs + 2);
        const fs::path dump = scratch / "dump";
        bool ok = false;
        const double t_run = bench::command_seconds(
            bench::quoted(vardolin.string()) + " --drive " + bench::quoted(tree.string()) +
                " --keys '' --break " + brk + " >" + bench::quoted(dump.string()),
            ok);
        if (!ok || last_line(dump) != "=break " + brk) {
            std::fprintf(stderr, "the run did not stop after the walk: %s\n", last_line(dump).c_str());
            status = 1;
            continue;
        }
        const long rss = children_max_rss_kb();
        const double t_find = bench::command_seconds(
            "find " + bench::quoted(tree.string()) + " -type f | sort >/dev/null", ok);
        const in_process here = walk_here(tree);
        std::printf("%8d %11.3f %11.3f %7.1f %13.1f %11.3f %14ld\n", n, t_run, t_find,
                    t_run / (t_find > 1e-6 ? t_find : 1e-6),
                    here.files ? double(here.heap) / double(here.files) : 0.0, here.seconds, rss);
        std::fflush(stdout);
        fs::remove_all(tree);
    }
    return status;
}
