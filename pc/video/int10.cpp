// INT 10h, the video BIOS on display page 0: set and read the cursor, scroll a window
// up or down, teletype. Coordinates out of range are clamped, never refused; other
// functions are ignored, as the program never calls them.
#include "pc/breakpoints.h"
#include "pc/front.h"
#include "pc/regs.h"
#include "pc/video/screen.h"
#include "pc/video/window.h"

namespace pc::video {

void bios(regs& r) {
    switch (ah(r)) {
    case 0x02:
        set_cursor(dh(r), dl(r));
        break;
    case 0x03:
        front().touch();
        set_dx(r, static_cast<std::uint8_t>(cursor_row()), static_cast<std::uint8_t>(cursor_col()));
        r.cx = 0x0607;  // the colour adapter's underline cursor, scan lines 6 to 7
        break;
    case 0x06:
    case 0x07:
        front().touch();
        scroll(clamp_window(ch(r), cl(r), dh(r), dl(r)), al(r), bh(r), ah(r) == 0x06);
        front().screen_changed();
        break;
    case 0x0E:
        teletype(al(r));
        break;
    default:
        break;
    }
}

}  // namespace pc::video

namespace pc {

void int10(regs& r) {
    before_interrupt(0x10, ah(r));
    video::bios(r);
}

}  // namespace pc
