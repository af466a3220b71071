// The drive's news of the host, asked at every call: a change made just before a call
// (by this thread, another thread, another process) and a mount made or undone just
// before it are in that call's answer, whether the news come from the kernel's ring
// (read from memory) or, where the ring is refused, from asking the kernel each time.
//
// Each case keeps A\B\C resolved and watched (looked at twice) before it changes the
// host, so that only the news can tell the drive that its kept directories moved.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "pc/drive/drive.h"
#include "pc/drive/tree/test_seams.h"
#include "tests/support/drive_fixture.h"

using namespace pc::drive;
using pc::drive::detail::news_by_ring;
using pc::drive::detail::refuse_news_ring;
using support::temp_tree;
using drive_fixture::names;
using drive_fixture::names_t;
using drive_fixture::settle;

namespace {

// The ring refused (or not) for the drives mounted while this lives.
struct ring_choice {
    ring_choice(bool refuse) { refuse_news_ring = refuse; }
    ~ring_choice() { refuse_news_ring = false; }
};

// Whether the kernel offers the ring here at all.
bool ring_offered() {
    temp_tree t;
    drive_fixture::mount_tree(t);
    const bool offered = news_by_ring();
    unmount();
    return offered;
}

// Who makes a change: its answer is whether the change was made, and it has ended
// before the caller goes on.
struct changer {
    const char* who;
    std::function<bool(const std::function<bool()>&)> run;
};
const changer changers[] = {
    {"this thread", [](const std::function<bool()>& change) { return change(); }},
    {"another thread",
     [](const std::function<bool()>& change) {
         bool made = false;
         std::thread([&] { made = change(); }).join();
         return made;
     }},
    {"another process",
     [](const std::function<bool()>& change) {
         std::fflush(nullptr);
         const pid_t pid = ::fork();
         if (pid < 0) return false;
         if (pid == 0) std::_Exit(change() ? 0 : 1);
         int status = 0;
         return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
     }},
};

// Keeps A\B\C resolved, each level watched.
void keep_abc() {
    for (int k = 0; k < 2; ++k) {
        (void)is_dir({"A", "B", "C"});
        (void)is_dir({"A", "B"});
    }
}

bool move(const temp_tree& t, const char* from, const char* to) {
    return std::rename(t.at(from).c_str(), t.at(to).c_str()) == 0;
}

// The name of this test, for running it again alone (below).
std::string this_test() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// Runs this test again, alone in a fresh process (no thread of the drive yet, never
// forked from one that used it) with `role` in its environment: its exit status, 99
// when it crashed.
constexpr const char* role_var = "VARDOLIN_NEWS_ROLE";
int run_alone(const std::string& role) {
    const std::string filter = "--gtest_filter=" + this_test();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return 99;
    if (pid == 0) {
        ::setenv(role_var, role.c_str(), 1);
        const char* argv[] = {"/proc/self/exe", filter.c_str(), "--gtest_brief=1", nullptr};
        ::execv(argv[0], const_cast<char* const*>(argv));
        std::_Exit(98);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return 99;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

}  // namespace

// Each change in turn, each just before the call that must see it: the directories the
// drive keeps moved away and back, a file added, one renamed. Made by each kind of
// changer, with the ring and without it.
TEST(DriveNews, AChangeJustBeforeACallIsSeenByThatCall) {
    const bool offered = ring_offered();
    for (bool refuse : {false, true}) {
        if (!refuse && !offered) continue;
        ring_choice choice(refuse);
        for (const changer& c : changers) {
            SCOPED_TRACE(std::string(c.who) + (refuse ? ", ring refused" : ", by the ring"));
            temp_tree t;
            t.file("A/B/C/one.txt");
            drive_fixture::mount_tree(t);
            settle();
            keep_abc();
            ASSERT_EQ(news_by_ring(), !refuse);
            ASSERT_TRUE(c.run([&] { return move(t, "A/B", "A/E"); }));
            EXPECT_FALSE(is_dir({"A", "B", "C"}));
            EXPECT_TRUE(is_dir({"A", "E", "C"}));
            keep_abc();
            ASSERT_TRUE(c.run([&] { return move(t, "A/E", "A/B"); }));
            EXPECT_TRUE(is_dir({"A", "B", "C"}));
            EXPECT_FALSE(is_dir({"A", "E"}));
            keep_abc();
            ASSERT_TRUE(c.run([&] {
                t.file("A/B/C/two.txt");
                return true;
            }));
            EXPECT_EQ(names({"A", "B", "C"}), (names_t{".", "..", "ONE.TXT", "TWO.TXT"}));
            keep_abc();
            ASSERT_TRUE(c.run([&] { return move(t, "A/B/C", "A/B/D"); }));
            EXPECT_FALSE(is_dir({"A", "B", "C"}));
            EXPECT_EQ(names({"A", "B", "D"}), (names_t{".", "..", "ONE.TXT", "TWO.TXT"}));
            EXPECT_EQ(news_by_ring(), !refuse);  // the ring was asked throughout
            unmount();
        }
    }
    if (!offered) GTEST_SKIP() << "the kernel offers no ring here: only the calls without it were tried";
}

// A mount made over a directory kept, or undone, just before a call. Mounts need a
// mount namespace of our own, and the ring a process that was never forked from one
// that used the drive: so each case runs this test again, alone, in a namespace of its
// own (root only; skipped elsewhere).
TEST(DriveNews, AMountJustBeforeACallIsSeenByThatCall) {
    if (const char* role = std::getenv(role_var)) {
        // The run alone: "<refuse 0|1> <changer> <root>".
        int refuse = 0, who = 0;
        char root[4096];
        if (std::sscanf(role, "%d %d %4095s", &refuse, &who, root) != 3) std::_Exit(90);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            std::_Exit(77);
        refuse_news_ring = refuse != 0;
        std::string error;
        if (!pc::drive::mount(root, error)) std::_Exit(1);
        settle();
        if (news_by_ring() == (refuse != 0)) std::_Exit(2);
        const std::string b = std::string(root) + "/A/B";
        const changer& c = changers[who];
        for (int round = 0; round < 2; ++round) {
            keep_abc();
            if (!is_dir({"A", "B", "C"})) std::_Exit(10 + round);
            if (!c.run([&] { return ::mount("none", b.c_str(), "tmpfs", 0, nullptr) == 0; })) std::_Exit(77);
            if (is_dir({"A", "B", "C"}) || is_dir({"A", "B"})) std::_Exit(20 + round);
            keep_abc();
            if (!c.run([&] { return ::umount(b.c_str()) == 0; })) std::_Exit(30 + round);
            if (!is_dir({"A", "B", "C"})) std::_Exit(40 + round);
        }
        if (news_by_ring() == (refuse != 0)) std::_Exit(3);
        std::_Exit(0);
    }
    const bool offered = ring_offered();
    temp_tree t;
    t.file("A/B/C/one.txt");
    for (int refuse : {0, 1}) {
        if (!refuse && !offered) continue;
        for (int who = 0; who < static_cast<int>(std::size(changers)); ++who) {
            SCOPED_TRACE(std::string(changers[who].who) + (refuse ? ", ring refused" : ", by the ring"));
            const int r = run_alone(std::to_string(refuse) + " " + std::to_string(who) + " " + t.root());
            if (r == 77) GTEST_SKIP() << "no mount namespace or mounts here";
            EXPECT_EQ(r, 0) << "failed step " << r;
        }
    }
    if (!offered) GTEST_SKIP() << "the kernel offers no ring here: only the calls without it were tried";
}

// The ring answers only the thread that mounted the drive; calls made on another
// thread give it up for the poll of old, and see every change all the same, there and
// back on the first thread.
TEST(DriveNews, CallsOnAnotherThreadThanTheMountsSeeEveryChange) {
    if (!ring_offered()) GTEST_SKIP() << "the kernel offers no ring here";
    temp_tree t;
    t.file("A/B/C/one.txt");
    drive_fixture::mount_tree(t);
    settle();
    keep_abc();
    ASSERT_TRUE(news_by_ring());
    std::thread([&] {
        EXPECT_FALSE(news_by_ring());
        keep_abc();
        ASSERT_TRUE(move(t, "A/B", "A/E"));
        EXPECT_FALSE(is_dir({"A", "B", "C"}));
        EXPECT_TRUE(is_dir({"A", "E", "C"}));
        keep_abc();
    }).join();
    EXPECT_FALSE(news_by_ring());
    ASSERT_TRUE(move(t, "A/E", "A/B"));
    EXPECT_TRUE(is_dir({"A", "B", "C"}));
    EXPECT_FALSE(is_dir({"A", "E"}));
    unmount();
}
