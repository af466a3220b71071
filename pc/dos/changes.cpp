// The calls that change the drive: delete (41h), attributes (43h) and rename (56h).
//
// Each resolves its paths as DOS does and leaves the act itself to the drive, which
// never replaces an entry on a rename. The current directory and its ancestors cannot
// be renamed (10h), a directory is renamed in its own directory only (05h for a move,
// for the host tree and the image alike), and no entry takes the name of a DOS device
// (05h). C: is the only drive,
// so another letter fails with the path (03h); 11h comes only from a host that finds
// the two ends of a rename on different devices.
#include "pc/dos/internal.h"
#include "pc/name83.h"

namespace pc::dos {

namespace {

constexpr std::uint8_t settable = drive::attr::read_only | drive::attr::hidden |
                                  drive::attr::system | drive::attr::archive;

// Whether the entry dir\name is p itself or one of its ancestors.
bool leads_to(const drive::path& dir, const std::string& name, const drive::path& p) {
    if (p.size() <= dir.size()) return false;
    for (std::size_t i = 0; i < dir.size(); ++i)
        if (dir[i] != p[i]) return false;
    return p[dir.size()] == name;
}

}  // namespace

bool is_device(const std::string& name) {
    static const char* const devices[] = {"CON",  "NUL",  "PRN",  "AUX",  "CLOCK$", "COM1",
                                          "COM2", "COM3", "COM4", "LPT1", "LPT2",   "LPT3"};
    const std::string_view base = name83::split(name).base;
    for (const char* d : devices)
        if (base == d) return true;
    return false;
}

int svc_delete(regs& r) {
    resolved target;
    if (int e = resolve_path_at(r.dx, last_part::file, target)) return e;
    return drive::remove(target.dir, target.name);
}

int svc_attributes(regs& r) {
    const std::uint8_t op = al(r);
    if (op != 0 && op != 1) return drive::err::bad_function;
    resolved target;
    if (int e = resolve_path_at(r.dx, last_part::file, target)) return e;
    if (op == 0) {
        std::uint8_t a = 0;
        if (int e = drive::get_attr(target.dir, target.name, a)) return e;
        r.ax = r.cx = a;  // DOS answers in both
        return 0;
    }
    if (r.cx & ~settable) {
        // Still 02h or 03h for an entry that is not there.
        std::uint8_t a = 0;
        if (int e = drive::get_attr(target.dir, target.name, a)) return e;
        return drive::err::access_denied;
    }
    return drive::set_attr(target.dir, target.name, static_cast<std::uint8_t>(r.cx));
}

int svc_rename(regs& r) {
    resolved from, to;
    if (int e = resolve_path_at(r.dx, last_part::file, from)) return e;
    if (int e = resolve_path_at(r.di, last_part::new_name, to)) return e;
    if (leads_to(from.dir, from.name, state().cwd)) return drive::err::current_dir;
    if (leads_to(from.dir, from.name, to.dir)) return drive::err::access_denied;
    if (is_device(to.name)) return drive::err::access_denied;
    if (from.dir != to.dir) {
        // Directories are renamed in place only, on every drive: the one place this
        // rule is made.
        drive::entry e;
        if (int code = drive::lookup(from.dir, from.name, e)) return code;
        if (e.attr & drive::attr::directory)
            return drive::is_dir(to.dir) ? drive::err::access_denied : drive::err::path_not_found;
    }
    return drive::rename(from.dir, from.name, to.dir, to.name);
}

}  // namespace pc::dos
