// What the drive keeps from one call to the next: the directories of the last path it
// resolved, and the listings its threads read ahead of a walk. Whatever the host does
// in between, a call answers as a fresh drive would: a directory changed, replaced,
// moved out or covered by a mount is seen as it stands, and nothing outside is read.
//
// The drive trusts a change time only once the clock has moved past it, so each case
// first lets the clock pass its tree's making (settle) and then primes what is kept.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <thread>

#include "pc/drive/tree/test_seams.h"
#include "pc/drive/drive.h"
#include "tests/support/drive_fixture.h"

using namespace pc::drive;
using pc::drive::detail::ahead_handed;
using pc::drive::detail::ahead_max_age;
using pc::drive::detail::wait_ahead;
using pc::drive::detail::while_reading_ahead;
using support::temp_tree;
using drive_fixture::mount_tree;
using drive_fixture::names;
using drive_fixture::names_t;
using drive_fixture::settle;

namespace {

void move(const temp_tree& from, const std::string& a, const temp_tree& to, const std::string& b) {
    ASSERT_EQ(std::rename(from.at(a).c_str(), to.at(b).c_str()), 0) << a << " -> " << b;
}

std::string describe(const std::vector<entry>& v) {
    std::string s;
    for (const entry& e : v) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s %02x %04x %04x %u\n", e.name.c_str(), e.attr, e.time, e.date, e.size);
        s += buf;
    }
    return s;
}

// The listing of dir, or "error N".
std::string listing(const path& dir) {
    std::vector<entry> v;
    const int e = list(dir, v);
    return e ? "error " + std::to_string(e) : describe(v);
}

// The listing a drive mounted afresh on t gives; t is mounted afresh.
std::string fresh_listing(const temp_tree& t, const path& dir) {
    mount_tree(t);
    return listing(dir);
}

// Listings read ahead are kept far longer than a test could take between two calls.
struct patient_reading {
    std::chrono::milliseconds saved = ahead_max_age;
    patient_reading() { ahead_max_age = std::chrono::minutes(10); }
    ~patient_reading() { ahead_max_age = saved; }
};

// Mounts t once outside holds a secret, lists P (which holds in_p) and waits until the
// readers have read its subdirectories.
void list_p_and_read_ahead(const temp_tree& t, temp_tree& outside, const names_t& in_p) {
    outside.file("C/secret.txt", "outside");
    mount_tree(t);
    settle();
    ASSERT_EQ(names({"P"}), in_p);
    wait_ahead();
}

// body's answer, run in a mount namespace of our own with root mounted as the drive
// and the clock settled: 1 when the drive could not be mounted, 77 when there is no
// such namespace here (root only).
int in_namespace_with_drive(const std::string& root, const std::function<int()>& body) {
    return drive_fixture::in_mount_namespace([&] {
        std::string error;
        if (!pc::drive::mount(root, error)) return 1;
        settle();
        return body();
    });
}

}  // namespace

// A\B\C kept from earlier calls, then changed on the host before the next.
TEST(DriveKept, DirectoriesKeptAreSeenAsTheyStand) {
    struct {
        const char* what;
        std::function<void(const temp_tree& t, const temp_tree& outside)> change;
        bool is_c;            // whether A\B\C is a directory of the drive afterwards
        names_t in_c;         // and its entries then
    } cases[] = {
        {"nothing changed", [](auto&, auto&) {}, true, {".", "..", "ONE.TXT"}},
        {"a file added in C", [](auto& t, auto&) { t.file("A/B/C/two.txt"); }, true,
         {".", "..", "ONE.TXT", "TWO.TXT"}},
        {"C renamed", [](auto& t, auto&) { move(t, "A/B/C", t, "A/B/D"); }, false, {}},
        {"B renamed", [](auto& t, auto&) { move(t, "A/B", t, "A/E"); }, false, {}},
        {"B moved out of the drive", [](auto& t, auto& o) { move(t, "A/B", o, "moved"); }, false, {}},
        {"B replaced by a link out of the drive",
         [](auto& t, auto& o) {
             move(t, "A/B", t, "A/B.old");
             t.symlink(o.at("B"), "A/B");
         },
         false, {}},
        {"B replaced by another directory",
         [](auto& t, auto&) {
             move(t, "A/B", t, "A/B.old");
             t.file("A/B/C/new.txt");
         },
         true, {".", "..", "NEW.TXT"}},
        {"C replaced by a file",
         [](auto& t, auto&) {
             move(t, "A/B/C", t, "A/B/C.old");
             t.file("A/B/C");
         },
         false, {}},
        {"A replaced by a link to a copy of itself",
         [](auto& t, auto& o) {
             move(t, "A", o, "A");
             t.symlink(o.at("A"), "A");
         },
         false, {}},
    };
    // Primed once, each directory was looked at once or twice; primed again, each is
    // looked at no more until the host reports a change.
    for (int primes : {1, 2})
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(primes);
        temp_tree outside;
        outside.file("B/C/secret.txt", "outside");
        temp_tree t;
        t.file("A/B/C/one.txt", "inside");
        t.dir("A/B/other");
        mount_tree(t);
        settle();
        for (int k = 0; k < primes; ++k) {
            ASSERT_TRUE(is_dir({"A", "B", "C"}));
            ASSERT_EQ(names({"A", "B", "C"}), (names_t{".", "..", "ONE.TXT"}));
            ASSERT_TRUE(is_dir({"A", "B"}));
        }
        c.change(t, outside);
        EXPECT_EQ(is_dir({"A", "B", "C"}), c.is_c);
        std::vector<entry> v;
        const int e = list({"A", "B", "C"}, v);
        if (c.is_c) {
            EXPECT_EQ(names({"A", "B", "C"}), c.in_c);
        } else {
            EXPECT_EQ(e, err::path_not_found);
            open_file f;
            EXPECT_NE(open_read({"A", "B", "C"}, "SECRET.TXT", f), 0);
            EXPECT_EQ(f.fd, -1);
        }
        EXPECT_EQ(outside.content("B/C/secret.txt"), "outside");
    }
}

// A mount over a directory kept makes it no directory of the drive, as it would a fresh
// drive. Mounts need a namespace of our own (root only); skipped elsewhere.
TEST(DriveKept, AMountOverADirectoryKeptLeavesItOut) {
    temp_tree t;
    t.file("A/B/one.txt");
    t.dir("A/C");
    std::string root = t.root();
    int r = in_namespace_with_drive(root, [&] {
        if (!is_dir({"A", "B"}) || !is_dir({"A", "C"})) return 2;
        std::vector<entry> v;
        if (list({"A", "B"}, v) != 0 || v.size() != 3) return 3;
        if (::mount("none", (root + "/A/B").c_str(), "tmpfs", 0, nullptr) != 0) return 77;
        if (is_dir({"A", "B"})) return 4;
        if (list({"A", "B"}, v) != err::path_not_found) return 5;
        if (list({"A"}, v) != 0 || v.size() != 3) return 6;  // ".", "..", C: the mount point is no entry
        if (!is_dir({"A", "C"})) return 7;
        return 0;
    });
    if (r == 77) GTEST_SKIP() << "no mount namespace or mounts here";
    EXPECT_EQ(r, 0) << "failed step " << r;
}

// The descriptors of directories the walk lets go of, which the readers close for it,
// are all closed once the drive is let go of: none is left open, none closed twice.
TEST(DriveKept, NoDescriptorOutlivesTheDrive) {
    auto open_fds = [] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) (void)e, ++n;
        return n;
    };
    temp_tree t;
    for (int i = 0; i < 60; ++i) t.file("D" + std::to_string(i) + "/S/one.txt");
    mount_tree(t);
    pc::drive::unmount();
    const int before = open_fds();
    mount_tree(t);
    settle();
    for (int i = 0; i < 60; ++i) {
        const std::string d = "D" + std::to_string(i);
        ASSERT_TRUE(is_dir({d}));
        ASSERT_EQ(names({d}), (names_t{".", "..", "S"}));
        ASSERT_EQ(names({d, "S"}), (names_t{".", "..", "ONE.TXT"}));
        ASSERT_TRUE(is_dir({}));
    }
    pc::drive::unmount();
    EXPECT_EQ(open_fds(), before);
    mount_tree(t);  // and the drive works on as before
    EXPECT_EQ(names({"D7", "S"}), (names_t{".", "..", "ONE.TXT"}));
}

// Each change of the host's mounts is seen by the next call, not only the first one:
// made and undone one after another, each over the directory the drive keeps then.
TEST(DriveKept, EveryMountChangeIsSeenByTheNextCall) {
    temp_tree t;
    t.file("A/B/one.txt");
    t.file("A/C/two.txt");
    std::string root = t.root();
    int r = in_namespace_with_drive(root, [&] {
        struct {
            bool undo;       // the mount over `over` undone, else one made
            const char* over;
            bool b, c;       // whether A\B and A\C are directories of the drive afterwards
        } steps[] = {
            {false, "B", false, true}, {true, "B", true, true},   {false, "C", true, false},
            {false, "B", false, false}, {true, "C", false, true}, {true, "B", true, true},
        };
        int step = 10;
        for (auto& s : steps) {
            // The directory changed is the one kept (and watched) when it changes.
            const path over = {"A", s.over};
            for (int k = 0; k < 2; ++k) (void)is_dir(over);
            const std::string at = root + "/A/" + s.over;
            if ((s.undo ? ::umount(at.c_str()) : ::mount("none", at.c_str(), "tmpfs", 0, nullptr)) != 0) return 77;
            const bool now = is_dir(over);
            if (now != (s.over[0] == 'B' ? s.b : s.c) || is_dir({"A", "B"}) != s.b || is_dir({"A", "C"}) != s.c)
                return step;
            ++step;
        }
        return 0;
    });
    if (r == 77) GTEST_SKIP() << "no mount namespace or mounts here";
    EXPECT_EQ(r, 0) << "failed step " << r;
}

// On the memory file systems, whose every change passes through this kernel, a change
// to a directory kept and watched is seen at the next call. Mounts need a namespace of
// our own (root only); skipped elsewhere.
TEST(DriveKept, ChangesOnMemoryFileSystemsAreSeen) {
    for (const char* fs : {"tmpfs", "ramfs"}) {
        SCOPED_TRACE(fs);
        temp_tree t;
        const std::string root = t.root();
        int r = drive_fixture::in_mount_namespace([&] {
            if (::mount("none", root.c_str(), fs, 0, nullptr) != 0) return 77;
            t.file("A/B/C/one.txt");
            t.dir("A/B/other");
            std::string error;
            if (!pc::drive::mount(root, error)) return 1;
            settle();
            for (int k = 0; k < 2; ++k)  // looked at twice: watched from then on
                if (!is_dir({"A", "B", "C"}) || listing({"A", "B", "C"}).empty() || !is_dir({"A", "B"})) return 2;
            t.file("A/B/C/two.txt");
            if (names({"A", "B", "C"}) != names_t{".", "..", "ONE.TXT", "TWO.TXT"}) return 3;
            if (std::rename(t.at("A/B/C").c_str(), t.at("A/B/D").c_str()) != 0) return 4;
            if (is_dir({"A", "B", "C"})) return 5;
            std::vector<entry> v;
            if (list({"A", "B", "C"}, v) != err::path_not_found) return 6;
            if (names({"A", "B", "D"}) != names_t{".", "..", "ONE.TXT", "TWO.TXT"}) return 7;
            return 0;
        });
        if (r == 77) GTEST_SKIP() << "no mount namespace or " << fs << " mounts here";
        EXPECT_EQ(r, 0) << "failed step " << r;
    }
}

// A directory read ahead and unchanged is handed out just as a fresh drive lists it:
// names and aliases, attributes, times and sizes.
TEST(DriveKept, AListingReadAheadIsTheOneAFreshDriveGives) {
    patient_reading patience;
    temp_tree t;
    t.file("P/C/plain.txt", "12345");
    t.file("P/C/Long File Name.text", "x");
    t.file("P/C/long file other.text", "xy");
    t.file("P/C/.hidden");
    t.file("P/C/locked.dat", "r");
    t.read_only("P/C/locked.dat");
    t.dir("P/C/sub");
    t.mtime("P/C/plain.txt", 1999, 12, 31, 23, 59, 58);
    const bool xattrs = drive_fixture::user_xattrs(t.root());
    if (xattrs) t.dosattrib("P/C/plain.txt", "0x4");
    const std::string expected = fresh_listing(t, {"P", "C"});
    ASSERT_NE(expected.find("LONGFI~1.TEX"), std::string::npos) << expected;

    mount_tree(t);
    settle();
    ASSERT_EQ(names({"P"}), (names_t{".", "..", "C"}));
    wait_ahead();
    const std::uint64_t handed = ahead_handed();
    EXPECT_EQ(listing({"P", "C"}), expected);
    EXPECT_EQ(ahead_handed(), handed + 1) << "not read ahead";
    // And the walk goes on below it the same way.
    wait_ahead();
    EXPECT_EQ(names({"P", "C", "SUB"}), (names_t{".", ".."}));
}

// A walk through directories far wider than the readers look ahead, pausing at each
// until they are done: every one, deep or late in its parent, comes read ahead, and as
// a fresh drive lists it.
TEST(DriveKept, EveryDirectoryOfAWalkIsReadAhead) {
    patient_reading patience;
    temp_tree t;
    const char* tops[] = {"A", "B", "C"};
    constexpr int wide = 40;
    auto sub = [](int i) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "S%02d", i);
        return std::string(buf);
    };
    for (const char* top : tops)
        for (int i = 0; i < wide; ++i) t.file(std::string("P/") + top + "/" + sub(i) + "/f" + std::to_string(i));
    mount_tree(t);
    settle();
    ASSERT_EQ(names({"P"}), (names_t{".", "..", "A", "B", "C"}));
    for (const char* top : tops) {
        SCOPED_TRACE(top);
        wait_ahead();
        std::uint64_t handed = ahead_handed();
        ASSERT_EQ(names({"P", top}).size(), 2u + wide);
        EXPECT_EQ(ahead_handed(), ++handed);
        for (int i = 0; i < wide; ++i) {
            SCOPED_TRACE(sub(i));
            wait_ahead();
            EXPECT_EQ(names({"P", top, sub(i)}), (names_t{".", "..", "F" + std::to_string(i)}));
            EXPECT_EQ(ahead_handed(), ++handed) << "not read ahead";
        }
    }
}

// Changed on the host after it was read ahead, before the walk asks, or while a thread
// reads it (between listing its names and looking at them, where the thread's own looks
// before and after the read are the only ones to span the change): never handed out.
TEST(DriveKept, ADirectoryChangedAfterItWasReadAheadIsReadAgain) {
    patient_reading patience;
    struct {
        const char* what;
        std::function<void(const temp_tree& t, const temp_tree& outside)> change;
    } cases[] = {
        {"a file added", [](auto& t, auto&) { t.file("P/C/added.txt"); }},
        {"a file removed", [](auto& t, auto&) { ASSERT_EQ(std::remove(t.at("P/C/one.txt").c_str()), 0); }},
        {"a file renamed", [](auto& t, auto&) { move(t, "P/C/one.txt", t, "P/C/uno.txt"); }},
        {"a file renamed to a clashing name",
         [](auto& t, auto&) { move(t, "P/C/two.txt", t, "P/C/ONE.TXT"); }},
        {"C replaced by another directory",
         [](auto& t, auto&) {
             move(t, "P/C", t, "P/C.old");
             t.file("P/C/other.txt");
         }},
        {"C replaced by a link out of the drive",
         [](auto& t, auto& o) {
             move(t, "P/C", t, "P/C.old");
             t.symlink(o.at("C"), "P/C");
         }},
        {"C moved out of the drive", [](auto& t, auto& o) { move(t, "P/C", o, "C2"); }},
    };
    // C with a subdirectory is watched from where it was read ahead; C entered first
    // (as a walk changes into it before it lists it) is kept with that watch, and is
    // entered before the change, so not when the change comes while C is read.
    for (auto& c : cases)
        for (bool with_sub : {false, true})
            for (bool entered_first : {false, true})
                for (bool while_read : {false, true}) {
                    if (entered_first && while_read) continue;
                    SCOPED_TRACE(std::string(c.what) + (with_sub ? ", C with a subdirectory" : "") +
                                 (entered_first ? ", C entered first" : "") + (while_read ? ", while read" : ""));
                    temp_tree outside;
                    temp_tree t;
                    t.file("P/C/one.txt", "1");
                    t.file("P/C/two.txt", "22");
                    if (with_sub) t.dir("P/C/sub");
                    bool changed = false;
                    wait_ahead();  // no read of an earlier case under way as the seam is set
                    if (while_read)
                        while_reading_ahead = [&](std::string_view host) {
                            if (host != "C" || changed) return;
                            changed = true;
                            c.change(t, outside);
                        };
                    list_p_and_read_ahead(t, outside, {".", "..", "C"});
                    while_reading_ahead = nullptr;
                    if (entered_first) {
                        ASSERT_TRUE(is_dir({"P", "C"}));
                    }
                    if (!while_read) c.change(t, outside);
                    ASSERT_TRUE(!while_read || changed) << "C was not read ahead";
                    const std::uint64_t handed = ahead_handed();
                    const std::string seen = listing({"P", "C"});
                    EXPECT_EQ(ahead_handed(), handed);
                    EXPECT_EQ(seen, fresh_listing(t, {"P", "C"}));
                    EXPECT_EQ(seen.find("SECRET"), std::string::npos);
                    EXPECT_EQ(outside.content("C/secret.txt"), "outside");
                }
}

// A directory a thread entered ahead of the walk is not taken for its name once its
// parent changed, however long ago: not even when the parent's new change time is
// old enough to be trusted.
TEST(DriveKept, ADirectoryEnteredAheadGivesWayOnceItsParentChanged) {
    patient_reading patience;
    struct {
        const char* what;
        std::function<void(const temp_tree& t, const temp_tree& outside)> change;
        bool is_c;
    } cases[] = {
        {"C replaced by another directory",
         [](auto& t, auto&) {
             move(t, "P/C", t, "P/C.old");
             t.file("P/C/other.txt");
         },
         true},
        {"C replaced by a link out of the drive",
         [](auto& t, auto& o) {
             move(t, "P/C", t, "P/C.old");
             t.symlink(o.at("C"), "P/C");
         },
         false},
        {"C swapped with D", [](auto& t, auto&) {
             move(t, "P/C", t, "P/X");
             move(t, "P/D", t, "P/C");
             move(t, "P/X", t, "P/D");
         },
         true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_tree outside;
        temp_tree t;
        t.file("P/C/one.txt", "1");
        t.file("P/D/two.txt", "22");
        list_p_and_read_ahead(t, outside, {".", "..", "C", "D"});
        c.change(t, outside);
        settle();
        EXPECT_EQ(is_dir({"P", "C"}), c.is_c);
        const std::string seen = listing({"P", "C"});
        EXPECT_EQ(seen, fresh_listing(t, {"P", "C"}));
        EXPECT_EQ(seen.find("SECRET"), std::string::npos);
    }
}

// The drive's own changes drop what was read ahead; a directory that was named before
// keeps its names (an alias never changes meaning), whatever a first naming would give;
// a new time zone gives the times of the new zone.
TEST(DriveKept, ListingsReadAheadGiveWayToWhatTheDriveKnows) {
    patient_reading patience;
    // Read-only set on a file moves no change time of its directory: only the drop
    // keeps the listing read before it from being handed out.
    const struct {
        const char* what;
        std::function<int()> change;
    } changes[] = {
        {"a file deleted through the drive", [] { return remove({"P", "C"}, "ONE.TXT"); }},
        {"a file renamed through the drive", [] { return rename({"P", "C"}, "ONE.TXT", {"P", "C"}, "UNO.TXT"); }},
        {"a file made read-only through the drive",
         [] { return set_attr({"P", "C"}, "ONE.TXT", attr::read_only | attr::archive); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        temp_tree t;
        t.file("P/C/one.txt");
        t.file("P/C/two.txt");
        mount_tree(t);
        settle();
        names({"P"});
        wait_ahead();
        ASSERT_EQ(c.change(), 0);
        const std::uint64_t handed = ahead_handed();
        const std::string seen = listing({"P", "C"});
        EXPECT_EQ(ahead_handed(), handed);
        EXPECT_EQ(seen, fresh_listing(t, {"P", "C"}));
    }
    {
        SCOPED_TRACE("aliases given before the read ahead");
        temp_tree t;
        t.file("P/C/long name b.txt", "b");
        mount_tree(t);
        entry e;
        ASSERT_EQ(lookup({"P", "C"}, "LONGNA~1.TXT", e), 0);  // b is named ~1 for the run
        t.file("P/C/long name a.txt", "a");                   // a first naming would give a ~1
        settle();
        names({"P"});
        wait_ahead();
        EXPECT_EQ(names({"P", "C"}), (names_t{".", "..", "LONGNA~1.TXT", "LONGNA~2.TXT"}));
        open_file f;
        ASSERT_EQ(open_read({"P", "C"}, "LONGNA~1.TXT", f), 0);
        char c = 0;
        EXPECT_EQ(::read(f.fd, &c, 1), 1);
        EXPECT_EQ(c, 'b');
    }
    {
        SCOPED_TRACE("a new time zone");
        support::use_tz("UTC");
        temp_tree t;
        t.file("P/C/late.txt");
        t.mtime("P/C/late.txt", 2001, 6, 1, 23, 30, 0);
        mount_tree(t);
        settle();
        names({"P"});
        wait_ahead();
        support::use_tz("JST-9");
        const std::string seen = listing({"P", "C"});
        EXPECT_EQ(seen, fresh_listing(t, {"P", "C"}));
        support::use_tz("UTC");
        EXPECT_NE(seen, fresh_listing(t, {"P", "C"}));
    }
}

// A child forked while the drive's threads stand by has none of them: it reads and
// names alone, gives the parent's answers, and ends by exit() (whose destructors must
// not wait for threads the child does not have).
TEST(DriveKept, AForkedChildListsAloneAndEnds) {
    temp_tree t;
    for (int i = 0; i < 9000; ++i) t.file("P/BIG/long file name " + std::to_string(10000 + i) + ".txt");
    t.file("P/C/one.txt");
    mount_tree(t);
    settle();
    ASSERT_EQ(names({"P"}), (names_t{".", "..", "BIG", "C"}));
    wait_ahead();
    const std::string big = listing({"P", "BIG"});  // with the kept threads and a namer
    ASSERT_EQ(big.find("error"), std::string::npos);
    const std::string c = fresh_listing(t, {"P", "C"});

    std::fflush(nullptr);  // what is buffered is written once, not again by the child's exit
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int status = 0;
        if (listing({"P", "C"}) != c) status = 1;
        mount_tree(t);
        if (listing({"P", "BIG"}) != big) status |= 2;
        if (names({"P"}) != names_t{".", "..", "BIG", "C"} || listing({"P", "C"}) != c) status |= 4;
        std::exit(status);
    }
    int status = 0;
    bool ended = false;
    for (int k = 0; k < 3000 && !ended; ++k) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "the child never ended";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A forked child shares the parent's queue of reports on kept directories: what it
// read there the parent would never see. So it reads none, and the parent still sees
// a change made before the child ran.
TEST(DriveKept, AForkedChildLeavesTheParentsReportsAlone) {
    temp_tree t;
    t.file("A/B/C/one.txt");
    mount_tree(t);
    settle();
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(is_dir({"A", "B", "C"}));
        ASSERT_TRUE(is_dir({"A", "B"}));
    }
    move(t, "A/B", t, "A/E");  // reported to the queue, not yet read

    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) std::_Exit(is_dir({"A", "E", "C"}) && !is_dir({"A", "B", "C"}) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(is_dir({"A", "B", "C"}));
    EXPECT_TRUE(is_dir({"A", "E", "C"}));
}
