// The directories noted as unreadable, and the line that names them.
#include "pc/drive/tree/unread.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "pc/drive/tree/tree.h"

namespace pc::drive::detail {

namespace {

// The line names this many; the rest are counted.
constexpr std::size_t named_most = 3;

struct unread {
    std::set<file_id> seen;
    std::vector<std::string> named;  // "PATH (why)", in the order met
};

unread& noted() {
    static unread u;
    return u;
}

// p with control bytes and backslashes escaped, so that the line stays one line.
std::string shown(const std::string& p) {
    std::string out;
    for (unsigned char c : p) {
        if (c < 0x20 || c == 0x7F || c == '\\') {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The host path of dir: the root as the host resolved it, then the host names down
// from it.
std::string host_path_of(const dir_ref& dir) {
    std::string p = root().host_path.empty() ? "." : root().host_path;
    if (dir.is_root) return p;
    dir_ref top;
    std::vector<std::string> hosts;
    if (!resolved_path(dir, top, hosts)) hosts = {"...", dir.host};
    for (const std::string& h : hosts) {
        if (p.back() != '/') p += '/';
        p += h;
    }
    return p;
}

}  // namespace

void note_unread(const dir_ref& dir, int host_errno) {
    if (host_errno == ENOENT || host_errno == ENOTDIR) return;
    unread& u = noted();
    if (!u.seen.insert(dir.st.id).second || u.named.size() == named_most) return;
    u.named.push_back(shown(host_path_of(dir)) + " (" + std::strerror(host_errno) + ")");
}

void forget_unread() { noted() = unread{}; }

}  // namespace pc::drive::detail

namespace pc::drive::tree {

std::string unread_report() {
    const detail::unread& u = detail::noted();
    if (u.seen.empty()) return {};
    const std::size_t n = u.seen.size();
    std::string line = std::to_string(n) + (n == 1 ? " directory" : " directories") +
                       " of the drive could not be read: ";
    for (std::size_t i = 0; i < u.named.size(); ++i) line += (i ? ", " : "") + u.named[i];
    if (n > u.named.size()) line += ", and " + std::to_string(n - u.named.size()) + " more";
    return line;
}

}  // namespace pc::drive::tree
