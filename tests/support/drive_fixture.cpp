// The drive mounted on a test tree, its listings, and mount namespaces for drive tests.
#include "tests/support/drive_fixture.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace drive_fixture {

// Mounts a test tree as the drive, reads back its DOS names, and gives tests a clock wait, an
// xattr probe and a child process with mounts of its own. The mounted drive is shared state: names
// takes no handle to it, so mount_tree has to come first. ASSERT_TRUE leaves only mount_tree, so a
// caller runs on after a refusal unless it checks for the failure.
void mount_tree(const support::temp_tree& t) {
    std::string error;
    ASSERT_TRUE(pc::drive::mount(t.root(), error)) << error;
}

void settle() {
    timespec fine, coarse;
    clock_gettime(CLOCK_REALTIME, &fine);
    for (;;) {
        clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
        // The coarse clock moves only at ticks and lags the fine one, so it must be strictly later
        // than the fine reading taken once at the start.
        if (coarse.tv_sec > fine.tv_sec || (coarse.tv_sec == fine.tv_sec && coarse.tv_nsec > fine.tv_nsec))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

names_t names(const pc::drive::path& dir) {
    std::vector<pc::drive::entry> v;
    EXPECT_EQ(pc::drive::list(dir, v), 0);
    names_t out;
    for (auto& e : v) out.emplace_back(e.name);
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

int in_mount_namespace(const std::function<int()>& body, int timeout_s) {
    pid_t pid = ::fork();
    if (pid < 0) return 77;
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0) ::_exit(77);
        // Where / is a shared mount, body's mounts would spread back to the host's namespace, so
        // the whole tree is made private first.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
        // Only the exit status crosses back: gtest failures recorded in the child stay there, so
        // body must return its verdict.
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
