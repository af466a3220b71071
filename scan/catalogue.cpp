// The catalogue's globals: its sentinel, the root's path string, and whether the walk
// had to stop for want of memory.
#include "scan/scan.h"

namespace vardolin {

file_node* file_list = nullptr;
char* root_path = nullptr;
bool scan_stopped = false;

}  // namespace vardolin
