// remove_dir: takes one directory out of a group after its copy was deleted or renamed.
//
// The later directories move down one place and keep their order; the group keeps its
// place in the list. A line outside 1..count names no copy and changes nothing.
#include "browse/browse.h"

namespace vardolin {

void remove_dir(dup_group& g, int line) {
    if (line < 1 || line > g.count) return;
    --g.count;
    for (int j = line; j <= g.count; ++j) g.dirs[j - 1] = g.dirs[j];
}

}  // namespace vardolin
