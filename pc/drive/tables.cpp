// The name tables of the run, one a directory, keyed by the directory's (dev, ino) so
// that every path to it shares one table; only a new mount forgets them.
#include <map>

#include "pc/drive/dirs.h"

namespace pc::drive::detail {
namespace {

std::map<file_id, dir_names>& name_tables() {
    static std::map<file_id, dir_names> t;
    return t;
}

}  // namespace

dir_names& names_of(const dir_ref& dir) { return names_of(dir.st.id); }

dir_names& names_of(const file_id& dir) { return name_tables()[dir]; }

void forget_names() { name_tables().clear(); }

}  // namespace pc::drive::detail
