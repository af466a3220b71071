// Temporary host trees, the drive mounted on them, and mount namespaces for drive tests.
#include "tests/support/drive_fixture.h"

#include <fcntl.h>
#include <ftw.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace drive_fixture {
namespace {

std::string make_temp(const std::string& parent) {
    std::string tmpl = parent + "/drive-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        ADD_FAILURE() << "mkdtemp in " << parent << ": " << std::strerror(errno);
        return {};
    }
    return buf.data();
}

int remove_one(const char* p, const struct stat*, int, FTW*) {
    ::chmod(p, 0700);  // so that a read-only folder's contents can go too
    ::remove(p);
    return 0;
}

#define HOST_OK(call, what) \
    do { if ((call) != 0) ADD_FAILURE() << what << " " << rel << ": " << std::strerror(errno); } while (0)

}  // namespace

temp_tree::temp_tree() {
    const char* t = std::getenv("TMPDIR");
    root_ = make_temp(t && *t ? t : "/tmp");
}

temp_tree::temp_tree(const std::string& parent) : root_(make_temp(parent)) {}

temp_tree::~temp_tree() {
    if (!root_.empty()) nftw(root_.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

void temp_tree::file(const std::string& rel, const std::string& content, mode_t mode) const {
    int fd = ::open(at(rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        ADD_FAILURE() << "create " << rel << ": " << std::strerror(errno);
        return;
    }
    if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
        ADD_FAILURE() << "write " << rel;
    ::fchmod(fd, mode);
    ::close(fd);
}

void temp_tree::dir(const std::string& rel, mode_t mode) const {
    HOST_OK(::mkdir(at(rel).c_str(), 0700), "mkdir");
    HOST_OK(::chmod(at(rel).c_str(), mode), "chmod");
}

void temp_tree::symlink(const std::string& target, const std::string& rel) const {
    HOST_OK(::symlink(target.c_str(), at(rel).c_str()), "symlink");
}

void temp_tree::fifo(const std::string& rel) const { HOST_OK(::mkfifo(at(rel).c_str(), 0644), "mkfifo"); }

void temp_tree::sparse(const std::string& rel, std::uint64_t size) const {
    file(rel);
    HOST_OK(::truncate(at(rel).c_str(), static_cast<off_t>(size)), "truncate");
}

void temp_tree::mtime(const std::string& rel, std::time_t when) const {
    timespec ts[2] = {{when, 0}, {when, 0}};
    HOST_OK(::utimensat(AT_FDCWD, at(rel).c_str(), ts, AT_SYMLINK_NOFOLLOW), "utimensat");
}

void temp_tree::chmod(const std::string& rel, mode_t mode) const {
    HOST_OK(::chmod(at(rel).c_str(), mode), "chmod");
}

bool temp_tree::dosattrib(const std::string& rel, const std::string& bytes) const {
    return ::lsetxattr(at(rel).c_str(), "user.DOSATTRIB", bytes.data(), bytes.size(), 0) == 0;
}

std::string temp_tree::dosattrib_of(const std::string& rel) const {
    char buf[256];
    ssize_t n = ::lgetxattr(at(rel).c_str(), "user.DOSATTRIB", buf, sizeof buf);
    return n < 0 ? "<none>" : std::string(buf, static_cast<std::size_t>(n));
}

bool temp_tree::exists(const std::string& rel) const {
    struct stat st;
    return ::lstat(at(rel).c_str(), &st) == 0;
}

std::string temp_tree::content(const std::string& rel) const {
    std::string out;
    int fd = ::open(at(rel).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "<missing>";
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

mode_t temp_tree::mode(const std::string& rel) const {
    struct stat st;
    return ::lstat(at(rel).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void mount_tree(const temp_tree& t) {
    std::string error;
    ASSERT_TRUE(pc::drive::mount(t.root(), error)) << error;
}

names_t names(const pc::drive::path& dir) {
    std::vector<pc::drive::entry> v;
    EXPECT_EQ(pc::drive::list(dir, v), 0);
    names_t out;
    for (auto& e : v) out.push_back(e.name);
    return out;
}

bool user_xattrs(const std::string& dir) {
    std::string probe = dir + "/.xattr-probe";
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::fsetxattr(fd, "user.probe", "1", 1, 0) == 0;
    ::close(fd);
    ::unlink(probe.c_str());
    return ok;
}

std::time_t utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return timegm(&tm);
}

void use_tz(const char* tz) {
    ::setenv("TZ", tz, 1);
    ::tzset();
}

int in_mount_namespace(const std::function<int()>& body, int timeout_s) {
    pid_t pid = ::fork();
    if (pid < 0) return 77;
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0) ::_exit(77);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
        int r = body();
        ::_exit(r);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    int status = 0;
    for (;;) {
        pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (w < 0 || std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return 99;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

}  // namespace drive_fixture
