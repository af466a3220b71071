// find_first and find_next over every entry of the current directory.
//
// Both fill whatever block the disk transfer address points at; the caller sets it.
#include "sys/sys.h"
#include "pc/regs.h"

namespace vardolin {

namespace {
const char all_names[] = "????????.???";
constexpr std::uint16_t all_entries = 0x37;  // hidden, system, directories; no volume label
}  // namespace

// AL goes into the call from dos_regs, and DOS need not clear it when it finds an
// entry, so an error code left by an earlier call must not be read as a failure: the
// carry decides.
int find_first() {
    dos_regs.cx = all_entries;
    if (!(dos_call(0x4E, addr(all_names)) & pc::carry_flag)) return 0;
    return pc::lo(dos_regs.ax);
}

// DOS continues from the block's own state and does not read the pattern.
int find_next() { return dos_fn(0x4F, addr(all_names)); }

}  // namespace vardolin
