// The image target: a FAT image file the input describes, mounted through the FAT core
// or through the drive's face, every directory listed and every file read (within
// bounds), then a few deletes, renames, moves and attribute changes the input picks.
//
// The input is the image packed, then a trailer of 16 bytes (an input shorter than
// that is all image, with a trailer of zeros):
//   flags       1  bit 0 through the drive's face, bits 1-3 the partition (mod 5),
//                  bit 4 another program writes between the walk and the changes,
//                  bit 5 no change at all, bit 6 the image held locked by another,
//                  bit 7 the first change a file written as a redirection writes it
//   hole_at     3  little-endian sectors of 512 bytes: where a run of zero sectors
//   hole_len    3  ... of this length goes back into the image (FAT32's long FAT)
//   total       3  sectors the file is padded to with zeros at its end
//   ops         6  three changes of two bytes each, see apply()
// fuzz/make-image-seeds.sh packs images so. The file lives alone in a folder of its
// own; the zero runs are left as holes of a sparse file, so a 32 MiB FAT32 costs little.
//
// Faults it aborts on, besides a crash, undefined behaviour or a hang: a write outside
// the image or one that grows it, a change outside the volume (on a partitioned disk); a refused mount, or a run that asked for no change,
// that leaves the image changed in any byte; a read that ends short of a file whose
// chain was sound, or gives more than its size; a change that says it was made and was
// not (the entry still there, the new name missing or there twice, another attribute
// stored, a written file without the bytes written) or one that replaced an entry; an image that mounted before a change and not
// after it; and any byte the changes wrote outside what their own entries own: the FAT
// entries of the chains they free or the directories they grow, the directories they
// change (slots, a grown cluster, a moved directory's ".."), clusters free before, and
// FSInfo. Another program's write (bit 4) lands after the mount, so the changes must
// see it: writing back what was read before it shows as a byte outside that set.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/guard.h"
#include "fuzz/scratch.h"
#include "pc/drive/drive.h"
#include "pc/drive/image.h"
#include "pc/drive/image_test_seams.h"
#include "pc/fat/create.h"
#include "pc/fat/fat.h"
#include "pc/fat/internal.h"

namespace {

namespace drive = pc::drive;
namespace fat = pc::fat;
using drive::entry;
using drive::path;

constexpr std::size_t trailer_bytes = 16;
constexpr std::uint64_t sector_bytes = 512, max_file = std::uint64_t{64} << 20;
constexpr std::size_t max_dirs = 48, max_depth = 6, max_entries = 400;
constexpr std::uint64_t max_read_file = 64 << 10, max_read_run = 1 << 20;
constexpr std::size_t read_chunk = 1500;  // no divisor of a sector, so reads start mid-cluster

// VARDOLIN_FUZZ_SHOW=1: each run's mount, listing and changes on standard error.
const bool show = [] {
    const char* v = std::getenv("VARDOLIN_FUZZ_SHOW");
    return v && *v && std::strcmp(v, "0") != 0;
}();

// Where the input's pieces lie in the file: body[0, hole_at) at 0, zeros up to
// hole_at + hole_len, the rest of body, zeros up to size.
struct image_plan {
    std::string body;
    std::uint64_t hole_at = 0, hole_len = 0, size = 0;
    std::uint8_t flags = 0;
    std::uint8_t ops[6] = {};
};

std::uint64_t le24(const std::uint8_t* p) { return p[0] | p[1] << 8 | std::uint64_t{p[2]} << 16; }

image_plan plan_of(const std::uint8_t* data, std::size_t size) {
    image_plan p;
    std::uint8_t t[trailer_bytes] = {};
    if (size >= trailer_bytes) {
        std::memcpy(t, data + size - trailer_bytes, trailer_bytes);
        size -= trailer_bytes;
    }
    p.body.assign(reinterpret_cast<const char*>(data), std::min<std::uint64_t>(size, max_file));
    p.flags = t[0];
    p.hole_at = std::min<std::uint64_t>(le24(t + 1) * sector_bytes, p.body.size());
    p.hole_len = std::min<std::uint64_t>(le24(t + 4) * sector_bytes, max_file - p.body.size());
    p.size = std::max<std::uint64_t>(p.body.size() + p.hole_len,
                                     std::min<std::uint64_t>(le24(t + 7) * sector_bytes, max_file));
    std::memcpy(p.ops, t + 10, sizeof p.ops);
    return p;
}

void pwrite_all(int fd, const char* p, std::size_t n, std::uint64_t at, const std::string& file) {
    while (n > 0) {
        const ssize_t k = ::pwrite(fd, p, n, static_cast<off_t>(at));
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) fuzz::fail("write " + file + ": " + std::strerror(errno));
        p += k;
        n -= static_cast<std::size_t>(k);
        at += static_cast<std::uint64_t>(k);
    }
}

void write_image(const std::string& file, const image_plan& p) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) fuzz::fail("create " + file + ": " + std::strerror(errno));
    pwrite_all(fd, p.body.data(), p.hole_at, 0, file);
    pwrite_all(fd, p.body.data() + p.hole_at, p.body.size() - p.hole_at, p.hole_at + p.hole_len, file);
    if (::ftruncate(fd, static_cast<off_t>(p.size)) != 0) fuzz::fail("truncate " + file + ": " + std::strerror(errno));
    ::close(fd);
}

void pread_all(int fd, char* p, std::size_t n, std::uint64_t at) {
    while (n > 0) {
        const ssize_t k = ::pread(fd, p, n, static_cast<off_t>(at));
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) fuzz::fail(std::string("read back the image: ") + (k == 0 ? "short" : std::strerror(errno)));
        p += k;
        n -= static_cast<std::size_t>(k);
        at += static_cast<std::uint64_t>(k);
    }
}

// Whether [from, to) of the file holds zeros only; holes are skipped unread.
bool zeros_at(int fd, std::uint64_t from, std::uint64_t to) {
    std::vector<char> buf(1 << 16);
    for (std::uint64_t off = from; off < to;) {
        const off_t data = ::lseek(fd, static_cast<off_t>(off), SEEK_DATA);
        if (data < 0 || static_cast<std::uint64_t>(data) >= to) return true;
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        const std::uint64_t end = std::min<std::uint64_t>(to, hole < 0 ? to : static_cast<std::uint64_t>(hole));
        for (std::uint64_t at = static_cast<std::uint64_t>(data); at < end;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), end - at));
            pread_all(fd, buf.data(), n, at);
            if (std::any_of(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n), [](char c) { return c != 0; }))
                return false;
            at += n;
        }
        off = end;
    }
    return true;
}

// Whether bytes [from, to) of the file hold what the plan put there, or "" when they do.
std::string image_difference(const std::string& file, const image_plan& p, std::uint64_t from = 0,
                             std::uint64_t to = max_file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return "cannot open the image: " + std::string(std::strerror(errno));
    std::string why;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) != p.size) {
        why = "its size is " + std::to_string(st.st_size) + ", not " + std::to_string(p.size);
    } else {
        to = std::min(to, p.size);
        // The plan's four pieces: body, zeros, body, zeros; body_at is where a piece's
        // bytes start in body, or -1 for zeros.
        const std::uint64_t body_end = p.body.size() + p.hole_len;
        struct piece {
            std::uint64_t at, end;
            std::int64_t body_at;
        };
        const piece pieces[] = {{0, p.hole_at, 0},
                                {p.hole_at, p.hole_at + p.hole_len, -1},
                                {p.hole_at + p.hole_len, body_end, static_cast<std::int64_t>(p.hole_at)},
                                {body_end, p.size, -1}};
        for (const piece& q : pieces) {
            const std::uint64_t a = std::max(q.at, from), b = std::min(q.end, to);
            if (a >= b || !why.empty()) continue;
            if (q.body_at < 0) {
                if (!zeros_at(fd, a, b)) why = "a zero byte changed";
                continue;
            }
            std::string back(b - a, '\0');
            pread_all(fd, back.data(), back.size(), a);
            if (back.compare(0, back.size(), p.body, static_cast<std::uint64_t>(q.body_at) + (a - q.at), back.size()) != 0)
                why = "a byte of the input changed";
        }
    }
    ::close(fd);
    return why;
}

std::uint64_t size_of(const std::string& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) fuzz::fail("stat " + file + ": " + std::strerror(errno));
    return static_cast<std::uint64_t>(st.st_size);
}

// Every name in folder.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> out;
    DIR* d = ::opendir(folder.c_str());
    if (!d) fuzz::fail("open " + folder + ": " + std::strerror(errno));
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
    ::closedir(d);
    return out;
}

// The volume, through the core or through the drive's face, with the same calls.
struct mounted {
    bool face = false;
    fat::volume core;

    bool mount(const std::string& file, int partition, std::string& error) {
        return face ? drive::mount(file, error, partition) : fat::open(core, file, partition, error);
    }
    void unmount() {
        if (face)
            drive::image::unmount();
        else
            fat::close(core);
    }
    const fat::layout& geo() { return face ? drive::image::volume().geo : core.geo; }
    int list(const path& dir, std::vector<entry>& out) {
        return face ? drive::list(dir, out, true) : fat::list(core, dir, out, true);
    }
    int remove(const path& dir, const std::string& name) {
        return face ? drive::remove(dir, name) : fat::remove(core, dir, name);
    }
    int rename(const path& fd, const std::string& f, const path& td, const std::string& t) {
        return face ? drive::rename(fd, f, td, t) : fat::rename(core, fd, f, td, t);
    }
    int get_attr(const path& dir, const std::string& name, std::uint8_t& out) {
        return face ? drive::get_attr(dir, name, out) : fat::get_attr(core, dir, name, out);
    }
    int set_attr(const path& dir, const std::string& name, std::uint8_t value) {
        return face ? drive::set_attr(dir, name, value) : fat::set_attr(core, dir, name, value);
    }

    // A file written as a redirection of standard output writes it: created (or
    // emptied, or opened at its end), written, closed. The first code that is not 0.
    int write_whole(const path& dir, const std::string& name, bool append, const std::string& text) {
        drive::out_file of;
        fat::out_file cf;
        if (int e = face ? drive::open_write(dir, name, append, of) : fat::create(core, dir, name, append, cf)) return e;
        const int w = face ? drive::write_out(of, text.data(), text.size()) : fat::write(core, cf, text.data(), text.size());
        const int c = face ? drive::close_out(of) : fat::close_out(core, cf);
        return w ? w : c;
    }

    // The whole file, when it reads soundly.
    bool read_all(const path& dir, const std::string& name, std::string& out) {
        drive::open_file of;
        fat::file cf;
        out.clear();
        if (face ? drive::open_read(dir, name, of) : fat::open_read(core, dir, name, cf)) return false;
        std::vector<char> buf(read_chunk);
        for (;;) {
            std::size_t got = 0;
            if (face ? drive::read_file(of, buf.data(), buf.size(), got) : fat::read(core, cf, buf.data(), buf.size(), got))
                return false;
            if (got == 0) return true;
            out.append(buf.data(), got);
        }
    }

    // Reads the file up to limit bytes; aborts on a read that breaks a promise.
    void read_through(const path& dir, const std::string& name, std::uint64_t limit) {
        drive::open_file of;
        fat::file cf;
        const int e = face ? drive::open_read(dir, name, of) : fat::open_read(core, dir, name, cf);
        if (e) return;
        if (face && !of.image) fuzz::fail("open_read on an image gave no image file");
        fat::file& f = face ? *of.image : cf;
        const std::uint32_t size = f.size;
        const bool sound = !f.damaged;
        std::vector<char> buf(read_chunk);
        std::uint64_t total = 0;
        while (total < limit) {
            std::size_t got = 0;
            const int r = face ? drive::read_file(of, buf.data(), buf.size(), got)
                               : fat::read(core, f, buf.data(), buf.size(), got);
            if (got > buf.size()) fuzz::fail("read gave more than asked for");
            total += got;
            if (total > size) fuzz::fail(name + ": read past the file's size");
            if (r != 0) {
                if (sound) fuzz::fail(name + ": read failed on a sound chain at " + std::to_string(total));
                return;
            }
            if (got == 0) {
                if (total != size) fuzz::fail(name + ": read ended at " + std::to_string(total) + " of " + std::to_string(size));
                return;
            }
        }
    }
};

std::string where(const path& dir, const std::string& name) {
    std::string s;
    for (const std::string& part : dir) s += "\\" + part;
    return s + "\\" + name;
}

struct found {
    path dir;
    entry e;
};

// Every directory listed, breadth first, and every file read, within the bounds.
void walk(mounted& m, std::vector<path>& dirs, std::vector<found>& entries) {
    dirs.assign(1, path{});
    std::uint64_t read_left = max_read_run;
    for (std::size_t k = 0; k < dirs.size(); ++k) {
        std::vector<entry> listed;
        m.list(dirs[k], listed);
        for (const entry& e : listed) {
            if (show)
                std::fprintf(stderr, "  %s  %02Xh %u\n", where(dirs[k], std::string(e.name)).c_str(), e.attr,
                             static_cast<unsigned>(e.size));
            if (entries.size() < max_entries) entries.push_back({dirs[k], e});
            if (e.attr & drive::attr::volume) continue;
            if (e.attr & drive::attr::directory) {
                if (e.name != "." && e.name != ".." && dirs.size() < max_dirs && dirs[k].size() < max_depth) {
                    path sub = dirs[k];
                    sub.emplace_back(e.name);
                    dirs.push_back(sub);
                }
            } else if (read_left > 0) {
                const std::uint64_t limit = std::min<std::uint64_t>(read_left, max_read_file);
                m.read_through(dirs[k], std::string(e.name), limit);
                read_left -= std::min<std::uint64_t>(read_left, std::min<std::uint64_t>(limit, e.size));
            }
        }
    }
}

// What the changes may write: the clusters whose FAT entries may change, the data
// clusters they may write, whether the fixed root may change.
struct allowed {
    std::set<std::uint32_t> fat, data;
    bool root = false;
};

fat::volume& volume_of(mounted& m) { return m.face ? drive::image::volume() : m.core; }

// Notes what a change of name in dir (and a move to to_dir) owns, read from the
// volume as it stands before the change.
void note_owned(mounted& m, const path& dir, const std::string& name, const path& to_dir, allowed& a) {
    namespace d = pc::fat::detail;
    fat::volume& v = volume_of(m);
    for (const path* p : {&dir, &to_dir}) {
        d::dir_ref ref;
        if (!fat::is_dir(v, *p) || d::resolve(v, *p, ref)) continue;  // is_dir first: it syncs
        if (ref.fixed_root) {
            a.root = true;
            continue;
        }
        d::dir_data dd;
        if (d::load_dir(v, ref, dd)) continue;
        for (std::uint32_t c : dd.clusters) {
            a.data.insert(c);
            a.fat.insert(c);
        }
    }
    d::dir_data dd;
    std::size_t i = 0;
    if (d::locate(v, dir, name, dd, i)) return;
    const std::uint32_t start = d::start_of(v, dd.slot(i));
    if (!d::valid_cluster(v, start)) return;
    a.data.insert(start);  // a moved directory's ".."
    std::vector<std::uint32_t> chain;
    bool at_limit = false;
    d::follow(v, start, v.geo.clusters, chain, at_limit);
    a.fat.insert(chain.begin(), chain.end());
}

// The value of FAT entry c in copy k of the image bytes.
std::uint32_t fat_entry(const std::string& img, std::uint64_t base, const fat::layout& g, std::uint32_t k,
                        std::uint32_t c) {
    const std::uint64_t fat_at = base + (g.reserved + std::uint64_t{k} * g.fat_sectors) * g.sector_bytes;
    auto byte = [&](std::uint64_t off) -> std::uint32_t {
        return fat_at + off < img.size() ? static_cast<std::uint8_t>(img[fat_at + off]) : 0;
    };
    switch (g.type) {
    case fat::fat_type::fat12: {
        const std::uint64_t off = c + c / 2;
        const std::uint32_t w = byte(off) | byte(off + 1) << 8;
        return c & 1 ? w >> 4 : w & 0xFFF;
    }
    case fat::fat_type::fat16: return byte(2ull * c) | byte(2ull * c + 1) << 8;
    default:
        return byte(4ull * c) | byte(4ull * c + 1) << 8 | byte(4ull * c + 2) << 16 | byte(4ull * c + 3) << 24;
    }
}

std::string whole(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) fuzz::fail("open " + file + ": " + std::strerror(errno));
    std::string out(size_of(file), '\0');
    pread_all(fd, out.data(), out.size(), 0);
    ::close(fd);
    return out;
}

// Fails unless every byte of the volume that differs between before and after lies
// where the changes were allowed to write.
void check_owned(const std::string& before, const std::string& after, std::uint64_t base, const fat::layout& g,
                 const allowed& a) {
    const std::uint64_t bps = g.sector_bytes, end = std::min<std::uint64_t>(after.size(), before.size());
    const std::uint64_t fat_at = base + std::uint64_t{g.reserved} * bps;
    const std::uint64_t root_at = base + (g.reserved + std::uint64_t{g.fats} * g.fat_sectors) * bps;
    const std::uint64_t data_at = base + g.data_offset;
    auto free_before = [&](std::uint32_t c) { return fat_entry(before, base, g, 0, c) == 0; };
    bool fat_changed = false;
    for (std::uint64_t o = base; o < end; ++o) {
        if (o % 512 == 0 && o + 512 <= end && std::memcmp(before.data() + o, after.data() + o, 512) == 0) {
            o += 511;
            continue;
        }
        if (before[o] == after[o]) continue;
        if (o < fat_at) {
            if (g.fsinfo_sector && (o - base) / bps == g.fsinfo_sector) continue;
            fuzz::fail("a change wrote a reserved sector at " + std::to_string(o));
        } else if (o < root_at) {
            fat_changed = true;
        } else if (o < data_at) {
            if (!a.root) fuzz::fail("a change wrote the root, which none of its entries lies in");
        } else {
            const std::uint32_t c = static_cast<std::uint32_t>((o - data_at) / g.cluster_bytes + 2);
            if (!a.data.count(c) && !free_before(c))
                fuzz::fail("a change wrote cluster " + std::to_string(c) + ", which its entries do not own");
            o = data_at + std::uint64_t{c - 1} * g.cluster_bytes - 1;  // on to the next cluster
        }
    }
    if (!fat_changed) return;
    for (std::uint32_t k = 0; k < g.fats; ++k)
        for (std::uint32_t c = 0; c < g.clusters + 2; ++c) {
            const std::uint32_t was = fat_entry(before, base, g, k, c), now = fat_entry(after, base, g, k, c);
            // A copy made alike with the first is no change of another entry's.
            if (was == now || (k > 0 && now == fat_entry(before, base, g, 0, c))) continue;
            if (c < 2) fuzz::fail("a change wrote the FAT's reserved entries: copy " + std::to_string(k) + " entry " + std::to_string(c) + " " + std::to_string(was) + " -> " + std::to_string(now));
            if (!a.fat.count(c) && !free_before(c))
                fuzz::fail("a change wrote the FAT entry of cluster " + std::to_string(c) +
                           ", which its entries do not own");
        }
}

// Another program's write: one byte of the volume turned over, through a descriptor of
// its own, at a place the input's changes pick.
void other_program(const std::string& file, std::uint64_t base, const fat::layout& g, const image_plan& p) {
    // Past the reserved sectors: a boot sector another program breaks is no question of
    // how the changes behave.
    const std::uint64_t skip = std::uint64_t{g.reserved} * g.sector_bytes;
    const std::uint64_t bytes = std::uint64_t{g.total_sectors} * g.sector_bytes;
    if (bytes <= skip) return;
    std::uint64_t at = 0;
    for (std::uint8_t b : p.ops) at = at * 131 + b;
    at = base + skip + at % (bytes - skip);
    const int fd = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) fuzz::fail("open " + file + ": " + std::strerror(errno));
    char c = 0;
    pread_all(fd, &c, 1, at);
    c = static_cast<char>(~c);
    pwrite_all(fd, &c, 1, at, file);
    ::close(fd);
    if (show) std::fprintf(stderr, "another program turned the byte at %llu over\n", static_cast<unsigned long long>(at));
}

// How many entries (labels too) of dir have this name, in a listing of what is readable.
std::size_t count(mounted& m, const path& dir, const std::string& name) {
    std::vector<entry> listed;
    m.list(dir, listed);
    return static_cast<std::size_t>(
        std::count_if(listed.begin(), listed.end(), [&](const entry& e) { return e.name == name; }));
}

// One change from two bytes: a's bits 0-1 the kind (delete, attributes, rename in
// place, move), b the entry. A rename or move takes its new name by a's bits 2-3 (a
// new one, another entry's, no valid 8.3 name, one whose first byte is E5h), a move its
// target directory by bits 4-7; attributes are a's bits 2-7, each meaning 01h, 02h,
// 04h, 20h, 08h, 10h.
void apply(mounted& m, const std::vector<path>& dirs, const std::vector<found>& entries, std::uint8_t a,
           std::uint8_t b, int serial, allowed& owned) {
    if (entries.empty()) return;
    const found& f = entries[b % entries.size()];
    const std::string name(f.e.name);
    const int kind = a & 3;
    note_owned(m, f.dir, name, kind == 3 ? dirs[(a >> 4) % dirs.size()] : f.dir, owned);
    if (kind == 0) {
        const std::size_t before = count(m, f.dir, name);
        const int r = m.remove(f.dir, name);
        if (show) std::fprintf(stderr, "delete %s: %02Xh\n", where(f.dir, name).c_str(), r);
        if (r == 0 && count(m, f.dir, name) + 1 != before)
            fuzz::fail("deleted " + where(f.dir, name) + ", yet its entries went from " + std::to_string(before) +
                       " to " + std::to_string(count(m, f.dir, name)));
        return;
    }
    if (kind == 1) {
        static const std::uint8_t bit[6] = {0x01, 0x02, 0x04, 0x20, 0x08, 0x10};
        std::uint8_t value = 0;
        for (int k = 0; k < 6; ++k)
            if (a >> (k + 2) & 1) value |= bit[k];
        std::uint8_t old = 0;
        const bool had = m.get_attr(f.dir, name, old) == 0;
        const int r = m.set_attr(f.dir, name, value);
        if (show) std::fprintf(stderr, "set %02Xh on %s: %02Xh\n", value, where(f.dir, name).c_str(), r);
        if (r != 0) return;
        if (!had) fuzz::fail("set attributes of " + where(f.dir, name) + ", which get_attr cannot find");
        if (value & ~0x27) fuzz::fail("set attribute bits that are never settable on " + where(f.dir, name));
        std::uint8_t now = 0;
        if (m.get_attr(f.dir, name, now) != 0 || now != (value | (old & drive::attr::directory)))
            fuzz::fail("set attributes of " + where(f.dir, name) + ", yet another byte is stored");
        return;
    }
    const path& to_dir = kind == 2 ? f.dir : dirs[(a >> 4) % dirs.size()];
    std::string to;
    switch (a >> 2 & 3) {
    case 0: to = "Z" + std::to_string(serial) + ".FZ"; break;
    case 1: to = entries[(b + 1u) % entries.size()].e.name; break;
    case 2: to = (b & 1) ? "no name" : "LONGER.NAME"; break;
    default: to = "\xE5Z" + std::to_string(serial); break;
    }
    const std::size_t from_before = count(m, f.dir, name), to_before = count(m, to_dir, to);
    const int r = m.rename(f.dir, name, to_dir, to);
    if (show) std::fprintf(stderr, "rename %s to %s: %02Xh\n", where(f.dir, name).c_str(), where(to_dir, to).c_str(), r);
    if (r != 0) return;
    const std::string what = "renamed " + where(f.dir, name) + " to " + where(to_dir, to);
    if (to_before != 0) fuzz::fail(what + ", which was there already");
    if (count(m, to_dir, to) != 1) fuzz::fail(what + ", yet the new name is not there once");
    if (count(m, f.dir, name) + 1 != from_before) fuzz::fail(what + ", yet the old name stayed");
}

// A file written as a redirection writes it, from two bytes: b's bits 0-1 a new name
// in the directory a picks, or an entry a + b picks, which is emptied or appended to;
// whether it appends (bit 2) and how many bytes (bits 3-7, 97 each). Besides what the
// directory and the entry own, only clusters free before may be written: no other
// entry's clusters change.
void redirect(mounted& m, const std::vector<path>& dirs, const std::vector<found>& entries, std::uint8_t a,
              std::uint8_t b, allowed& owned) {
    const bool fresh = (b & 3) == 0 || entries.empty();
    const found* f = fresh ? nullptr : &entries[(a + b) % entries.size()];
    const path& dir = fresh ? dirs[a % dirs.size()] : f->dir;
    const std::string name = fresh ? "R" + std::to_string(a) + ".OUT" : std::string(f->e.name);
    const bool append = b & 4;
    std::string text(static_cast<std::size_t>(b >> 3) * 97, '\0');
    for (std::size_t k = 0; k < text.size(); ++k) text[k] = static_cast<char>('a' + (k * 7 + b) % 26);
    note_owned(m, dir, name, dir, owned);
    {
        namespace d = pc::fat::detail;
        fat::volume& v = volume_of(m);
        d::dir_data dd;
        std::size_t i = 0;
        std::vector<std::uint32_t> chain;
        bool at_limit = false;
        if (fat::is_dir(v, dir) && d::locate(v, dir, name, dd, i) == 0 && d::valid_cluster(v, d::start_of(v, dd.slot(i))))
            d::follow(v, d::start_of(v, dd.slot(i)), v.geo.clusters, chain, at_limit);
        owned.data.insert(chain.begin(), chain.end());  // appended to, in its last cluster
    }
    std::string old;
    const bool had = count(m, dir, name) == 1 && m.read_all(dir, name, old);
    const int r = m.write_whole(dir, name, append, text);
    if (show) std::fprintf(stderr, "%s %s (%zu bytes): %02Xh\n", append ? ">>" : ">", where(dir, name).c_str(), text.size(), r);
    if (r != 0) return;
    const std::string what = "wrote " + where(dir, name);
    if (count(m, dir, name) != 1) fuzz::fail(what + ", yet it is not there once");
    std::string now;
    if (!m.read_all(dir, name, now)) fuzz::fail(what + ", yet it does not read back");
    const std::string want = (append && had ? old : std::string()) + text;
    if ((had || !append) && now != want)
        fuzz::fail(what + ", yet it holds " + std::to_string(now.size()) + " other bytes, not " + std::to_string(want.size()));
}

void run(const image_plan& p) {
    static const std::string folder = [] {
        const std::string f = fuzz::private_dir() + "/image";
        fuzz::make_dir(f);
        return f;
    }();
    const std::string file = folder + "/v.img";
    write_image(file, p);

    // Another program's lock, held on a descriptor of our own.
    int holder = -1;
    if (p.flags & 0x40) {
        holder = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (holder < 0 || ::flock(holder, LOCK_EX) != 0) fuzz::fail("lock the image: " + std::string(std::strerror(errno)));
    }

    mounted m;
    m.face = p.flags & 1;
    const int partition = (p.flags >> 1 & 7) % 5;
    std::string error;
    const bool took = m.mount(file, partition, error);
    if (show)
        std::fprintf(stderr, "%s, partition %d, %llu bytes: %s\n", m.face ? "face" : "core", partition,
                     static_cast<unsigned long long>(p.size), took ? "mounted" : error.c_str());
    if (took && holder >= 0) fuzz::fail("mounted an image another program holds locked");
    if (!took && error.empty()) fuzz::fail("a refused mount gave no reason");
    bool changes = false;
    fat::layout geo;
    std::uint64_t base = 0;
    if (took) {
        geo = m.geo();
        base = m.face ? drive::image::volume().base : m.core.base;
        std::vector<path> dirs;
        std::vector<found> entries;
        walk(m, dirs, entries);
        if (!(p.flags & 0x20)) {
            if (p.flags & 0x10) other_program(file, base, geo, p);
            const std::string before = whole(file);
            allowed owned;
            for (int k = 0; k < 3; ++k) {
                changes = true;
                if (k == 0 && (p.flags & 0x80))
                    redirect(m, dirs, entries, p.ops[0], p.ops[1], owned);
                else
                    apply(m, dirs, entries, p.ops[2 * k], p.ops[2 * k + 1], k, owned);
            }
            m.unmount();
            check_owned(before, whole(file), base, geo, owned);
        }
        m.unmount();
    }
    if (holder >= 0) ::close(holder);

    if (size_of(file) != p.size) fuzz::fail("the image grew or shrank to " + std::to_string(size_of(file)));
    const std::vector<std::string> left = names_in(folder);
    if (left.size() != 1 || left[0] != "v.img")
        fuzz::fail("a file beside the image appeared: " + (left.empty() ? std::string("(none left)") : left.back()));
    if (!changes)
        if (const std::string why = image_difference(file, p); !why.empty())
            fuzz::fail(std::string(took ? "a run without changes" : "a refused mount") + " changed the image: " + why);

    if (took && changes) {
        const std::uint64_t end = base + std::uint64_t{geo.total_sectors} * geo.sector_bytes;
        if (const std::string why = image_difference(file, p, 0, base); !why.empty())
            fuzz::fail("a change wrote before the volume: " + why);
        if (const std::string why = image_difference(file, p, end, p.size); !why.empty())
            fuzz::fail("a change wrote past the volume's end: " + why);
        // The changes leave a volume that mounts as before and can be walked again.
        if (!m.mount(file, partition, error)) fuzz::fail("mounted before the changes, refused after them: " + error);
        const fat::layout& now = m.geo();
        if (now.type != geo.type || now.clusters != geo.clusters || now.data_offset != geo.data_offset)
            fuzz::fail("the changes moved the volume's layout");
        std::vector<path> dirs;
        std::vector<found> entries;
        walk(m, dirs, entries);
        m.unmount();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::run_guard guard("an image run", 30);
    run(plan_of(data, size));
    return 0;
}
