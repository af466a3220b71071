// The key map of the terminal front end. Terminals send Backspace as 7Fh or 08h and
// Enter as CR or LF; the PC has one code for each.
#define NCURSES_WIDECHAR 1
#include "pc/term/keys.h"

#include <curses.h>

#include "pc/keyboard/keyboard.h"
#include "pc/codepage.h"

namespace pc::term {

std::vector<std::uint8_t> key_bytes(bool function_key, std::uint32_t code) {
    namespace sc = keyboard::scan;
    auto ext = [](std::uint8_t s) { return std::vector<std::uint8_t>{0x00, s}; };
    if (function_key) {
        int k = static_cast<int>(code);
        if (k >= KEY_F(1) && k <= KEY_F(10))
            return ext(static_cast<std::uint8_t>(sc::f1 + (k - KEY_F(1))));
        if (k == KEY_F(11)) return ext(sc::f11);
        if (k == KEY_F(12)) return ext(sc::f12);
        switch (k) {
        case KEY_UP: return ext(sc::up);
        case KEY_DOWN: return ext(sc::down);
        case KEY_LEFT: return ext(sc::left);
        case KEY_RIGHT: return ext(sc::right);
        case KEY_PPAGE: return ext(sc::pgup);
        case KEY_NPAGE: return ext(sc::pgdn);
        case KEY_HOME: case KEY_FIND: case KEY_A1: return ext(sc::home);
        case KEY_END: case KEY_SELECT: case KEY_C1: return ext(sc::end);
        case KEY_A3: return ext(sc::pgup);
        case KEY_C3: return ext(sc::pgdn);
        case KEY_IC: return ext(sc::ins);
        case KEY_DC: return ext(sc::del);
        case KEY_BTAB: return ext(0x0F);  // Shift-Tab
        case KEY_ENTER: return {0x0D};
        case KEY_BACKSPACE: return {0x08};
        default: return {};
        }
    }
    if (code == '\n' || code == '\r') return {0x0D};
    if (code == 0x7F || code == 0x08) return {0x08};
    if (code == 0) return {};  // Ctrl-@: the PC gives no ASCII code for it
    if (code < 0x20) return {static_cast<std::uint8_t>(code)};  // Tab, Esc, Ctrl keys
    if (code < 0x7F) return {static_cast<std::uint8_t>(code)};
    std::uint8_t b = 0;
    if (codepage::byte_of(static_cast<char32_t>(code), b)) return {b};
    return {};
}

}  // namespace pc::term
