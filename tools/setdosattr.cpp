// setdosattr: gives host files and directories DOS attributes the way the drive reads
// them, as the extended attribute user.DOSATTRIB holding the text "0xNN" (no NUL).
// A host tool for the shell tests and the demo drive, not part of the program.
//
// Usage: setdosattr 0xNN PATH...
// The value is 0x and one or two hex digits; each PATH is changed itself, never a link's
// target. Every path is tried; the exit status is 1 when any failed, 2 on bad usage.
#include <sys/xattr.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool dos_byte_text(const std::string& v) {
    if (v.size() < 3 || v.size() > 4 || v[0] != '0' || (v[1] != 'x' && v[1] != 'X')) return false;
    for (std::size_t i = 2; i < v.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(v[i]))) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || !dos_byte_text(argv[1])) {
        std::fprintf(stderr, "usage: setdosattr 0xNN PATH...\n");
        return 2;
    }
    const std::string value = argv[1];
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        if (::lsetxattr(argv[i], "user.DOSATTRIB", value.data(), value.size(), 0) != 0) {
            std::fprintf(stderr, "setdosattr: %s: %s\n", argv[i], std::strerror(errno));
            status = 1;
        }
    }
    return status;
}
