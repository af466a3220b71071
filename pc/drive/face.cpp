// The drive's face: which drive is mounted, a host tree or an image, and every call of
// calls.inc handed to it, in one place; and the open files both drives hand out.
//
// Invariants: at most one of the two is mounted; a mount lets go of both first. Every
// call that changes the drive first has the host tree drop what it read ahead, so
// nothing listed before a change is handed out after it.
#include <sys/stat.h>
#include <unistd.h>

#include "pc/drive/drive.h"
#include "pc/drive/image.h"
#include "pc/fat/create.h"
#include "pc/drive/tree/tree.h"

namespace pc::drive {

namespace {

bool on_image = false;

enum kind { reads, changes };

void before(kind k) {
    if (k == changes && !on_image) tree::before_change();
}

}  // namespace

void unmount() {
    tree::unmount();
    image::unmount();
    on_image = false;
}

bool mount(const std::string& host_path, std::string& error, int partition) {
    unmount();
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

std::string after_run_note() { return on_image ? image::after_run_note() : tree::unread_report(); }

#define CALL(kind, result, name, params, args)                    \
    result name params {                                          \
        before(kind);                                             \
        return on_image ? image::name args : tree::name args;     \
    }
#include "pc/drive/calls.inc"
#undef CALL

template <class image_file>
drive_file<image_file>::drive_file() = default;
template <class image_file>
drive_file<image_file>::~drive_file() {
    if (fd >= 0) ::close(fd);
}
template <class image_file>
drive_file<image_file>::drive_file(drive_file&& o) noexcept : fd(o.fd), image(std::move(o.image)) {
    o.fd = -1;
}
template <class image_file>
drive_file<image_file>& drive_file<image_file>::operator=(drive_file&& o) noexcept {
    if (this != &o) {
        if (fd >= 0) ::close(fd);
        fd = o.fd;
        o.fd = -1;
        image = std::move(o.image);
    }
    return *this;
}
template struct drive_file<fat::file>;
template struct drive_file<fat::out_file>;

}  // namespace pc::drive
