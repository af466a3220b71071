// Test support for the DOS services: INT 21h wrappers, open descriptors.
#include "tests/support/dos_fixture.h"

#include <dirent.h>

#include "pc/dos/dos.h"

namespace dos_test {

namespace {
// Carry decides the result: when it is set, AX holds the DOS error code and is returned, otherwise
// the answer is 0. The registers are taken by reference, so a wrapper can read its results from
// them afterwards.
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
    // AX is the handle only when carry is clear. After a refusal it holds the error code, so the
    // caller's handle keeps its old value.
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

// DOS keeps this address, and the find calls write their results there, so block must outlive the
// searches that follow.
void dos_set_dta(void* block) {
    auto r = with(0x1A);
    r.dx = addr(block);
    call(r);
}

int dos_find_first(const std::string& pattern, std::uint16_t mask) {
    auto r = with(0x4E);
    r.cx = mask;
    r.dx = addr(pattern.c_str());
    return call(r);
}

// Takes no pattern, because the search goes on from the state find first left in the transfer
// area.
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
    // The count includes "." and ".." and the descriptor opendir itself holds, so only the
    // difference between two calls means anything. It is 0 when the folder cannot be opened.
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++n;
        ::closedir(d);
    }
    return n;
}

std::string found_name(const std::uint8_t* block) {
    // Copies up to the first zero byte, so the block must hold a terminated name.
    return std::string(reinterpret_cast<const char*>(block + 0x1E));
}

}  // namespace dos_test
