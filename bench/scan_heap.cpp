// scan_heap DIR: walks DIR as a drive with the program's own scan, in the process, and
// prints the files catalogued, the heap handed out for them and the time the walk took.
// A benchmark, never a test.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/crt/heap.h"
#include "pc/dos/dos.h"
#include "pc/drive/drive.h"
#include "pc/machine.h"
#include "scan/scan.h"

int main(int argc, char** argv) {
    using namespace vardolin;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!pc::drive::mount(argv[1], error) || !pc::dos::set_start_dir("\\", error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    pc::machine_reset();

    auto t0 = std::chrono::steady_clock::now();
    file_list = static_cast<file_node*>(pc::zalloc(sizeof(file_node)));
    root_path = static_cast<char*>(pc::zalloc(path_size));
    std::strcpy(root_path, "\\");
    dos_fn(0x3B, addr("\\"));
    scan_dirs(root_path);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    std::size_t files = 0;
    for (const file_node* n = file_list->next; n != nullptr; n = n->next) ++files;
    std::size_t heap = pc::heap::handed_out();
    std::printf("files %zu heap %zu bytes_per_file %.1f scan_seconds %.3f\n", files, heap,
                files ? double(heap) / double(files) : 0.0, seconds);
    return 0;
}
