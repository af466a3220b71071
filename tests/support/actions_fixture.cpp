// Test support for the file actions: fixture trees, hand-made groups, the screen as text.
#include "actions_fixture.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include "pc/drive/drive.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "pc/video/screen.h"
#include "tests/support/drive_fixture.h"

namespace actions_test {

namespace {

void check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("fixture: " + what + ": " + std::strerror(errno));
}

const bool utc = [] {
    setenv("TZ", "UTC", 1);
    tzset();
    return true;
}();

}  // namespace

drive_fixture::drive_fixture() {
    (void)utc;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vardolin-actions-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    check(mkdtemp(buf.data()) != nullptr, "mkdtemp");
    root_ = buf.data();
    std::string error;
    if (!pc::drive::mount(root_, error)) throw std::runtime_error("mount: " + error);
    pc::machine_reset();
    pc::dos::reset();
    vardolin::dos_regs = {};
}

drive_fixture::~drive_fixture() {
    for (const std::string& rel : immutable_) immutable(rel, false);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

void drive_fixture::dir(const std::string& rel) { check(::mkdir(host(rel).c_str(), 0755) == 0, rel); }

void drive_fixture::file(const std::string& rel, const std::string& content) {
    std::ofstream out(host(rel), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    check(static_cast<bool>(out), rel);
}

void drive_fixture::sparse(const std::string& rel, std::uint64_t size) {
    int fd = ::open(host(rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    check(fd >= 0, rel);
    check(::ftruncate(fd, static_cast<off_t>(size)) == 0, rel);
    ::close(fd);
}

void drive_fixture::mtime(const std::string& rel, int y, int mo, int d, int h, int mi, int s) {
    const std::time_t when = ::drive_fixture::utc(y, mo, d, h, mi, s);
    timespec times[2] = {{when, 0}, {when, 0}};
    check(::utimensat(AT_FDCWD, host(rel).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0, rel);
}

void drive_fixture::dosattrib(const std::string& rel, const char* value) {
    check(::setxattr(host(rel).c_str(), "user.DOSATTRIB", value, std::strlen(value), 0) == 0, rel);
}

void drive_fixture::read_only(const std::string& rel) {
    struct stat st;
    check(::stat(host(rel).c_str(), &st) == 0, rel);
    check(::chmod(host(rel).c_str(), st.st_mode & 07555) == 0, rel);
}

bool drive_fixture::immutable(const std::string& rel, bool on) {
    int fd = ::open(host(rel).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    if (ok && on) immutable_.push_back(rel);
    return ok;
}

bool drive_fixture::exists(const std::string& rel) const {
    struct stat st;
    return ::lstat(host(rel).c_str(), &st) == 0;
}

std::string drive_fixture::content(const std::string& rel) const {
    std::ifstream in(host(rel), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

unsigned drive_fixture::mode(const std::string& rel) const {
    struct stat st;
    if (::stat(host(rel).c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

std::string drive_fixture::dosattrib_of(const std::string& rel) const {
    char buf[64];
    ssize_t n = ::getxattr(host(rel).c_str(), "user.DOSATTRIB", buf, sizeof buf);
    if (n < 0) return {};
    std::string v(buf, static_cast<std::size_t>(n));
    if (!v.empty() && v.back() == '\0') v.pop_back();
    return v;
}

vardolin::dup_group* drive_fixture::group(const char* name,
                                          std::initializer_list<const char*> dirs) {
    auto& mem = storage_.emplace_back(sizeof(vardolin::dup_group) + dirs.size() * sizeof(char*), 0);
    auto* g = reinterpret_cast<vardolin::dup_group*>(mem.data());
    std::strncpy(g->name, name, sizeof g->name - 1);
    g->count = static_cast<std::int16_t>(dirs.size());
    int k = 0;
    for (const char* d : dirs) {
        auto& path = storage_.emplace_back(vardolin::path_size, 0);
        std::strncpy(path.data(), d, vardolin::path_size - 1);
        g->dirs[k++] = path.data();
    }
    return g;
}

void drive_fixture::link(std::initializer_list<vardolin::dup_group*> groups) {
    vardolin::dup_group* prev = nullptr;
    for (vardolin::dup_group* g : groups) {
        g->prev = prev;
        g->next = nullptr;
        if (prev) prev->next = g;
        prev = g;
    }
}

std::string row_from(int r, int col) {
    std::string s;
    for (int c = col; c < pc::video::cols; ++c) s += static_cast<char>(pc::video::at(r, c).ch);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string row(int r) { return row_from(r, 0); }
int cursor_row() { return pc::video::cursor_row(); }
int cursor_col() { return pc::video::cursor_col(); }

void open_browser(vardolin::browser& b, vardolin::dup_group* first, std::int16_t r) {
    b = vardolin::browser{};
    b.first_group = first;
    b.anchor = first;
    vardolin::show_header();
    vardolin::redraw(b);
    b.cur_row = r;
    vardolin::command_line(b);
}

int next_handle(drive_fixture&, const std::string& dos_path) {
    int h = vardolin::xopen(dos_path.c_str(), "r");
    if (h) vardolin::xclose(h);
    return h;
}

}  // namespace actions_test
