// Listing a directory of the host tree and looking up one entry: a listing read ahead
// when one stands (ahead.h), else the directory read now, its entries sorted by
// DOS name.
#include "pc/drive/tree/ahead.h"
#include "pc/drive/threads/pool.h"
#include "pc/drive/threads/zone.h"
#include "pc/drive/tree/entries.h"
#include "pc/drive/tree/tree.h"
#include "pc/drive/tree/unread.h"

namespace pc::drive::tree {

using namespace detail;

bool is_dir(const path& dir) {
    return mounted() && resolves(dir);
}

// Labels are only on images.
int list(const path& dir, std::vector<entry>& out, bool) {
    out.clear();
    new_operation();
    dir_ref d;
    if (int e = resolve_dir(dir, d)) return e;
    if (!d.is_root) {
        made_ahead made;
        made.entries.swap(out);  // the entries taken are copied into out's room
        const bool taken = take_ahead(d, made);
        out.swap(made.entries);
        if (taken) {
            dir_names& table = names_of(d);
            if (table.size() == 0 && table.generation == 0 && made.zone == zone_now()) {
                table = std::move(made.table);
                out[0] = dot_entry(".", d.st);
                out[1] = dot_entry("..", d.parent);
                return 0;
            }
            out.clear();
        }
    }
    dir_listing listed;
    int why = 0;
    if (int e = read_dir(d, listed, true, &why)) {
        note_unread(d, why);
        return e;
    }
    std::vector<std::size_t> order;
    dos_order(listed.dos, order);
    read_ahead(d, listed, order);

    const std::size_t dots = d.is_root ? 0 : 2;
    out.resize(dots + order.size());
    if (dots) {
        out[0] = dot_entry(".", d.st);
        out[1] = dot_entry("..", d.parent);
    }
    // Threads: the kept threads too, each entry its own.
    parallel_for(order.size(), 1024, [&](std::size_t k) {
        const std::size_t i = order[k];
        out[dots + k] = make_entry(listed.dos[i], listed.all[i]);
    });
    return 0;
}

int lookup(const path& dir, const std::string& name, entry& out) {
    new_operation();
    if (name == "." || name == "..") {
        dir_ref d;
        if (int e = resolve_dir(dir, d)) return e;
        // The root has no dot entries, in step with list.
        if (d.is_root) return err::file_not_found;
        out = dot_entry(name.c_str(), name == "." ? d.st : d.parent);
        return 0;
    }
    found f;
    if (int e = find_entry(dir, name, f)) return e;
    out = make_entry(name, f.host, f.st, f.dir.fd.get());
    return 0;
}

}  // namespace pc::drive::tree
