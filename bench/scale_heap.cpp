// scale_heap [OPTION]... : the vardolin executable's own run (same options, same entry,
// same standard output), which afterwards prints to standard error one line
// "scale_heap: heap BYTES files N": the bytes the program's heap handed out in all
// during the run, and the files in the catalogue at its end. The heap never frees, so
// BYTES / N is what a catalogued file cost, its share of path strings and groups
// included. Its exit status is the run's.
#include <cstddef>
#include <cstdio>

#include "main/main.h"
#include "pc/crt/heap.h"
#include "pc/machine.h"
#include "scan/scan.h"

int main(int argc, char** argv) {
    const int status = pc::run(argc, argv, vardolin::main);
    std::size_t files = 0;
    if (vardolin::file_list != nullptr)
        for (const vardolin::file_node* n = vardolin::file_list->next; n != nullptr; n = n->next) ++files;
    std::fprintf(stderr, "scale_heap: heap %zu files %zu\n", pc::heap::handed_out(), files);
    return status;
}
