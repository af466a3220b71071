// The DOS and BIOS service layer: every other part of the program reaches files,
// directories, the screen and the keyboard through these functions only.
//
// dos_regs keeps its contents between calls: a field that a caller does not set goes
// into the next call as the previous call left it. Only this layer includes the
// register set of the stand-in: the others see the function numbers and failed() here.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vardolin {

// The register block of dos_call, in this order.
struct dos_register_block {
    std::uint16_t ax, bx, cx;
    std::uintptr_t dx, di, si;
};
extern dos_register_block dos_regs;

// The find-data block that find first and find next fill at the disk transfer address.
#pragma pack(push, 1)
struct find_block {
    std::uint8_t state[21];  // DOS's own search state
    std::uint8_t attr;       // 01h R, 02h H, 04h S, 08h volume, 10h directory, 20h A
    std::uint16_t time;      // h<<11 | m<<5 | s/2
    std::uint16_t date;      // (y-1980)<<9 | month<<5 | day
    std::uint32_t size;
    char name[13];
};
#pragma pack(pop)
static_assert(sizeof(find_block) == 43);

constexpr int screen_rows = 25;
constexpr int screen_cols = 80;

// The MS-DOS functions the program calls.
constexpr int dos_read_key = 0x07;     // console input without echo
constexpr int dos_set_dta = 0x1A;      // set disk transfer address
constexpr int dos_chdir = 0x3B;
constexpr int dos_open = 0x3D;
constexpr int dos_close = 0x3E;
constexpr int dos_read = 0x3F;
constexpr int dos_delete = 0x41;
constexpr int dos_attributes = 0x43;   // AL 0 get, 1 set
constexpr int dos_get_cwd = 0x47;
constexpr int dos_find_first = 0x4E;
constexpr int dos_find_next = 0x4F;
constexpr int dos_rename = 0x56;

// The attribute mask of every find: hidden, system, directories; no volume label.
constexpr std::uint16_t any_entry = 0x37;

// MS-DOS calls.
std::uint16_t dos_call(int fn, std::uintptr_t dx);   // returns the flags; carry = failure
std::uint8_t dos_fn(int fn, std::uintptr_t dx);      // sets AH and DX only; returns AL
inline std::uintptr_t addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
// Whether the flags dos_call returned report a failure: the carry, bit 0.
constexpr std::uint16_t carry = 0x0001;
inline bool failed(std::uint16_t flags) { return (flags & carry) != 0; }

// The start directory needs 65 bytes: 63 characters below the root, the backslash, NUL.
constexpr std::size_t cwd_size = 65;
void get_cwd(char* buf);                              // cwd_size bytes
int xopen(const char* path, const char* mode);       // the handle, or 0 after a message
int xread(int handle, void* buf, int count);         // bytes read, 0 at the end, -1 failure
int xclose(int handle);
int find_first();                                    // 0 when an entry was found
int find_next();                                     // 0 when an entry was found
// One entry by its full path, mask any_entry: true when found. find_path fills the block
// the disk transfer address points at; find_entry points it at block first.
bool find_path(const char* path);
bool find_entry(find_block& block, const char* path);

// Video BIOS, display page 0.
void set_cursor(std::int16_t row, std::int16_t col);
void get_cursor(std::int16_t& col, std::int16_t& row);
void clear_eol();
void clear_screen();
void scroll_window(int lines, int attr, std::int16_t top, std::int16_t left,
                   std::int16_t bottom, std::int16_t right, int direction);

// Keyboard: 7-bit codes, letters upper case; Up "-", Down "+", PgUp "U", PgDn "P",
// other extended keys 0.
int get_key();

// "Press any key to continue" on row 23 from column 1, then a key, whose code is not
// used: the one wait before a screen the user has to read gives way.
void press_any_key();
// An allocation failed: tell the user in one line and wait for a key, so the line is
// seen before the screen changes. Used by the scan, the run sequence and the browser.
void memory_notice(const char* line);

}  // namespace vardolin
