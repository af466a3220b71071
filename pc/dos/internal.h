// What the INT 21h services share inside pc/dos: the DOS state (current directory,
// disk transfer address), path resolution, and the service entry points the dispatcher
// calls.
//
// Every service returns 0 or a DOS error code and writes its answer registers only on
// success; the dispatcher turns the code into carry and AX. Nothing here throws for bad
// input from the program, and every byte read from or written to the program's memory
// is bounded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "pc/drive/drive.h"
#include "pc/regs.h"

namespace pc::dos {

// The DOS state proper (state.cpp).
struct dos_state {
    drive::path cwd;          // current directory, canonical components
    drive::path start_dir;    // what reset() makes current
    std::uint8_t* dta = nullptr;
};
dos_state& first_state();      // made on first use
extern dos_state* made_state;  // null until first_state
// Asked for on every call (find next once an entry): a pointer read once it is made.
inline dos_state& state() { return made_state ? *made_state : first_state(); }

// The current directory's text below the root is at most this long (47h's 64-byte
// buffer with its NUL).
constexpr std::size_t max_cwd_chars = 63;
// A path string from the program is scanned for its NUL over at most this many bytes.
constexpr std::size_t max_path_bytes = 128;

// "DOS\UTIL" for {"DOS","UTIL"}, "" for the root.
std::string join(const drive::path& p);

// Paths (paths.cpp).
// How the last component of a path is taken.
enum class last_part {
    directory,  // 3Bh: every component is a directory; no trailing "\" but the root's
    file,       // 3Dh 41h 43h, 56h source: one entry, no wildcards
    pattern,    // 4Eh: wildcards allowed in the last component only
    new_name,   // 56h target: a name to create; bad names are 05h
};
struct resolved {
    drive::path dir;   // the directory (for last_part::directory, the result itself)
    std::string name;  // the entry in dir, canonical ("FOO.TXT", "F?O*.*", "." or "..")
};
// Reads an ASCIZ string of at most max_path_bytes at a program address. False for a
// null address or when no NUL is found within the bound.
bool read_asciz(std::uintptr_t address, std::string& out);
// Resolves a DOS path against base (the current directory for the services). 0 or a
// DOS error code; out is written only on success.
int resolve_path(const std::string& text, last_part kind, const drive::path& base, resolved& out);
// Resolves a path at a program address against the current directory.
int resolve_path_at(std::uintptr_t address, last_part kind, resolved& out);
// The same for a pattern, with dir pointing at the directory: out.dir, or the current
// directory itself when the path names nothing outside it.
int resolve_pattern_at(std::uintptr_t address, resolved& out, const drive::path*& dir);

// Whether name (canonical) is a DOS device, with or without an extension: DOS opens
// the device for such a name in any directory, so no entry may take it (changes.cpp).
bool is_device(const std::string& name);

// Services.
int svc_chdir(regs& r);        // 3Bh
int svc_getcwd(regs& r);       // 47h
int svc_open(regs& r);         // 3Dh
int svc_close(regs& r);        // 3Eh
int svc_read(regs& r);         // 3Fh
int svc_write(regs& r);        // 40h (write.cpp)
// Whether a file of the drive holds the handle (handles.cpp).
bool file_handle(std::uint16_t handle);
int svc_delete(regs& r);       // 41h
int svc_attributes(regs& r);   // 43h
int svc_rename(regs& r);       // 56h
int svc_find_first(regs& r);   // 4Eh
int svc_find_next(regs& r);    // 4Fh

// Lifecycles of the parts, called by reset().
void reset_handles();
void reset_searches();

// A buffered reader over an open file of the drive it owns (handles.cpp); used by the
// file handles and by a redirected standard input.
class file_reader {
public:
    // Big enough that the host's read costs little next to its copy, small enough to
    // stay in the cache it is copied through.
    static constexpr std::size_t buffer_size = 256 * 1024;
    explicit file_reader(drive::open_file file);
    ~file_reader();
    file_reader(const file_reader&) = delete;
    file_reader& operator=(const file_reader&) = delete;
    // Up to n bytes into dst; fewer only at the end of the file. False on a read error.
    bool read(std::uint8_t* dst, std::size_t n, std::size_t& got) {
        if (from_buffer(dst, n)) {
            got = n;
            return true;
        }
        return read_through(dst, n, got);
    }
    // All n bytes into dst when the buffer holds them (the common case of small
    // reads); false, with nothing taken, when it does not.
    bool from_buffer(std::uint8_t* dst, std::size_t n) {
        if (n > len_ - pos_) return false;
        std::memcpy(dst, buf_ + pos_, n);
        pos_ += n;
        return true;
    }
    // The next byte, or -1 at the end of the file or on an error.
    int next_byte();

private:
    bool read_through(std::uint8_t* dst, std::size_t n, std::size_t& got);
    bool fill();
    drive::open_file file_;
    std::uint8_t* buf_;
    std::size_t pos_ = 0, len_ = 0;
    bool failed_ = false;
};

}  // namespace pc::dos
