// The name tables of the run, one a directory, keyed by the directory's (dev, ino) so
// that every path to it shares one table; only a new mount forgets them. A table stays
// where it is for the run, so pointers to it may be kept.
//
// The tables stand in blocks of a fixed count, filled in turn and never moved; an
// open-addressing index of block places (linear probing, at most half full, no
// erase) finds them. The walk asks for a table at every directory it lists, and a
// node-based map spent more on its nodes and on growing than on finding. Threads: the
// walk's alone (ahead.h: readers never touch these tables).
#include <memory>
#include <vector>

#include "pc/drive/tree/dirs.h"

namespace pc::drive::detail {
namespace {

struct kept_table {
    file_id id;
    dir_names names;
};

constexpr std::size_t block_size = 256;

struct tables {
    std::vector<std::unique_ptr<kept_table[]>> blocks;
    std::size_t count = 0;
    // 0 empty, else the table's place + 1.
    std::vector<std::uint32_t> index;

    kept_table& at(std::size_t place) { return blocks[place / block_size][place % block_size]; }

    static std::size_t hash(const file_id& id) {
        const std::uint64_t h = (id.ino * 0x9E3779B97F4A7C15ull) ^ (id.dev * 0xC2B2AE3D27D4EB4Full);
        return static_cast<std::size_t>(h ^ (h >> 29));
    }

    // Where id is in the index, or the empty slot where it would go.
    std::size_t slot_of(const file_id& id) {
        const std::size_t mask = index.size() - 1;
        for (std::size_t s = hash(id) & mask;; s = (s + 1) & mask)
            if (index[s] == 0 || at(index[s] - 1).id == id) return s;
    }

    void grow() {
        std::vector<std::uint32_t> bigger(index.empty() ? 1024 : index.size() * 2, 0);
        index.swap(bigger);
        for (std::size_t p = 0; p < count; ++p) index[slot_of(at(p).id)] = static_cast<std::uint32_t>(p + 1);
    }

    // The table asked for last: the walk asks for the same one several times a
    // directory.
    kept_table* last = nullptr;

    dir_names& of(const file_id& id) {
        if (last && last->id == id) return last->names;
        if (2 * (count + 1) > index.size()) grow();
        const std::size_t s = slot_of(id);
        if (index[s] != 0) {
            last = &at(index[s] - 1);
            return last->names;
        }
        if (count % block_size == 0) blocks.push_back(std::make_unique<kept_table[]>(block_size));
        kept_table& t = at(count);
        t.id = id;
        index[s] = static_cast<std::uint32_t>(++count);
        last = &t;
        return t.names;
    }

    void clear() {
        last = nullptr;
        blocks.clear();
        count = 0;
        index.clear();
    }
};

// Never destroyed: the tables end with the process, and freeing those of a big drive
// one by one at exit would only keep the user waiting.
tables& name_tables() {
    static auto* t = new tables;
    return *t;
}

}  // namespace

dir_names& names_of(const dir_ref& dir) { return names_of(dir.st.id); }

dir_names& names_of(const file_id& dir) { return name_tables().of(dir); }

void forget_names() { name_tables().clear(); }

}  // namespace pc::drive::detail
