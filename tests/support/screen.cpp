// The screen's rows as text for the tests, and text written into cells.
#include "tests/support/screen.h"

#include "pc/video/screen.h"

namespace support {

std::string row_cells(int r) {
    std::string s;
    for (int c = 0; c < pc::video::cols; ++c) s += static_cast<char>(pc::video::at(r, c).ch);
    return s;
}

std::string row_text(int r, int from) {
    std::string s = row_cells(r).substr(static_cast<std::size_t>(from));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

void write_text(int r, int col, const std::string& text, std::uint8_t attr) {
    for (std::size_t i = 0; i < text.size() && col + static_cast<int>(i) < pc::video::cols; ++i)
        pc::video::put(r, col + static_cast<int>(i), {static_cast<std::uint8_t>(text[i]), attr});
}

}  // namespace support
