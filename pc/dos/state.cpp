// DOS as a whole: its state (current directory, start directory, disk transfer
// address), the power-on reset, the start directory, and the start-up's redirections of
// standard input and output to files of the drive.
//
// The start directory outlives reset(), so a reset after it was set starts there again;
// a start directory that is no longer a directory of the drive falls back to the root.
// Messages name DOS paths and DOS errors only, never a host path or errno.
#include <algorithm>
#include <cerrno>
#include <iterator>
#include <memory>
#include <unistd.h>

#include "pc/dos/console.h"
#include "pc/dos/dos.h"
#include "pc/dos/errors.h"
#include "pc/dos/internal.h"

namespace pc::dos {

namespace {

// The default disk transfer address, as the PSP's command-tail area.
std::uint8_t default_dta[128];

struct host_fd {
    int fd;
    explicit host_fd(int f) : fd(f) {}
    ~host_fd() { ::close(fd); }
    host_fd(const host_fd&) = delete;
    host_fd& operator=(const host_fd&) = delete;
};

void write_all(int fd, const char* bytes, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, bytes, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;  // the device is gone; DOS drops the bytes too
        }
        bytes += w;
        n -= static_cast<std::size_t>(w);
    }
}

}  // namespace

dos_state& state() {
    static dos_state s;
    return s;
}

void reset() {
    dos_state& s = state();
    if (!s.start_dir.empty() && !drive::is_dir(s.start_dir)) s.start_dir.clear();
    s.cwd = s.start_dir;
    s.dta = default_dta;
    std::fill(std::begin(default_dta), std::end(default_dta), 0);
    reset_handles();
    reset_searches();
}

bool set_start_dir(const std::string& dos_path, std::string& error) {
    // An option of the stand-in, no DOS call: "\DOS\" is taken as "\DOS", as a shell
    // would, where 3Bh refuses it.
    std::string text = dos_path;
    while (text.size() > 1 && (text.back() == '\\' || text.back() == '/') &&
           text[text.size() - 2] != ':')
        text.pop_back();
    resolved r;
    int code = resolve_path(text, last_part::directory, drive::path{}, r);
    if (code == 0 && join(r.dir).size() > max_cwd_chars) {
        error = "start directory " + dos_path + ": path too long (more than 63 characters)";
        return false;
    }
    if (code == 0 && !drive::is_dir(r.dir)) code = drive::err::path_not_found;
    if (code) {
        error = "start directory " + dos_path + ": " + error_text(code);
        return false;
    }
    state().start_dir = r.dir;
    state().cwd = std::move(r.dir);
    return true;
}

void start_from_host_cwd() {
    drive::path p;
    if (!drive::host_cwd_on_drive(p) || join(p).size() > max_cwd_chars || !drive::is_dir(p))
        p.clear();
    state().start_dir = p;
    state().cwd = std::move(p);
}

std::string current_dir() { return "\\" + join(state().cwd); }

int redirect_stdin(const std::string& dos_name) {
    resolved r;
    drive::open_file f;
    int code = resolve_path(dos_name, last_part::file, state().cwd, r);
    if (code == 0) code = drive::open_read(r.dir, r.name, f);
    if (code) return code;
    auto reader = std::make_shared<file_reader>(std::move(f));
    set_stdin_reader([reader] { return reader->next_byte(); });
    return 0;
}

int redirect_stdout(const std::string& dos_name, bool append) {
    resolved r;
    int fd = -1;
    int code = resolve_path(dos_name, last_part::file, state().cwd, r);
    if (code == 0) code = drive::open_write(r.dir, r.name, append, fd);
    if (code) return code;
    auto out = std::make_shared<host_fd>(fd);
    set_stdout_writer([out](const char* bytes, std::size_t n) { write_all(out->fd, bytes, n); });
    return 0;
}

}  // namespace pc::dos
