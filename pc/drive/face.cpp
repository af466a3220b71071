// The drive's face: which drive is mounted, a host tree or an image, and every call of
// drive.h handed to it. Nothing else here but the host read of an open file.
//
// Invariant: at most one of the two is mounted; a mount lets go of both first.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pc/drive/drive.h"
#include "pc/drive/image.h"
#include "pc/drive/tree.h"

namespace pc::drive {

namespace {

bool on_image = false;

}  // namespace

void unmount() {
    tree::unmount();
    image::unmount();
    on_image = false;
}

bool mount(const std::string& host_path, std::string& error, int partition) {
    tree::unmount();
    image::unmount();
    on_image = false;
    struct stat st {};
    const bool found = ::stat(host_path.c_str(), &st) == 0;
    if (found && !S_ISDIR(st.st_mode)) {
        on_image = image::mount(host_path, partition, error);
        return on_image;
    }
    if (found && partition != 0) {
        error = host_path + ": is a directory; --partition " + std::to_string(partition) +
                " needs a disk image";
        return false;
    }
    return tree::mount(host_path, error);
}

bool mounted() { return on_image ? image::mounted() : tree::mounted(); }

bool is_dir(const path& dir) { return on_image ? image::is_dir(dir) : tree::is_dir(dir); }

int list(const path& dir, std::vector<entry>& out, bool labels) {
    return on_image ? image::list(dir, out, labels) : tree::list(dir, out);
}

int lookup(const path& dir, const std::string& name, entry& out) {
    return on_image ? image::lookup(dir, name, out) : tree::lookup(dir, name, out);
}

open_file::open_file() = default;
open_file::~open_file() {
    if (fd >= 0) ::close(fd);
}
open_file::open_file(open_file&& o) noexcept : fd(o.fd), image(std::move(o.image)) { o.fd = -1; }
open_file& open_file::operator=(open_file&& o) noexcept {
    if (this != &o) {
        if (fd >= 0) ::close(fd);
        fd = o.fd;
        o.fd = -1;
        image = std::move(o.image);
    }
    return *this;
}

int open_read(const path& dir, const std::string& name, open_file& out) {
    out = open_file{};
    if (!on_image) return tree::open_read(dir, name, out.fd);
    auto f = std::make_unique<fat::file>();
    if (int e = image::open_read(dir, name, *f)) return e;
    out.image = std::move(f);
    return 0;
}

int read_file(open_file& f, void* buf, std::size_t n, std::size_t& got) {
    got = 0;
    if (f.image) return image::read(*f.image, buf, n, got);
    for (;;) {
        const ssize_t k = ::read(f.fd, buf, n);
        if (k >= 0) {
            got = static_cast<std::size_t>(k);
            return 0;
        }
        if (errno != EINTR) return err::general_failure;
    }
}

int open_write(const path& dir, const std::string& name, bool append, int& fd) {
    fd = -1;
    return on_image ? image::open_write(dir, name) : tree::open_write(dir, name, append, fd);
}

int remove(const path& dir, const std::string& name) {
    return on_image ? image::remove(dir, name) : tree::remove(dir, name);
}

int rename(const path& from_dir, const std::string& from, const path& to_dir,
           const std::string& to) {
    return on_image ? image::rename(from_dir, from, to_dir, to) : tree::rename(from_dir, from, to_dir, to);
}

int get_attr(const path& dir, const std::string& name, std::uint8_t& out) {
    return on_image ? image::get_attr(dir, name, out) : tree::get_attr(dir, name, out);
}

int set_attr(const path& dir, const std::string& name, std::uint8_t value) {
    return on_image ? image::set_attr(dir, name, value) : tree::set_attr(dir, name, value);
}

bool host_cwd_on_drive(path& out) {
    out.clear();
    return !on_image && tree::host_cwd_on_drive(out);
}

}  // namespace pc::drive
