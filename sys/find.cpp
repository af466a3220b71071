// The finds: find_first and find_next over every entry of the current directory, and
// find_path and find_entry for one entry named by its full path.
//
// find_first, find_next and find_path fill whatever block the disk transfer address
// points at; the caller sets it. find_entry sets it to its own block first.
#include "sys/sys.h"
#include "pc/regs.h"

namespace vardolin {

namespace {
const char all_names[] = "????????.???";
}  // namespace

// AL goes into the call from dos_regs, and DOS need not clear it when it finds an
// entry, so an error code left by an earlier call must not be read as a failure: the
// carry decides.
int find_first() {
    dos_regs.cx = any_entry;
    if (!failed(dos_call(dos_find_first, addr(all_names)))) return 0;
    return pc::lo(dos_regs.ax);
}

// DOS continues from the block's own state and does not read the pattern.
int find_next() { return dos_fn(dos_find_next, addr(all_names)); }

bool find_path(const char* path) {
    dos_regs.cx = any_entry;
    return !failed(dos_call(dos_find_first, addr(path)));
}

bool find_entry(find_block& block, const char* path) {
    dos_fn(dos_set_dta, addr(&block));
    return find_path(path);
}

}  // namespace vardolin
