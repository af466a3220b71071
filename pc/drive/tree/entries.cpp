// Find entries from host entries, and the look-up of one entry by its DOS name.
#include "pc/drive/tree/entries.h"

#include "pc/drive/tree/dosattr.h"
#include "pc/drive/tree/stamp.h"

namespace pc::drive::detail {

// Threads: readers and kept threads too; touches only its arguments.
entry make_entry(std::string_view dos, const scanned& s) {
    entry e;
    e.name = dos;
    e.attr = attributes_of(s.host, s.st, s.stored);
    dos_stamp(s.st.mtime, e.time, e.date);
    e.size = s.st.kind == host_stat::file ? dos_size(s.st.size) : 0;
    return e;
}

entry make_entry(const std::string& dos, const std::string& host, const host_stat& st, int dir_fd) {
    return make_entry(dos, scanned{host, st, read_stored(dir_fd, host, st)});
}

entry dot_entry(const char* name, const host_stat& st) {
    entry e;
    e.name = name;
    e.attr = attr::directory;
    dos_stamp(st.mtime, e.time, e.date);
    return e;
}

int find_entry(const path& dir, const std::string& name, found& out) {
    if (int e = resolve_dir(dir, out.dir)) return e;
    return host_behind(out.dir, name, out.host, out.st);
}

}  // namespace pc::drive::detail
