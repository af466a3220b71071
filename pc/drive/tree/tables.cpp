// The name tables of the run, one a directory, keyed by the directory's (dev, ino) so
// that every path to it shares one table; only a new mount forgets them. A table stays
// where it is for the run (a hash map moves no element), so pointers to it may be kept.
#include <unordered_map>

#include "pc/drive/tree/dirs.h"

namespace pc::drive::detail {
namespace {

struct id_hash {
    // noexcept and cheap: the map then keeps no hash in its nodes.
    std::size_t operator()(const file_id& id) const noexcept {
        return std::hash<std::uint64_t>{}(id.ino * 0x9E3779B97F4A7C15ull ^ id.dev);
    }
};

// Never destroyed: the tables end with the process, and freeing those of a big drive
// one by one at exit would only keep the user waiting.
std::unordered_map<file_id, dir_names, id_hash>& name_tables() {
    static auto* t = new std::unordered_map<file_id, dir_names, id_hash>;
    return *t;
}

}  // namespace

dir_names& names_of(const dir_ref& dir) { return names_of(dir.st.id); }

dir_names& names_of(const file_id& dir) { return name_tables()[dir]; }

void forget_names() { name_tables().clear(); }

}  // namespace pc::drive::detail
