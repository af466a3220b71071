// The texts of DOS's error codes (see errors.h). Plain code, no host header: the DOS
// runtime compiles it as it stands.
#include "pc/dos/errors.h"

namespace pc::dos {

const char* error_text(int code) {
    switch (code) {
    case 0x01: return "invalid function";
    case 0x02: return "file not found";
    case 0x03: return "path not found";
    case 0x04: return "too many open files";
    case 0x05: return "access denied";
    case 0x06: return "invalid handle";
    case 0x0C: return "invalid access code";
    case 0x0F: return "invalid drive";
    case 0x10: return "attempt to remove the current directory";
    case 0x11: return "not the same device";
    case 0x12: return "no more files";
    default: return "general failure";
    }
}

}  // namespace pc::dos
