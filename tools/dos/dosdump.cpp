// dosdump: the screen file that RUNKEYS.COM writes under a real DOS, printed as the
// stand-in's headless dump prints its screen: 25 rows in UTF-8 (code page 437, the PC's
// own glyphs for 00h-1Fh and 7Fh), trailing blanks removed, then =cursor, =cwd and
// =ended CODE or =waiting. So the two machines' screens compare as text.
//
// Usage: dosdump FILE. Exit status 2 for a file that is not such a dump.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "pc/codepage.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dosdump FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr std::size_t screen = 4, tail = screen + 4000, size = tail + 4 + 64;
    if (d.size() != size || d.compare(0, 4, "VDMP") != 0) {
        std::fprintf(stderr, "dosdump: %s: not a screen dump of RUNKEYS\n", argv[1]);
        return 2;
    }
    std::string out;
    for (int r = 0; r < 25; ++r) {
        std::string line;
        for (int c = 0; c < 80; ++c)
            pc::codepage::append_utf8(
                line, pc::codepage::glyph(static_cast<std::uint8_t>(d[screen + 2 * (r * 80 + c)])));
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    auto byte = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(d[tail + k])); };
    out += "=cursor " + std::to_string(byte(0)) + "," + std::to_string(byte(1)) + "\n";
    const std::string cwd = d.substr(tail + 4, d.find('\0', tail + 4) - (tail + 4));
    out += "=cwd \\" + cwd + "\n";
    out += byte(2) ? "=waiting\n" : "=ended " + std::to_string(byte(3)) + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
