// DOS as a whole: its state (current directory, start directory, disk transfer
// address), the power-on reset and the start directory.
//
// The start directory outlives reset(), so a reset after it was set starts there again;
// a start directory that is no longer a directory of the drive falls back to the root.
// Messages name DOS paths and DOS errors only, never a host path or errno.
#include <algorithm>
#include <iterator>

#include "pc/dos/dos.h"
#include "pc/dos/errors.h"
#include "pc/dos/internal.h"

namespace pc::dos {

namespace {

// The default disk transfer address, as the PSP's command-tail area.
std::uint8_t default_dta[128];

}  // namespace

dos_state* made_state = nullptr;

dos_state& first_state() {
    static dos_state s;
    made_state = &s;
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

}  // namespace pc::dos
