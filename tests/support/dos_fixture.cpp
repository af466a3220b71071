// Test support for the DOS services: fixture trees, INT 21h wrappers, open descriptors.
#include "tests/support/dos_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "pc/dos/dos.h"
#include "pc/drive/drive.h"
#include "pc/machine.h"

namespace dos_test {

namespace {

int restore_perms(const char* p, const struct stat* st, int type, struct FTW*) {
    if (type == FTW_D || type == FTW_DNR) ::chmod(p, 0700);
    else if (type == FTW_F && !S_ISLNK(st->st_mode)) ::chmod(p, 0600);
    return 0;
}
int remove_entry(const char* p, const struct stat*, int, struct FTW*) {
    ::remove(p);
    return 0;
}

void check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("fixture: " + what);
}

}  // namespace

dos_tree::dos_tree() {
    char tmpl[] = "/tmp/dos-test-XXXXXX";
    check(::mkdtemp(tmpl) != nullptr, "mkdtemp");
    root_ = tmpl;
    std::string error;
    check(pc::drive::mount(root_, error), "mount: " + error);
    pc::machine_reset();
    check(pc::dos::set_start_dir("\\", error), "start dir: " + error);
    pc::dos::reset();
}

dos_tree::~dos_tree() {
    ::chmod(root_.c_str(), 0700);
    ::nftw(root_.c_str(), restore_perms, 16, FTW_PHYS);
    ::nftw(root_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void dos_tree::dir(const std::string& rel) const {
    std::string p = root_;
    std::stringstream ss(rel);
    std::string part;
    while (std::getline(ss, part, '/')) {
        if (part.empty()) continue;
        p += "/" + part;
        ::mkdir(p.c_str(), 0755);
    }
}

void dos_tree::file(const std::string& rel, const std::string& content) const {
    const auto slash = rel.rfind('/');
    if (slash != std::string::npos) dir(rel.substr(0, slash));
    std::ofstream out(host(rel), std::ios::binary | std::ios::trunc);
    check(static_cast<bool>(out), "create " + rel);
    out << content;
}

void dos_tree::mode(const std::string& rel, unsigned perms) const {
    check(::chmod(host(rel).c_str(), perms) == 0, "chmod " + rel);
}

void dos_tree::mtime(const std::string& rel, long seconds) const {
    struct timeval tv[2] = {{seconds, 0}, {seconds, 0}};
    check(::utimes(host(rel).c_str(), tv) == 0, "utimes " + rel);
}

bool dos_tree::exists(const std::string& rel) const {
    struct stat st;
    return ::lstat(host(rel).c_str(), &st) == 0;
}

std::string dos_tree::content(const std::string& rel) const {
    std::ifstream in(host(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

namespace {
int call(pc::regs& r) {
    pc::int21(r);
    return carry(r) ? r.ax : 0;
}
pc::regs with(std::uint8_t ah, std::uint8_t al = 0) {
    pc::regs r;
    r.ax = pc::word(ah, al);
    return r;
}
}  // namespace

int dos_chdir(const std::string& path) {
    auto r = with(0x3B);
    r.dx = addr(path.c_str());
    return call(r);
}

int dos_open(const std::string& path, std::uint8_t mode, std::uint16_t& handle) {
    auto r = with(0x3D, mode);
    r.dx = addr(path.c_str());
    const int e = call(r);
    if (!e) handle = r.ax;
    return e;
}

int dos_close(std::uint16_t handle) {
    auto r = with(0x3E);
    r.bx = handle;
    return call(r);
}

int dos_read(std::uint16_t handle, void* buf, std::uint16_t count, std::uint16_t& got) {
    auto r = with(0x3F);
    r.bx = handle;
    r.cx = count;
    r.dx = addr(buf);
    const int e = call(r);
    if (!e) got = r.ax;
    return e;
}

int dos_delete(const std::string& path) {
    auto r = with(0x41);
    r.dx = addr(path.c_str());
    return call(r);
}

int dos_get_attr(const std::string& path, std::uint16_t& attr) {
    auto r = with(0x43, 0);
    r.dx = addr(path.c_str());
    const int e = call(r);
    if (!e) attr = r.cx;
    return e;
}

int dos_set_attr(const std::string& path, std::uint16_t attr) {
    auto r = with(0x43, 1);
    r.cx = attr;
    r.dx = addr(path.c_str());
    return call(r);
}

int dos_rename(const std::string& from, const std::string& to) {
    auto r = with(0x56);
    r.dx = addr(from.c_str());
    r.di = addr(to.c_str());
    return call(r);
}

void dos_set_dta(void* block) {
    auto r = with(0x1A);
    r.dx = addr(block);
    call(r);
}

int dos_find_first(const std::string& spec, std::uint16_t mask) {
    auto r = with(0x4E);
    r.cx = mask;
    r.dx = addr(spec.c_str());
    return call(r);
}

int dos_find_next() {
    auto r = with(0x4F);
    return call(r);
}

std::string dos_getcwd() {
    char buf[64] = {};
    auto r = with(0x47);
    r.si = addr(buf);
    if (call(r)) return "<error>";
    return buf;
}

int open_fds() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++n;
        ::closedir(d);
    }
    return n;
}

std::string found_name(const std::uint8_t* block) {
    return std::string(reinterpret_cast<const char*>(block + 0x1E));
}

}  // namespace dos_test
