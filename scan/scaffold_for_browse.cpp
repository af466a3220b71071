// SCAFFOLD: catalogue globals and helpers so the browser links until the scan lands.
#include "scan/scan.h"
#include "pc/crt/stdio.h"

namespace vardolin {

file_node* file_list = nullptr;
char* root_path = nullptr;

int compare_names(const char* a, const char* b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    while (*x && *x == *y) ++x, ++y;
    return (*x > *y) - (*x < *y);
}

void memory_notice(const char* line) {
    set_cursor(24, 1);
    pc::printf("%s\n", line);
    get_key();
}

}  // namespace vardolin
