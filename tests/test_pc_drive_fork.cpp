// The thread kit's fork rule: what its owners registered runs around every fork, holds
// in the order registered and let-gos in the reverse, in the parent and in the child,
// which is marked forked before any let-go runs (a let-go may ask).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "pc/drive/threads/fork.h"

using pc::drive::detail::around_forks;
using pc::drive::detail::forked;

namespace {

std::string events;

void hold_a() { events += "hold a;"; }
void hold_b() { events += "hold b;"; }
void let_a() { events += forked() ? "let a in child;" : "let a;"; }
void let_b() { events += forked() ? "let b in child;" : "let b;"; }

}  // namespace

TEST(DriveFork, OwnersHeldInOrderLetGoInReverseTheChildMarkedFirst) {
    around_forks(hold_a, let_a);
    around_forks(hold_b, let_b);
    EXPECT_FALSE(forked());
    int to_parent[2];
    ASSERT_EQ(pipe(to_parent), 0);
    events.clear();
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string seen = events + (forked() ? "forked" : "not forked");
        const bool whole = write(to_parent[1], seen.data(), seen.size()) == static_cast<ssize_t>(seen.size());
        _exit(whole ? 0 : 1);
    }
    close(to_parent[1]);
    std::string child;
    char buf[256];
    for (ssize_t n; (n = read(to_parent[0], buf, sizeof buf)) > 0;) child.append(buf, static_cast<std::size_t>(n));
    close(to_parent[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(child, "hold a;hold b;let b in child;let a in child;forked");
    EXPECT_EQ(events, "hold a;hold b;let b;let a;");
    EXPECT_FALSE(forked());
}
