// The start-up's redirections of standard input and output: a file of the drive (host
// tree or image alike), or a DOS device. A device name, with or without an extension,
// in any directory that exists, opens the device as DOS does: NUL takes every byte and
// gives none (end of file at once), CON is the console, as with no redirection. This
// machine has no printer, serial port or clock device to speak to: PRN, AUX, CLOCK$,
// COMn and LPTn behave as NUL.
//
// Invariant: while a redirected standard output file is open, stdout_file names it and
// the console's writer owns it; a write that fails is kept as the file's fault and no
// later byte is written. Let go without close_redirections (a reset), the file is
// closed without its last steps: on an image the entry is left as it was.
#include <memory>

#include "pc/dos/console.h"
#include "pc/dos/dos.h"
#include "pc/dos/errors.h"
#include "pc/dos/internal.h"
#include "pc/name83.h"

namespace pc::dos {

namespace {

enum class device { none, con, nul };

device device_of(const std::string& name) {
    if (!is_device(name)) return device::none;
    return name83::split(name).base == "CON" ? device::con : device::nul;
}

struct out_target {
    drive::out_file file;
    std::string name;  // as the command line gave it
    int fault = 0;     // the first write or close that failed
    bool closed = false;
};
std::weak_ptr<out_target> stdout_file;

// A device is there only in a directory that is.
int device_dir(const resolved& r) { return drive::is_dir(r.dir) ? 0 : drive::err::path_not_found; }

}  // namespace

int redirect_stdin(const std::string& dos_name) {
    resolved r;
    if (int e = resolve_path(dos_name, last_part::file, state().cwd, r)) return e;
    if (const device d = device_of(r.name); d != device::none) {
        if (int e = device_dir(r)) return e;
        if (d == device::con)
            set_stdin_reader(nullptr);
        else
            set_stdin_reader([] { return -1; });
        return 0;
    }
    drive::open_file f;
    if (int e = drive::open_read(r.dir, r.name, f)) return e;
    auto reader = std::make_shared<file_reader>(std::move(f));
    set_stdin_reader([reader] { return reader->next_byte(); });
    return 0;
}

int redirect_stdout(const std::string& dos_name, bool append) {
    resolved r;
    if (int e = resolve_path(dos_name, last_part::file, state().cwd, r)) return e;
    if (const device d = device_of(r.name); d != device::none) {
        if (int e = device_dir(r)) return e;
        if (d == device::con)
            set_stdout_writer(nullptr);
        else
            set_stdout_writer([](const char*, std::size_t) {});
        stdout_file.reset();
        return 0;
    }
    auto t = std::make_shared<out_target>();
    if (int e = drive::open_write(r.dir, r.name, append, t->file)) return e;
    t->name = dos_name;
    stdout_file = t;
    set_stdout_writer([t](const char* bytes, std::size_t n) {
        if (t->fault || t->closed) return;  // DOS drops what it cannot write too
        t->fault = drive::write_out(t->file, bytes, n);
    });
    return 0;
}

bool close_redirections(std::string& error) {
    const std::shared_ptr<out_target> t = stdout_file.lock();
    if (!t || t->closed) return true;
    t->closed = true;
    const int closing = drive::close_out(t->file);
    if (!t->fault) t->fault = closing;
    if (!t->fault) return true;
    error = "standard output to " + t->name + " was not written in full: " + error_text(t->fault);
    return false;
}

}  // namespace pc::dos
