// One medium, one lock: a loop device and the file behind it are one disk under two
// names, and every name a run can reach is held for as long as the volume is open.
//
// A run on a loop device also locks the file behind it (flock and an OFD lock, as the
// image's own lock), found in sysfs and taken only when its device and inode are the
// ones the loop driver reports. A run on a file (or a device) opens exclusively every
// loop device backed by it, as a mount would: one another program holds so is refused,
// and while the run holds it no other program can take it exclusively. Each refusal
// is the image's own: "is in use by another program".
#include <dirent.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "pc/fat/internal.h"

namespace pc::fat::detail {

namespace {

const char* const in_use = "is in use by another program";

// The first line of a sysfs file, without its newline; "" when there is none.
std::string first_line(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Whether the loop device open as fd is backed by the file whose device and inode are
// given. The driver keeps the numbers in the kernel's own encoding of a device.
bool backed_by(int fd, dev_t dev, ino_t ino) {
    loop_info64 info {};
    if (::ioctl(fd, LOOP_GET_STATUS64, &info) != 0) return false;
    const std::uint64_t d = info.lo_device;
    const auto maj = static_cast<unsigned>((d & 0xFFF00) >> 8);
    const auto min = static_cast<unsigned>((d & 0xFF) | ((d >> 12) & 0xFFF00));
    return maj == major(dev) && min == minor(dev) && info.lo_inode == ino;
}

// The sysfs folder of a block device, the whole disk's for a partition.
std::string sysfs_disk(dev_t rdev) {
    const std::string at = "/sys/dev/block/" + std::to_string(major(rdev)) + ":" + std::to_string(minor(rdev));
    struct stat st {};
    return ::stat((at + "/partition").c_str(), &st) == 0 ? at + "/.." : at;
}

// A run on a loop device: the file behind it locked too.
bool lock_backing(volume& v, const struct stat& self, std::string& why) {
    const std::string backing = first_line(sysfs_disk(self.st_rdev) + "/loop/backing_file");
    if (backing.empty()) return true;  // no loop device
    const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    int fd = ::open(backing.c_str(), O_RDWR | flags);
    const bool rw = fd >= 0;
    if (fd < 0) fd = ::open(backing.c_str(), O_RDONLY | flags);
    if (fd < 0) return true;  // gone, or out of reach: no other run can open it by that path either
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !backed_by(v.fd, st.st_dev, st.st_ino)) {
        ::close(fd);
        return true;
    }
    v.held.push_back(fd);
    if (!lock_file(fd, v.writable, rw)) {
        why = in_use;
        return false;
    }
    return true;
}

// Every loop device backed by the image, held exclusively.
bool hold_loops(volume& v, const struct stat& self, std::string& why) {
    DIR* dir = ::opendir("/sys/block");
    if (!dir) return true;
    bool ok = true;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.rfind("loop", 0) != 0) continue;
        const std::string backing = first_line("/sys/block/" + name + "/loop/backing_file");
        struct stat st {};
        if (backing.empty() || ::stat(backing.c_str(), &st) != 0 || st.st_dev != self.st_dev ||
            st.st_ino != self.st_ino)
            continue;
        const int fd = ::open(("/dev/" + name).c_str(), O_RDONLY | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            if (errno == EBUSY) {
                why = in_use;
                ok = false;
                break;
            }
            continue;  // not there under /dev, or not ours to open
        }
        struct stat node {};
        if (::fstat(fd, &node) == 0 && S_ISBLK(node.st_mode) && backed_by(fd, self.st_dev, self.st_ino))
            v.held.push_back(fd);
        else
            ::close(fd);
    }
    ::closedir(dir);
    return ok;
}

}  // namespace

bool lock_file(int fd, bool exclusive, bool writable_fd) {
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) return false;
    struct flock l {};
    l.l_type = exclusive && writable_fd ? F_WRLCK : F_RDLCK;
    l.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

bool hold_medium(volume& v, std::string& why) {
    struct stat self {};
    if (::fstat(v.fd, &self) != 0) return true;
    if (v.device && !lock_backing(v, self, why)) return false;
    return hold_loops(v, self, why);
}

void let_medium_go(volume& v) {
    for (int fd : v.held) ::close(fd);
    v.held.clear();
}

}  // namespace pc::fat::detail
