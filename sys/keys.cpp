// get_key: one key as a 7-bit code, letters upper case, the page and arrow keys as the
// characters that stand for them.
//
// The top bit is dropped before anything else, so a byte of 80h is taken as the start
// of an extended key, exactly as the lead byte 00h is.
#include "sys/sys.h"

namespace vardolin {

namespace {

struct extended_key {
    int scan_code;
    int code;
};

const extended_key extended_keys[] = {
    {0x48, '-'},  // Up arrow
    {0x49, 'U'},  // PgUp
    {0x50, '+'},  // Down arrow
    {0x51, 'P'},  // PgDn
};

int read_char() { return dos_fn(dos_read_key, 0xFF) & 0x7F; }

}  // namespace

int get_key() {
    int key = read_char();
    if (key == 0) {
        int scan_code = read_char();
        for (const extended_key& k : extended_keys)
            if (k.scan_code == scan_code) key = k.code;
    }
    if (key >= 'a' && key <= 'z') key -= 0x20;
    return key;
}

}  // namespace vardolin
