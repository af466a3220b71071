// INT 21h 40h, write to a handle: standard output as DOS routes it (a redirected file or
// the console device), standard error to the console device. Files of the drive are
// opened for reading only, so a write to one is refused; any other handle is not open.
#include "pc/dos/console.h"
#include "pc/dos/internal.h"

namespace pc::dos {

int svc_write(regs& r) {
    const char* bytes = reinterpret_cast<const char*>(r.dx);
    switch (r.bx) {
    case 1: stdout_write(bytes, r.cx); break;
    case 2: console_write(bytes, r.cx); break;
    default:
        return file_handle(r.bx) ? drive::err::access_denied : drive::err::bad_handle;
    }
    r.ax = r.cx;
    return 0;
}

}  // namespace pc::dos
