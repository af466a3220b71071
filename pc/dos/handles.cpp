// File handles: open (3Dh), close (3Eh) and read (3Fh), over a table of 20 handles as
// the PSP holds them.
//
// Handles 0-4 are the standard devices (stdin, stdout, stderr, aux, prn) and are never
// given to a file, even once closed; files take the lowest free handle from 5. Reading
// handle 0 reads standard input; handles 1-4 are output only here (05h). The drive is
// opened for reading only, so write access modes are 05h. Every open file owns its
// open file of the drive (a host descriptor, or a file of the image) and a read buffer
// (file_reader), so many small reads cost about as much as a few large ones; a read error is
// 1Fh. Closing releases the file at once.
#include <cstring>
#include <memory>

#include "pc/dos/console.h"
#include "pc/dos/internal.h"

namespace pc::dos {

file_reader::file_reader(drive::open_file file)
    : file_(std::move(file)), buf_(new std::uint8_t[buffer_size]) {}

file_reader::~file_reader() { delete[] buf_; }

bool file_reader::fill() {
    pos_ = 0;
    return drive::read_file(file_, buf_, buffer_size, len_) == 0;
}

bool file_reader::read_through(std::uint8_t* dst, std::size_t n, std::size_t& got) {
    got = 0;
    while (got < n) {
        if (pos_ == len_) {
            if (!fill()) return false;
            if (len_ == 0) break;  // end of file
        }
        const std::size_t take = std::min(n - got, len_ - pos_);
        std::memcpy(dst + got, buf_ + pos_, take);
        pos_ += take;
        got += take;
    }
    return true;
}

int file_reader::next_byte() {
    if (failed_) return -1;
    if (pos_ == len_) {
        if (!fill()) {
            failed_ = true;
            return -1;
        }
        if (len_ == 0) return -1;
    }
    return buf_[pos_++];
}

namespace {

constexpr int handle_count = 20;  // the PSP's handles
constexpr int first_file_handle = 5;
constexpr std::uint8_t ctrl_z = 0x1A, cr = 0x0D;
// A console line holds at most this many characters before its CR, as DOS's buffer.
constexpr std::size_t max_console_line = 126;

struct handle_slot {
    bool open = false;
    std::unique_ptr<file_reader> file;  // null for the standard devices
};

struct handle_table {
    handle_slot slots[handle_count];
    std::string console_line;   // the unread rest of the last keyboard line of handle 0
    std::size_t console_pos = 0;
};

// Constant-initialised, so the read path carries no guard.
handle_table the_table;
handle_table& handles() { return the_table; }

// Handle 0 from the keyboard: one line at a time, echoed, CR stored as CR LF; a line
// that begins with Ctrl-Z is the end of the input. From a redirected file: raw bytes.
std::size_t read_stdin(std::uint8_t* dst, std::size_t n) {
    handle_table& t = handles();
    if (n == 0) return 0;
    if (!stdin_is_keyboard()) {
        std::size_t got = 0;
        std::uint8_t b;
        while (got < n && stdin_line_byte(b)) dst[got++] = b;
        return got;
    }
    if (t.console_pos >= t.console_line.size()) {
        t.console_line.clear();
        t.console_pos = 0;
        for (;;) {
            std::uint8_t b;
            if (!stdin_line_byte(b)) break;
            if (b == ctrl_z && t.console_line.empty()) return 0;
            if (b == cr) {
                console_write("\r\n", 2);
                t.console_line += "\r\n";
                break;
            }
            if (t.console_line.size() >= max_console_line) continue;  // DOS drops it too
            const char c = static_cast<char>(b);
            console_write(&c, 1);
            t.console_line += c;
        }
    }
    const std::size_t take = std::min(n, t.console_line.size() - t.console_pos);
    std::memcpy(dst, t.console_line.data() + t.console_pos, take);
    t.console_pos += take;
    return take;
}

}  // namespace

bool file_handle(std::uint16_t handle) {
    return handle < handle_count && handles().slots[handle].file != nullptr;
}

void reset_handles() {
    handle_table& t = handles();
    for (int h = 0; h < handle_count; ++h) {
        t.slots[h].file.reset();
        t.slots[h].open = h < first_file_handle;
    }
    t.console_line.clear();
    t.console_pos = 0;
}

int svc_open(regs& r) {
    const std::uint8_t mode = al(r);
    const int access = mode & 0x07;
    const int sharing = (mode >> 4) & 0x07;
    if (access > 2 || (mode & 0x08) || sharing > 4) return drive::err::bad_access_code;

    handle_table& t = handles();
    int handle = -1;
    for (int h = first_file_handle; h < handle_count; ++h)
        if (!t.slots[h].open) {
            handle = h;
            break;
        }
    if (handle < 0) return drive::err::too_many_open;

    resolved target;
    if (int e = resolve_path_at(r.dx, last_part::file, target)) return e;
    if (access != 0) {
        // The drive opens files for reading only: a write mode is refused once the
        // entry is known to exist.
        drive::entry e;
        if (int code = drive::lookup(target.dir, target.name, e)) return code;
        return drive::err::access_denied;
    }
    drive::open_file f;
    if (int e = drive::open_read(target.dir, target.name, f)) return e;
    t.slots[handle].file = std::make_unique<file_reader>(std::move(f));
    t.slots[handle].open = true;
    r.ax = static_cast<std::uint16_t>(handle);
    return 0;
}

int svc_close(regs& r) {
    handle_table& t = handles();
    if (r.bx >= handle_count || !t.slots[r.bx].open) return drive::err::bad_handle;
    t.slots[r.bx].file.reset();
    t.slots[r.bx].open = false;
    return 0;
}

namespace {

// 3Fh when the buffer does not hold all that is asked, or the handle is no file.
[[gnu::noinline]] int read_rest(regs& r) {
    if (r.bx >= handle_count) return drive::err::bad_handle;
    handle_slot& s = handles().slots[r.bx];
    if (!s.open) return drive::err::bad_handle;
    const std::size_t n = r.cx;
    auto* dst = reinterpret_cast<std::uint8_t*>(r.dx);
    if (n > 0 && dst == nullptr) return drive::err::access_denied;
    std::size_t got = 0;
    if (s.file) {
        if (!s.file->read(dst, n, got)) return drive::err::general_failure;
    } else if (r.bx == 0) {
        got = read_stdin(dst, n);
    } else {
        return drive::err::access_denied;  // output devices
    }
    r.ax = static_cast<std::uint16_t>(got);
    return 0;
}

}  // namespace

// 3Fh. Small reads come by the million, and most are answered from the file's buffer
// in the first lines.
int svc_read(regs& r) {
    if (r.bx < handle_count && r.dx != 0) {
        file_reader* f = handles().slots[r.bx].file.get();
        if (f && f->from_buffer(reinterpret_cast<std::uint8_t*>(r.dx), r.cx)) {
            r.ax = r.cx;
            return 0;
        }
    }
    return read_rest(r);
}

}  // namespace pc::dos
