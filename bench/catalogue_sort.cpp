// bench_catalogue_sort SCRATCH [FILES...]: the catalogue's own cost, without a drive,
// for 20,000 to 1,000,000 files (or the sizes given): add_file for every file, in the
// order a walk of directories of 20 files would find them (16 names drawn with a Zipf
// weight from a pool of 4096, 4 seen nowhere else), then sort_catalogue making the
// duplicate groups as it goes, which is what the catalogue adds after the walk's end. Beside them, in the same run, a reference:
// std::stable_sort of the same names as an array of pointers to them. Each is the best
// of several rounds; the heap is reset between rounds. A benchmark, never a test.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "pc/crt/heap.h"
#include "browse/browse.h"
#include "scan/scan.h"

namespace {

std::vector<std::string> found_names(std::size_t files) {
    std::mt19937_64 rng(5);
    std::vector<std::string> pool;
    for (int i = 0; i < 4096; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "%c%06X.%c%c", 'A' + static_cast<int>(rng() % 26),
                      static_cast<unsigned>(rng() % 0xFFFFFF), 'A' + static_cast<int>(rng() % 26),
                      'A' + static_cast<int>(rng() % 26));
        pool.push_back(n);
    }
    std::vector<double> weight(pool.size());
    for (std::size_t i = 0; i < weight.size(); ++i) weight[i] = 1.0 / static_cast<double>(i + 1);
    std::discrete_distribution<std::size_t> zipf(weight.begin(), weight.end());
    std::vector<std::string> out;
    std::size_t unique = 0;
    while (out.size() < files) {
        for (int i = 0; i < 16 && out.size() < files; ++i) out.push_back(pool[zipf(rng)]);
        for (int i = 0; i < 4 && out.size() < files; ++i) {
            char n[16];
            std::snprintf(n, sizeof n, "U%07zX.DAT", unique++);
            out.push_back(n);
        }
        std::shuffle(out.end() - std::min<std::size_t>(out.size(), 20), out.end(), rng);
    }
    return out;
}

struct timing {
    double add, sort;
};

timing catalogue_once(const std::vector<std::string>& names) {
    using namespace vardolin;
    pc::heap::reset();
    file_list = static_cast<file_node*>(pc::zalloc(sizeof(file_node)));
    auto* dir = static_cast<char*>(pc::zalloc(path_size));
    std::strcpy(dir, "\\");
    find_block block{};
    timing t{};
    t.add = bench::seconds_of([&] {
        start_catalogue();
        for (const std::string& n : names) {
            std::memset(block.name, 0, sizeof block.name);
            std::memcpy(block.name, n.data(), std::min(n.size(), sizeof block.name - 1));
            add_file(block, dir);
        }
    });
    groups_made groups{nullptr, nullptr, false};
    t.sort = bench::seconds_of([&] { sort_catalogue(add_group, &groups); });
    if (groups.first == nullptr || groups.stopped) {
        std::fprintf(stderr, "catalogue_sort: no groups made\n");
        std::exit(1);
    }
    std::size_t listed = 0;
    const file_node* prev = nullptr;
    for (const file_node* n = file_list->next; n != nullptr; prev = n, n = n->next) {
        if (prev != nullptr && compare_names(prev->name, n->name) > 0) {
            std::fprintf(stderr, "catalogue_sort: out of order at %zu\n", listed);
            std::exit(1);
        }
        ++listed;
    }
    if (listed != names.size()) {
        std::fprintf(stderr, "catalogue_sort: %zu of %zu listed\n", listed, names.size());
        std::exit(1);
    }
    return t;
}

double reference_once(const std::vector<std::string>& names) {
    std::vector<const char*> p;
    p.reserve(names.size());
    for (const std::string& n : names) p.push_back(n.c_str());
    return bench::seconds_of([&] {
        std::stable_sort(p.begin(), p.end(), [](const char* a, const char* b) {
            return vardolin::compare_names(a, b) < 0;
        });
    });
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes;
    for (int i = 2; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    if (sizes.empty()) sizes = {20000, 100000, 300000, 1000000};
    const int rounds = 5;
    std::printf("%9s %10s %10s %10s %10s %8s\n", "files", "add_s", "ns/add", "sort_s", "ref_s",
                "sort/ref");
    for (std::size_t n : sizes) {
        const auto names = found_names(n);
        timing best{1e300, 1e300};
        double ref = 1e300;
        for (int r = 0; r < rounds; ++r) {
            const timing t = catalogue_once(names);
            best.add = std::min(best.add, t.add);
            best.sort = std::min(best.sort, t.sort);
            ref = std::min(ref, reference_once(names));
        }
        std::printf("%9zu %10.4f %10.1f %10.4f %10.4f %8.2f\n", n, best.add,
                    best.add / static_cast<double>(n) * 1e9, best.sort, ref, best.sort / ref);
    }
    pc::heap::reset();
    std::printf("(best of %d rounds; sort_s is what follows the last add_file, groups made; ref_s is\n"
                " std::stable_sort of the same names as an array)\n", rounds);
    return 0;
}
