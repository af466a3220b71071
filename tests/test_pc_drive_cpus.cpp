// The CPUs the drive sizes its threads from: the process's affinity under its cgroup's
// quota.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pc/drive/threads/cpus.h"

using pc::drive::detail::under_quota;
using pc::drive::detail::usable_cpus;

TEST(DriveCpus, AQuotaLimitsToTheNearestWholeCpuAndNoneLimitsNothing) {
    struct { unsigned cpus; const char* text; unsigned want; } cases[] = {
        {8, "max 100000\n", 8},          // v2, no quota
        {8, "200000 100000\n", 2},       // v2, two CPUs' worth
        {8, "150000 100000", 2},         // a CPU and a half: rounds to two
        {8, "140000 100000", 1},
        {8, "20000 100000", 1},          // a fifth of one: still one
        {2, "800000 100000", 2},         // more quota than CPUs: the CPUs
        {8, "-1 100000", 8},             // v1, no quota
        {8, "50000 50000", 1},           // v1 pair
        {8, "", 8}, {8, "junk", 8}, {8, "100000", 8}, {8, "0 100000", 8}, {8, "100000 0", 8},
    };
    for (const auto& c : cases) EXPECT_EQ(under_quota(c.cpus, c.text), c.want) << '"' << c.text << '"';
}

// A process pinned to one CPU sizes for one, whatever the machine has. (The count is
// asked once a run: the child asks before its parent does.)
TEST(DriveCpus, FollowTheAffinity) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(2);
        _exit(usable_cpus() == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_LE(usable_cpus(), static_cast<unsigned>(CPU_COUNT(&all)));
    EXPECT_GE(usable_cpus(), 1u);
}
