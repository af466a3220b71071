// The pieces of a FAT volume shared by its files: the boot sector's layout, raw reads
// and writes, the table of clusters, names, directories and their slots, and what a
// mount keeps (directories read, the paths that entered them, who owns each cluster).
//
// Error rule: every function that can fail answers with an err:: code (0 when it went
// well), except the layout parsers, which answer true/false with a reason. Damage of any
// kind (a cluster number out of range, a broken or looping chain, a short read) is
// err::general_failure. Offsets are bytes from the volume's first byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "pc/fat/fat.h"

namespace pc::fat::detail {

constexpr std::size_t slot_bytes = 32;
constexpr std::uint32_t max_dir_slots = 65536;  // DOS's limit for one directory
constexpr std::uint8_t deleted_mark = 0xE5, end_mark = 0x00, long_name_attr = 0x0F;

inline std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

// --- boot.cpp: the boot sector and the partition table.

// The layout a boot sector describes, checked against itself and against avail, the
// bytes of the image from the volume's start. False with the reason otherwise.
bool parse_layout(const std::uint8_t* sector, std::uint64_t avail, layout& out, std::string& why);

// Where partition n (1-4), or with n 0 the first FAT partition, lies in bytes; n
// becomes the number of the partition taken.
bool pick_partition(const std::uint8_t* mbr, int& n, std::uint64_t& start, std::uint64_t& bytes,
                    std::string& why);

// --- image.cpp: raw access.

int read_at(volume& v, std::uint64_t off, void* buf, std::size_t n);
// Refused (05h) on a read-only image; calls the test seam after each write.
int write_at(volume& v, std::uint64_t off, const void* buf, std::size_t n);
// Starts a change: counts its write steps from 1. 05h when the image is read-only.
int begin_change(volume& v);

// How the image stands now, and whether it still stands as seen.
volume::state state_of(volume& v);
// Before any call: drops everything kept when another program changed the image.
void sync(volume& v);
// Before a change looks at anything: as sync, then the FAT and FSInfo read afresh.
void fresh_start(volume& v);
// The FSInfo sector of FAT32, when its three signatures are in place.
void read_fsinfo(volume& v);

// --- medium.cpp: the other names of one medium.

// flock and an OFD lock on the whole file: exclusive and, when the descriptor may
// write, a write lock; else shared and a read lock. False with errno when another
// program holds either.
bool lock_file(int fd, bool exclusive, bool writable_fd);
// After the volume's own lock: the file behind a loop device locked as the volume is,
// and every loop device backed by the volume's file held exclusively. False with the
// reason when another program holds any of them; what was taken goes to v.held.
bool hold_medium(volume& v, std::string& why);
void let_medium_go(volume& v);

// --- table.cpp: the FAT.

bool valid_cluster(const volume& v, std::uint32_t c);
std::uint64_t cluster_offset(const volume& v, std::uint32_t c);

// A link read from the first FAT: the next cluster, or end when the chain ends there.
// 1Fh when the entry is free, bad, reserved or out of range.
int next_cluster(volume& v, std::uint32_t c, std::uint32_t& next, bool& end);

// The chain from start into out, at most limit clusters. 0 when an end mark closes it
// within the limit; at_limit when the limit stopped it first. 1Fh for damage: out then
// holds the clusters before it, a loop cut before its first repeat.
int follow(volume& v, std::uint32_t start, std::uint32_t limit, std::vector<std::uint32_t>& out,
           bool& at_limit);

// Changes the entry of c in the cache; commit_fat writes every changed sector to every
// copy, the first copy first, sectors in a row in one write.
int set_link(volume& v, std::uint32_t c, std::uint32_t value);
std::uint32_t end_link(const volume& v);
int commit_fat(volume& v);
// Drops cached changes that were not written (after a failed step).
void forget_fat(volume& v);

// A free cluster, not yet taken. 05h when the disk is full.
int find_free(volume& v, std::uint32_t& c);

// FAT32: keeps the stored free count and next-free hint true after clusters were
// taken (delta < 0) or given back. Nothing on FAT12/16 or without a sound FSInfo.
int note_free(volume& v, std::int64_t delta, std::uint32_t taken);

// --- names.cpp: 8.3 names in directory slots.

// The name as DOS gives it: blanks dropped, "." only before an extension, 05h read E5h.
std::string name_of(const std::uint8_t* slot);
// A valid upper-case 8.3 name into the 11 bytes of a slot (E5h stored as 05h).
bool pack_name(const std::string& name, std::uint8_t* field);
std::uint8_t long_name_sum(const std::uint8_t* field);

// --- dirs.cpp: directories.

struct dir_ref {
    bool fixed_root = false;  // the FAT12/16 root; otherwise the chain from cluster
    std::uint32_t cluster = 0;
};

// A directory's slots up to the first end slot (and the slot after it, when there is
// one), or all of them, with the clusters they came from.
struct dir_data {
    dir_ref ref;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> clusters;
    bool ended = false;    // an end slot was found
    bool damaged = false;  // the chain broke before an end slot was found
    std::uint32_t capacity = 0;  // slots the directory can hold as it stands
    std::size_t slots() const { return bytes.size() / slot_bytes; }
    std::uint8_t* slot(std::size_t i) { return bytes.data() + i * slot_bytes; }
};

dir_ref root_ref(const volume& v);
// 0, 03h for a missing directory, 1Fh for damage on the way or a loop back.
int resolve(volume& v, const path& p, dir_ref& out, bool strict = false, const std::string& last = {});
// 0, or 1Fh when it could not be read at all. Whole: every cluster of the chain, past
// the end slot too.
int load_dir(volume& v, const dir_ref& ref, dir_data& out, bool whole = false);

std::uint64_t slot_offset(const volume& v, const dir_data& d, std::size_t i);
bool is_live(const std::uint8_t* slot);  // an entry or a label: not free, not a long name
bool is_label(const std::uint8_t* slot);
std::uint32_t start_of(const volume& v, const std::uint8_t* slot);
entry entry_of(const std::uint8_t* slot);

// The slot of name (an entry, never a label): the stored name equal to name once
// folded to upper case, the one stored exactly so when there are several; 02h, or 1Fh
// when damage hid the rest. For a change (strict), 05h when more than one entry folds
// to name or the one found holds bytes no DOS name can hold: DOS could not tell which
// entry is meant, so none is changed.
int find_slot(dir_data& d, const std::string& name, std::size_t& i, bool strict = false);
// Resolves dir, loads it and finds name in it. Strict as for find_slot, along the whole
// path, and 05h too where an entry's stored name holds a path separator and spells the
// rest of the path: the path then names two entries.
int locate(volume& v, const path& dir, const std::string& name, dir_data& d, std::size_t& i,
           bool strict = false);
// Before a new name is given to an entry in dir: 05h when any entry or label there has
// it already, stored in any case, past the end slot too (where DOS does not look, but
// fsck.fat would find two entries of one name). 0, or 1Fh as load_dir.
int name_taken(volume& v, const dir_ref& dir, const std::string& name);

// --- slots.cpp: writing slots.

// Writes slots first..first+count-1 as they stand in d, one write per sector, in order.
int write_slots(volume& v, dir_data& d, std::size_t first, std::size_t count);
// The first slot of the run of long-name slots that belongs to entry i (i when none).
std::size_t long_name_start(dir_data& d, std::size_t i);
// Writes entry i and its long-name slots first..i-1 as they stand in d, in the order
// of sectors that leaves no part of a long name without the part that starts it.
int write_named(volume& v, dir_data& d, std::size_t first, std::size_t i);
// Marks entry i and its long-name slots deleted, written as write_named writes them.
int erase_entry(volume& v, dir_data& d, std::size_t i);
// Writes a new entry into the first free slot, growing the directory by a cleared
// cluster when it is full; every new entry goes through here. The end slot is taken
// only when the slot after it is free too: 05h when a live entry stands there (past the
// end, where DOS does not look), and when a fixed root or the disk is full.
// The slot taken goes to at.
int add_entry(volume& v, dir_data& d, const std::uint8_t* slot, std::size_t& at);

// --- changes.cpp: what the changes of a file share.

// The whole chain an entry leads to (none for a first cluster 0); 1Fh when it breaks,
// loops or runs past the volume's clusters.
int chain_of(volume& v, const std::uint8_t* slot, std::vector<std::uint32_t>& chain);
// The chain of entry i of d given back, once the entry no longer holds it: its FAT
// entries freed in every copy, the owner map and FSInfo told.
int give_back(volume& v, dir_data& d, std::size_t i, const std::vector<std::uint32_t>& chain);

// --- owners.cpp: what a mount keeps of its directories, and who owns each cluster.

constexpr std::uint32_t no_owner = 0, shared_owner = 0xFFFFFFFF;

// A directory as read; a big one with its entries (never labels) by their names folded
// to upper case, in slot order (a small one is looked through).
struct kept_dir {
    static constexpr std::size_t indexed_from = 64;  // entries
    dir_data d;
    std::unordered_map<std::string, std::vector<std::uint32_t>> by_name;
};

struct kept {
    // Directories read, by their first cluster (0: the fixed root), so that a walk reads
    // each one once; dropped whole at every change, which reads afresh what it writes.
    std::unordered_map<std::uint32_t, kept_dir> dirs;
    std::size_t dir_bytes = 0;
    // The path by which each directory cluster was first entered: entered by any other
    // path, it is a cross-link, and the walk does not go in again.
    // Paths are kept joined, each component followed by "\\".
    std::unordered_map<std::uint32_t, std::string> entered;
    // Per cluster the entry that owns it (an index from 1), no_owner, or shared_owner
    // when two entries claim it; built at the first delete of a mount, then kept true
    // by every change made here.
    bool owners_built = false;
    std::vector<std::uint32_t> owner;
    std::unordered_map<std::uint64_t, std::uint32_t> by_slot;  // slot_key -> index
    std::uint32_t next_index = 1;
};

kept& kept_of(volume& v);
// The directory ref as kept, read first when it is not; 0, or 1Fh as load_dir.
int kept_dir_of(volume& v, const dir_ref& ref, kept_dir*& out);
// find_slot over a kept directory's names.
int find_kept(kept_dir& k, const std::string& name, std::size_t& i);
// The slot of name in dir, as kept, copied into slot (32 bytes): locate for reads.
int look(volume& v, const path& dir, const std::string& name, std::uint8_t* slot);
// Drops everything kept (the image changed under it).
void drop_kept(volume& v);
// Where the slot of entry i of d lies, as a key: its directory and its index there.
std::uint64_t slot_key(const dir_data& d, std::size_t i);
// Walks every directory once and notes the owner of each cluster.
int build_owners(volume& v);
// Whether the chain of entry i of d is whole, fits its size and is its own alone.
int owns_alone(volume& v, dir_data& d, std::size_t i, const std::vector<std::uint32_t>& chain);
// After a change: the chain given back, the entry moved, a directory grown.
void owners_freed(volume& v, std::uint64_t key, const std::vector<std::uint32_t>& chain);
void owners_moved(volume& v, std::uint64_t from, std::uint64_t to);
void owners_grown(volume& v, std::uint32_t dir_first, std::uint32_t added);
// After a directory from\old became to\now: the paths it and those below it were
// entered by follow.
void entered_moved(volume& v, const path& from, const std::string& old, const path& to, const std::string& now);

}  // namespace pc::fat::detail
