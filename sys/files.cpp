// The handle operations: open for reading, read, close.
#include "sys/sys.h"
#include "pc/crt/stdio.h"

namespace vardolin {

// The mode is not used: files are always opened for reading.
int xopen(const char* path, const char*) {
    dos_regs.ax = 0;
    if (failed(dos_call(dos_open, addr(path)))) {
        pc::printf("error from xopen is %x\n", dos_regs.ax);
        return 0;
    }
    return dos_regs.ax;
}

int xread(int handle, void* buf, int count) {
    dos_regs.bx = static_cast<std::uint16_t>(handle);
    dos_regs.cx = static_cast<std::uint16_t>(count);
    if (failed(dos_call(dos_read, addr(buf)))) return -1;
    return dos_regs.ax;
}

int xclose(int handle) {
    dos_regs.bx = static_cast<std::uint16_t>(handle);
    dos_call(dos_close, 0);
    return dos_regs.ax;
}

}  // namespace vardolin
