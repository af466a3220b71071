// DOS paths: reading them from the program's memory, canonicalising them the way DOS
// does (drive letter, "\" or "/", ".", "..", 8.3 cut, upper case), and the current
// directory services 3Bh and 47h.
//
// A doubled separator ("\\X", "\DOS\\X") names nothing (03h), as on DOS.
// A resolved path never climbs above the root and holds only canonical components, so
// the drive below sees nothing but valid upper-case 8.3 names. The current directory's
// text stays within max_cwd_chars.
#include <cstring>

#include "pc/dos/internal.h"
#include "pc/name83.h"

namespace pc::dos {

namespace {

using drive::err::file_not_found;
using drive::err::path_not_found;
using drive::err::access_denied;

bool is_separator(char c) { return c == '\\' || c == '/'; }

enum class name_fault { none, bad_char, wildcard, malformed };

// One component to its canonical 8.3 form: base cut to 8, extension to 3, upper case.
// Every byte is checked, also those the cut drops.
name_fault canonical_name(std::string_view comp, bool wildcards, std::string& out) {
    if (comp.empty() || comp[0] == '.') return name_fault::malformed;
    const name83::parts p = name83::split(comp);
    if (p.ext.find('.') != std::string_view::npos) return name_fault::malformed;
    for (std::string_view part : {p.base, p.ext})
        for (char ch : part) {
            const unsigned char c = name83::upper(static_cast<unsigned char>(ch));
            if (c == '?' || c == '*') {
                if (!wildcards) return name_fault::wildcard;
            } else if (!name83::valid_char(c)) {
                return name_fault::bad_char;
            }
        }
    char name[name83::base_max + 1 + name83::ext_max];
    std::size_t n = 0;
    auto put = [&](std::string_view part, std::size_t most) {
        for (std::size_t i = 0; i < part.size() && i < most; ++i)
            name[n++] = static_cast<char>(name83::upper(static_cast<unsigned char>(part[i])));
    };
    put(p.base, name83::base_max);
    if (!p.ext.empty()) {
        name[n++] = '.';
        put(p.ext, name83::ext_max);
    }
    out.assign(name, n);
    return name_fault::none;
}

// join(p).size(), without making the text.
std::size_t joined_size(const drive::path& p) {
    std::size_t n = p.empty() ? 0 : p.size() - 1;
    for (const std::string& part : p) n += part.size();
    return n;
}

// Error code for a fault in the last component.
int last_fault_code(name_fault f, last_part kind) {
    if (kind == last_part::new_name)
        return f == name_fault::wildcard ? path_not_found : access_denied;
    return f == name_fault::malformed ? file_not_found : path_not_found;
}

}  // namespace

std::string join(const drive::path& p) {
    std::string s;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (i) s += '\\';
        s += p[i];
    }
    return s;
}

bool read_asciz(std::uintptr_t address, std::string& out) {
    if (address == 0) return false;
    const auto* p = reinterpret_cast<const char*>(address);
    for (std::size_t n = 0; n < max_path_bytes; ++n)  // never a byte past the NUL
        if (p[n] == '\0') {
            out.assign(p, n);
            return true;
        }
    return false;
}

int resolve_path(const std::string& text, last_part kind, const drive::path& base, resolved& out) {
    std::string_view rest = text;
    if (rest.size() >= 2 && rest[1] == ':') {
        const char letter = static_cast<char>(name83::upper(static_cast<unsigned char>(rest[0])));
        // C: is the only drive there is; any other letter fails as a path before a
        // rename could compare drives.
        if (letter != 'C') return path_not_found;
        rest.remove_prefix(2);
    }
    if (rest.empty()) return path_not_found;
    // A separator that ends the path closes no component; only the root's own "\" may.
    if (rest.size() > 1 && is_separator(rest.back())) return path_not_found;

    // The path is its components, each but the last ended by a separator. Two
    // separators in a row close an empty component: DOS finds no such path.
    std::size_t last_at = std::string_view::npos;  // where the last component begins
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (!is_separator(rest[i])) {
            if (i == 0 || is_separator(rest[i - 1])) last_at = i;
        } else if (i > 0 && is_separator(rest[i - 1])) {
            return path_not_found;
        }
    }

    std::string_view dirs = rest, last;
    if (kind != last_part::directory) {
        if (last_at == std::string_view::npos) return path_not_found;
        last = rest.substr(last_at);
        dirs = rest.substr(0, last_at);
    }
    drive::path dir = is_separator(rest[0]) ? drive::path{} : base;
    for (std::size_t i = 0; i < dirs.size();) {
        std::size_t j = i;
        while (j < dirs.size() && !is_separator(dirs[j])) ++j;
        const std::string_view c = dirs.substr(i, j - i);
        i = j + 1;
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            if (dir.empty()) return path_not_found;
            dir.pop_back();
            continue;
        }
        std::string name;
        if (canonical_name(c, false, name) != name_fault::none) return path_not_found;
        dir.push_back(std::move(name));
    }

    resolved r;
    if (kind == last_part::directory) {
        r.dir = std::move(dir);
        out = std::move(r);
        return 0;
    }
    if (last == "." || last == "..") {
        if (kind == last_part::new_name) return access_denied;
        if (kind == last_part::pattern) {
            // Found as the directory's own "." and ".." entries.
            r.dir = std::move(dir);
            r.name = std::string(last);
            out = std::move(r);
            return 0;
        }
        // A file call on "." or "..": the directory itself, as an entry of its parent.
        if (last == "..") {
            if (dir.empty()) return path_not_found;
            dir.pop_back();
        }
        if (dir.empty()) return path_not_found;
        r.name = dir.back();
        dir.pop_back();
        r.dir = std::move(dir);
        out = std::move(r);
        return 0;
    }
    const name_fault f = canonical_name(last, kind == last_part::pattern, r.name);
    if (f != name_fault::none) return last_fault_code(f, kind);
    r.dir = std::move(dir);
    out = std::move(r);
    return 0;
}

int resolve_path_at(std::uintptr_t address, last_part kind, resolved& out) {
    std::string text;
    if (!read_asciz(address, text)) return path_not_found;
    return resolve_path(text, kind, state().cwd, out);
}

namespace {

// A path of one component, without drive or separator: what a walk passes, worked out
// on the current directory in place rather than on a copy of it, as resolve_path
// would work it out.
bool in_cwd(std::string_view text) { return !text.empty() && text.find_first_of("\\/:") == std::string_view::npos; }

}  // namespace

int resolve_pattern_at(std::uintptr_t address, resolved& out, const drive::path*& dir) {
    std::string text;
    if (!read_asciz(address, text)) return path_not_found;
    if (!in_cwd(text)) {
        dir = &out.dir;
        return resolve_path(text, last_part::pattern, state().cwd, out);
    }
    dir = &state().cwd;
    if (text == "." || text == "..") {
        out.name = std::move(text);
        return 0;
    }
    const name_fault f = canonical_name(text, true, out.name);
    return f == name_fault::none ? 0 : last_fault_code(f, last_part::pattern);
}

int svc_chdir(regs& r) {
    std::string text;
    if (!read_asciz(r.dx, text)) return path_not_found;
    drive::path& cwd = state().cwd;
    if (in_cwd(text) && text != ".") {
        // One step down or up, taken back when the drive has no such directory.
        std::string step;
        if (text == "..") {
            if (cwd.empty()) return path_not_found;
            step = std::move(cwd.back());
            cwd.pop_back();
            if (drive::is_dir(cwd)) return 0;
            cwd.push_back(std::move(step));
            return path_not_found;
        }
        if (canonical_name(text, false, step) != name_fault::none) return path_not_found;
        cwd.push_back(std::move(step));
        if (joined_size(cwd) <= max_cwd_chars && drive::is_dir(cwd)) return 0;
        cwd.pop_back();
        return path_not_found;
    }
    resolved target;
    if (int e = resolve_path(text, last_part::directory, cwd, target)) return e;
    if (joined_size(target.dir) > max_cwd_chars) return path_not_found;
    if (!drive::is_dir(target.dir)) return path_not_found;
    cwd = std::move(target.dir);
    return 0;
}

int svc_getcwd(regs& r) {
    const std::uint8_t drive_number = dl(r);
    if (drive_number != 0 && drive_number != 3) return drive::err::bad_drive;
    if (r.si == 0) return access_denied;
    const std::string text = join(state().cwd);
    auto* buf = reinterpret_cast<char*>(r.si);
    const std::size_t n = text.size() < max_cwd_chars ? text.size() : max_cwd_chars;
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    r.ax = 0x0100;
    return 0;
}

}  // namespace pc::dos
