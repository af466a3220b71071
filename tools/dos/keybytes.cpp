// keybytes: a key script, in the stand-in's --keys syntax, written out as the bytes the
// stand-in's keyboard queue would hold (an extended key as 00h and its scan code): the
// key file RUNKEYS.COM serves under DOS, so both machines get the same keys.
//
// Usage: keybytes SCRIPT > FILE. Exit status 2 for a bad script.
#include <cstdio>
#include <string>
#include <vector>

#include "pc/keyboard/keyboard.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: keybytes SCRIPT\n");
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!pc::keyboard::parse_script(argv[1], bytes, error)) {
        std::fprintf(stderr, "keybytes: %s\n", error.c_str());
        return 2;
    }
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return 0;
}
