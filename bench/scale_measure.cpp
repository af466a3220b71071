// scale_measure CAP OUT -- COMMAND [ARG]...: runs COMMAND with its standard output
// going to the file OUT and prints one line: the wall seconds from just before the fork
// to the reaping, the peak resident size of the command in KiB (ru_maxrss from wait4,
// which covers the children it reaped, so a shell's pipeline counts as its largest
// member), the CPU seconds it used, user and system (also its reaped children's), and
// how it ended: its exit status, "signal N", or "cap" when it ran past CAP
// seconds (0: no cap) and was killed with its whole process group.
//
// Exits 0 whenever the line was printed, 2 on a usage or set-up error.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Waits for pid until deadline (0: none); false when the deadline came first.
bool wait_until(pid_t pid, double deadline, int& status, rusage& use) {
    if (deadline > 0) {
        int pfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        for (;;) {
            pid_t got = wait4(pid, &status, WNOHANG, &use);
            if (got == pid) {
                if (pfd >= 0) ::close(pfd);
                return true;
            }
            double left = deadline - now();
            if (left <= 0) {
                if (pfd >= 0) ::close(pfd);
                return false;
            }
            if (pfd >= 0) {
                pollfd p{pfd, POLLIN, 0};
                poll(&p, 1, static_cast<int>(left * 1000) + 1);
            } else {
                // No pidfd on this kernel: a coarse sleep only delays the reaping of a
                // run that is about to be thrown away or is a minute long anyway.
                timespec nap{0, 20 * 1000 * 1000};
                nanosleep(&nap, nullptr);
            }
        }
    }
    while (wait4(pid, &status, 0, &use) < 0)
        if (errno != EINTR) return true;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
        std::fprintf(stderr, "usage: scale_measure CAP OUT -- COMMAND [ARG]...\n");
        return 2;
    }
    const double cap = std::atof(argv[1]);
    int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        std::fprintf(stderr, "scale_measure: %s: %s\n", argv[2], std::strerror(errno));
        return 2;
    }
    const double t0 = now();
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("scale_measure: fork");
        return 2;
    }
    if (pid == 0) {
        setpgid(0, 0);
        dup2(out, STDOUT_FILENO);
        execvp(argv[4], argv + 4);
        std::fprintf(stderr, "scale_measure: %s: %s\n", argv[4], std::strerror(errno));
        _exit(127);
    }
    setpgid(pid, pid);  // also here, so the kill below cannot miss a child not yet set
    ::close(out);
    int status = 0;
    rusage use{};
    bool in_time = wait_until(pid, cap > 0 ? t0 + cap : 0, status, use);
    if (!in_time) {
        kill(-pid, SIGKILL);
        while (wait4(pid, &status, 0, &use) < 0 && errno == EINTR) {
        }
    }
    const double seconds = now() - t0;
    auto secs = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    const double cpu = secs(use.ru_utime) + secs(use.ru_stime);
    if (!in_time)
        std::printf("%.6f %ld %.6f cap\n", seconds, use.ru_maxrss, cpu);
    else if (WIFSIGNALED(status))
        std::printf("%.6f %ld %.6f signal %d\n", seconds, use.ru_maxrss, cpu, WTERMSIG(status));
    else
        std::printf("%.6f %ld %.6f %d\n", seconds, use.ru_maxrss, cpu, WEXITSTATUS(status));
    return 0;
}
