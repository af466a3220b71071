// The image drive: one FAT volume, open and locked from mount to unmount (or the end of
// the process), read and changed through the FAT core.
//
// Answers follow the host tree's: a damaged directory lists what lies before the
// damage, and every change is flushed before it is reported, so no end of the process,
// however it comes, leaves a change only in the host's cache. Where a directory may go
// is decided above the drive (pc/dos/changes.cpp), for both drives alike.
#include "pc/drive/image.h"
#include "pc/drive/image_test_seams.h"

#include "pc/fat/create.h"
#include "pc/name83.h"

namespace pc::drive::image {

namespace {

fat::volume the_volume;
std::string replaced_file;  // the image a change found replaced, for the note after the run

// A change's answer, once it is on the disk.
int flushed(int code) {
    if (the_volume.replaced) replaced_file = the_volume.path;
    const int f = fat::flush(the_volume);
    return code ? code : f;
}

}  // namespace

bool mount(const std::string& file, int partition, std::string& error) {
    replaced_file.clear();
    return fat::open(the_volume, file, partition, error);
}

void unmount() { fat::close(the_volume); }

bool mounted() { return the_volume.fd >= 0; }

std::string after_run_note() {
    return replaced_file.empty() ? std::string()
                                 : replaced_file + ": the image was replaced while open; nothing more was written to it";
}

fat::volume& volume() { return the_volume; }

bool is_dir(const path& dir) { return mounted() && fat::is_dir(the_volume, dir); }

int list(const path& dir, std::vector<entry>& out, bool labels) {
    const int e = fat::list(the_volume, dir, out, labels);
    return e == err::general_failure && !out.empty() ? 0 : e;
}

int lookup(const path& dir, const std::string& name, entry& out) {
    return fat::lookup(the_volume, dir, name, out);
}

int open_read(const path& dir, const std::string& name, open_file& out) {
    out = open_file{};
    auto f = std::make_unique<fat::file>();
    if (int e = fat::open_read(the_volume, dir, name, *f)) return e;
    out.image = std::move(f);
    return 0;
}

int read_file(open_file& f, void* buf, std::size_t n, std::size_t& got) {
    got = 0;
    if (!f.image) return err::general_failure;
    return fat::read(the_volume, *f.image, buf, n, got);
}

int open_write(const path& dir, const std::string& name, bool append, out_file& out) {
    out = out_file{};
    if (name != "." && name != ".." && !name83::is_canonical(name)) return err::path_not_found;
    auto f = std::make_unique<fat::out_file>();
    if (int e = flushed(fat::create(the_volume, dir, name, append, *f))) return e;
    out.image = std::move(f);
    return 0;
}

int write_out(out_file& f, const void* buf, std::size_t n) {
    if (!f.image) return err::general_failure;
    return flushed(fat::write(the_volume, *f.image, buf, n));
}

int close_out(out_file& f) {
    if (!f.image) return 0;
    const int e = flushed(fat::close_out(the_volume, *f.image));
    f.image.reset();
    return e;
}

int remove(const path& dir, const std::string& name) { return flushed(fat::remove(the_volume, dir, name)); }

int rename(const path& from_dir, const std::string& from, const path& to_dir,
           const std::string& to) {
    return flushed(fat::rename(the_volume, from_dir, from, to_dir, to));
}

int get_attr(const path& dir, const std::string& name, std::uint8_t& out) {
    return fat::get_attr(the_volume, dir, name, out);
}

int set_attr(const path& dir, const std::string& name, std::uint8_t value) {
    return flushed(fat::set_attr(the_volume, dir, name, value));
}

bool host_cwd_on_drive(path& out) {
    out.clear();
    return false;
}

}  // namespace pc::drive::image
