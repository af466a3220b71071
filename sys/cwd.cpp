// get_cwd: the current directory of the current drive with a leading backslash.
//
// DOS answers with at most 63 characters and no leading backslash (the root is the
// empty string); with the backslash that is 64 characters and a NUL, so both the work
// space and the caller's buffer hold cwd_size (65) bytes and the longest directory is
// never cut.
#include <cstring>
#include "sys/sys.h"

namespace vardolin {

void get_cwd(char* buf) {
    dos_regs.si = addr(buf);
    dos_call(dos_get_cwd, 0);
    char work[cwd_size];
    work[0] = '\\';
    std::size_t n = strnlen(buf, cwd_size - 2);
    std::memcpy(work + 1, buf, n);
    work[n + 1] = '\0';
    std::memcpy(buf, work, n + 2);
}

}  // namespace vardolin
