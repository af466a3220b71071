// The headless run: file descriptor 1 points at a memory file while pc::run writes its
// dump, and back at the real standard output afterwards.
#include "fuzz/headless.h"

#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fuzz/scratch.h"
#include "main/main.h"
#include "pc/drive/drive.h"
#include "pc/machine.h"

namespace fuzz {
namespace {

int capture_fd() {
    static int fd = -1;
    if (fd < 0) {
        fd = ::memfd_create("vardolin-fuzz-stdout", MFD_CLOEXEC);
        if (fd < 0) fail(std::string("memfd_create: ") + std::strerror(errno));
    }
    return fd;
}

std::string read_all(int fd) {
    std::string out;
    char buf[4096];
    if (::lseek(fd, 0, SEEK_SET) < 0) fail(std::string("lseek: ") + std::strerror(errno));
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(std::string("read: ") + std::strerror(errno));
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// Descriptors of this process that lead into the private folder: what the machine
// holds of the scratch trees. Others (the fuzzer's own, a symbolizer's pipes) may come
// and go as they like.
int scratch_descriptors() {
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) fail(std::string("opendir /proc/self/fd: ") + std::strerror(errno));
    const std::string prefix = private_dir() + "/";
    int n = 0;
    char target[4096];
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::string link = std::string("/proc/self/fd/") + e->d_name;
        ssize_t len = ::readlink(link.c_str(), target, sizeof target);
        if (len > 0 && std::string(target, static_cast<std::size_t>(len)).rfind(prefix, 0) == 0) ++n;
    }
    ::closedir(d);
    return n;
}

// Between runs, the drive unmounted, the machine keeps no descriptor of the drive;
// whatever the run did, none may stay open.
void check_descriptors() {
    int n = scratch_descriptors();
    if (n > 0) fail("the run left " + std::to_string(n) + " descriptors of the drive open");
}

}  // namespace

headless_result run_machine(const std::vector<std::string>& words) {
    std::vector<std::string> argv_words{"vardolin"};
    argv_words.insert(argv_words.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& w : argv_words) argv.push_back(w.data());
    argv.push_back(nullptr);

    int cap = capture_fd();
    if (::ftruncate(cap, 0) != 0) fail(std::string("ftruncate: ") + std::strerror(errno));
    std::fflush(stdout);
    int saved = ::dup(STDOUT_FILENO);
    if (saved < 0 || ::dup2(cap, STDOUT_FILENO) < 0)
        fail(std::string("dup: ") + std::strerror(errno));

    headless_result r;
    r.status = pc::run(static_cast<int>(argv_words.size()), argv.data(), vardolin::main);
    // Power-on again at once: the heap gives back what the run took, so a run frees
    // all it allocated and the fuzzer's leak check sees only real leaks.
    pc::machine_reset();
    pc::drive::unmount();
    check_descriptors();

    std::fflush(stdout);
    if (::dup2(saved, STDOUT_FILENO) < 0) fail(std::string("dup2: ") + std::strerror(errno));
    ::close(saved);
    r.dump = read_all(cap);
    std::size_t end = r.dump.size();
    if (end > 0 && r.dump[end - 1] == '\n') --end;
    std::size_t start = r.dump.rfind('\n', end == 0 ? 0 : end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    if (start < end && r.dump[start] == '=') r.last_line = r.dump.substr(start, end - start);
    return r;
}

}  // namespace fuzz
