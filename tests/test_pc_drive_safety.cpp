// Nothing outside the drive is ever listed, opened, changed or followed: symbolic
// links, loops, FIFOs, other mounts and bind mounts of the same file system are not on
// the drive, also when they replace an entry after it was listed. And where the host's
// current directory lies on the drive.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "pc/drive/drive.h"
#include "pc/drive/tree/dirs.h"
#include "pc/drive/tree/host.h"
#include "pc/drive/tree/test_seams.h"
#include "tests/support/drive_fixture.h"

using namespace pc::drive;
using support::temp_tree;
using drive_fixture::mount_tree;
using drive_fixture::names;
using drive_fixture::names_t;

namespace {

// Keeps the test's current directory and puts it back.
struct cwd_guard {
    char saved[PATH_MAX];
    cwd_guard() { EXPECT_NE(getcwd(saved, sizeof saved), nullptr); }
    ~cwd_guard() { EXPECT_EQ(chdir(saved), 0); }
};

}  // namespace

TEST(DriveSafety, LinksAndSpecialFilesAreNotOnTheDrive) {
    temp_tree outside;
    outside.file("secret", "outside");
    outside.dir("dir");
    temp_tree t;
    t.file("real.txt", "inside");
    // Upper-case host names: what DOS would create under these names is in the way.
    t.symlink(outside.root(), "OUT");
    t.symlink(outside.at("secret"), "LINK.TXT");
    t.symlink("real.txt", "SAME.TXT");
    t.symlink("LOOP", "LOOP");
    t.symlink("B", "A");
    t.symlink("A", "B");
    t.symlink(".", "SELF");
    t.fifo("FIFO");
    mount_tree(t);
    EXPECT_EQ(names({}), names_t{"REAL.TXT"});
    for (const char* n : {"OUT", "LINK.TXT", "SAME.TXT", "LOOP", "A", "B", "SELF", "FIFO"}) {
        SCOPED_TRACE(n);
        entry e;
        pc::drive::out_file fd;
        open_file f;
        std::uint8_t a;
        EXPECT_EQ(lookup({}, n, e), err::file_not_found);
        EXPECT_EQ(open_read({}, n, f), err::file_not_found);  // a FIFO: no open, no wait
        EXPECT_EQ(get_attr({}, n, a), err::file_not_found);
        EXPECT_EQ(set_attr({}, n, 0x21), err::file_not_found);
        EXPECT_EQ(remove({}, n), err::file_not_found);
        EXPECT_EQ(rename({}, n, {}, "OTHER"), err::file_not_found);
        EXPECT_FALSE(is_dir({n}));
        std::vector<entry> v;
        EXPECT_EQ(list({n}, v), err::path_not_found);
        // A new file of that name would have to go through the link or FIFO: refused.
        EXPECT_EQ(open_write({}, n, false, fd), err::access_denied);
        EXPECT_EQ(rename({}, "REAL.TXT", {}, n), err::access_denied);
        EXPECT_EQ(fd.fd, -1);
        EXPECT_EQ(f.fd, -1);
    }
    EXPECT_EQ(outside.content("secret"), "outside");
    EXPECT_EQ(outside.mode("secret"), 0644u);
    EXPECT_EQ(t.content("real.txt"), "inside");
    EXPECT_TRUE(t.exists("LINK.TXT"));
    struct stat st;
    ASSERT_EQ(lstat(t.at("FIFO").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(DriveSafety, DotsAreNoComponents) {
    temp_tree t;
    t.dir("sub");
    mount_tree(t);
    std::vector<entry> v;
    EXPECT_EQ(list({".."}, v), err::path_not_found);
    EXPECT_EQ(list({"."}, v), err::path_not_found);
    EXPECT_EQ(list({"SUB", ".."}, v), err::path_not_found);
    EXPECT_FALSE(is_dir({"SUB", "..", ".."}));
    EXPECT_FALSE(is_dir({""}));
}

// Listed first, then swapped behind the drive's back for a link out of it.
TEST(DriveSafety, EntriesReplacedByLinksAfterListing) {
    temp_tree outside;
    outside.file("secret.txt", "outside");
    temp_tree t;
    t.dir("SUB");
    t.file("SUB/inner.txt", "inside");
    t.file("FILE.TXT", "inside");
    mount_tree(t);
    EXPECT_EQ(names({"SUB"}), (names_t{".", "..", "INNER.TXT"}));
    ASSERT_EQ(::rename(t.at("SUB").c_str(), t.at("sub.old").c_str()), 0);
    t.symlink(outside.root(), "SUB");
    ASSERT_EQ(::rename(t.at("FILE.TXT").c_str(), t.at("file.old").c_str()), 0);
    t.symlink(outside.at("secret.txt"), "FILE.TXT");
    std::vector<entry> v;
    EXPECT_EQ(list({"SUB"}, v), err::path_not_found);
    EXPECT_FALSE(is_dir({"SUB"}));
    pc::drive::out_file fd;
    open_file f;
    EXPECT_EQ(open_read({"SUB"}, "SECRET.TXT", f), err::path_not_found);
    EXPECT_EQ(open_read({}, "FILE.TXT", f), err::file_not_found);
    EXPECT_EQ(open_write({}, "FILE.TXT", false, fd), err::access_denied);
    EXPECT_EQ(remove({}, "FILE.TXT"), err::file_not_found);
    EXPECT_EQ(set_attr({}, "FILE.TXT", 0x21), err::file_not_found);
    EXPECT_EQ(outside.content("secret.txt"), "outside");
    EXPECT_EQ(outside.mode("secret.txt"), 0644u);
    EXPECT_EQ(names({}), (names_t{"FILE.OLD", "SUB.OLD"}));
}

// A big directory is looked at in ranges on several threads: the entries that are
// gone (here: never there) are left out wherever they fall, and the rest keep their
// order, each with its own stat.
TEST(DriveSafety, LookingAtABigDirectoryKeepsWhatIsThereInItsOrder) {
    temp_tree t;
    t.dir("D");
    for (int i = 0; i < 700; ++i) t.file("D/f" + std::to_string(i), std::string(static_cast<std::size_t>(i), 'x'));
    mount_tree(t);
    pc::drive::detail::dir_ref d;
    ASSERT_EQ(pc::drive::detail::resolve_dir({"D"}, d), 0);
    std::vector<std::string> want;
    std::string flat;
    std::vector<std::size_t> starts;
    for (int i = 0; i < 700; ++i) {
        // Runs of missing names too, across the ranges' edges.
        const bool missing = i % 7 == 3 || (i >= 190 && i < 260) || i >= 690;
        const std::string name = (missing ? "gone" : "f") + std::to_string(i);
        if (!missing) want.push_back(name);
        starts.push_back(flat.size());
        flat += name;
        flat.push_back('\0');
    }
    std::vector<std::string_view> listed;
    for (std::size_t at : starts) listed.emplace_back(flat.data() + at);
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split" : "whole");
        std::vector<pc::drive::detail::scanned> out;
        pc::drive::detail::look_at(d, listed, false, split, out);
        ASSERT_EQ(out.size(), want.size());
        for (std::size_t k = 0; k < want.size(); ++k) {
            ASSERT_EQ(out[k].host, want[k]);
            EXPECT_EQ(out[k].st.size, std::stoul(want[k].substr(1)));
        }
    }
}

// Bind mounts need a mount namespace of our own (root only); skipped elsewhere.
TEST(DriveSafety, OtherMountsAndBindMountsAreLeftOut) {
    temp_tree t;
    t.dir("sub");
    t.dir("sub/loop");
    t.dir("x");
    t.file("x/in-x", "x");
    t.dir("y");
    t.dir("mem");
    t.file("F1", "one");
    t.file("F2", "two");
    t.file("keep", "k");
    // A big directory is named while it is looked at; a mount point in it must not
    // take an alias from the files (it sorts first and shares their stem).
    t.dir("many");
    for (int i = 0; i < 9000; ++i) t.file("many/many name " + std::to_string(10000 + i) + ".txt", std::to_string(i));
    t.dir("many/many name 0.txt");
    std::string root = t.root();
    int r = drive_fixture::in_mount_namespace([&] {
        auto bind = [](const std::string& from, const std::string& to) {
            return ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
        };
        if (!bind(root, root + "/sub/loop")) return 77;           // the root, again below itself
        if (!bind(root + "/x", root + "/y")) return 77;           // same file system
        if (!bind(root + "/F1", root + "/F2")) return 77;         // a file
        if (::mount("none", (root + "/mem").c_str(), "tmpfs", 0, nullptr) != 0) return 77;
        if (::mount("none", (root + "/many/many name 0.txt").c_str(), "tmpfs", 0, nullptr) != 0) return 77;
        std::string error;
        if (!pc::drive::mount(root, error)) return 1;
        std::vector<entry> v;
        if (list({}, v) != 0) return 2;
        std::string seen;
        for (auto& e : v) (seen += e.name) += " ";
        if (seen != "F1 KEEP MANY SUB X ") return 3;
        if (list({"SUB"}, v) != 0 || v.size() != 2) return 4;    // only "." and ".."
        if (is_dir({"SUB", "LOOP"}) || is_dir({"Y"}) || is_dir({"MEM"})) return 5;
        pc::drive::out_file fd;
        open_file f;
        if (open_read({}, "F2", f) != err::file_not_found) return 6;
        if (open_write({}, "F2", false, fd) != err::access_denied) return 7;
        if (list({"MANY"}, v) != 0 || v.size() != 9002) return 10;
        if (open_read({"MANY"}, "MANYNA~1.TXT", f) != 0) return 11;
        char c[8] = {};
        bool first = ::read(f.fd, c, sizeof c) == 1 && c[0] == '0';
        if (!first) return 12;
        // The host's current directory on another mount is not on the drive.
        path p;
        if (::chdir((root + "/y").c_str()) != 0 || host_cwd_on_drive(p)) return 8;
        if (::chdir((root + "/x").c_str()) != 0 || !host_cwd_on_drive(p) || p != path{"X"}) return 9;
        return 0;
    });
    if (r == 77) GTEST_SKIP() << "no mount namespace or bind mounts here";
    EXPECT_EQ(r, 0) << "failed step " << r;
    EXPECT_EQ(t.content("F2"), "two");
}

TEST(DriveSafety, HostCurrentDirectoryAsDosPath) {
    cwd_guard keep;
    temp_tree t;
    t.dir("Program Files");
    t.dir("Program Files/sub");
    t.dir("Program Files/sub/My Deep One");
    t.symlink("Program Files", "pf");
    mount_tree(t);
    path p{"junk"};
    ASSERT_EQ(chdir(t.at("Program Files/sub/My Deep One").c_str()), 0);
    ASSERT_TRUE(host_cwd_on_drive(p));
    EXPECT_EQ(p, (path{"PROGRA~1", "SUB", "MYDEEP~1"}));
    ASSERT_EQ(chdir(t.at("pf/sub").c_str()), 0);  // the host resolves the link itself
    ASSERT_TRUE(host_cwd_on_drive(p));
    EXPECT_EQ(p, (path{"PROGRA~1", "SUB"}));
    ASSERT_EQ(chdir(t.root().c_str()), 0);
    ASSERT_TRUE(host_cwd_on_drive(p));
    EXPECT_TRUE(p.empty());
    temp_tree outside;
    ASSERT_EQ(chdir(outside.root().c_str()), 0);
    EXPECT_FALSE(host_cwd_on_drive(p));
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_FALSE(host_cwd_on_drive(p));
    // A sibling whose name starts like the root's is not inside it.
    std::string sibling = t.root() + "x";
    ASSERT_EQ(mkdir(sibling.c_str(), 0755), 0);
    ASSERT_EQ(chdir(sibling.c_str()), 0);
    EXPECT_FALSE(host_cwd_on_drive(p));
    ASSERT_EQ(chdir("/"), 0);
    rmdir(sibling.c_str());
}

// A file with a second host name, here outside the drive, shares its content, mode
// and stored attributes with that name: the drive reads it and moves or deletes its
// own name, but neither sets its attributes nor empties or extends it.
TEST(DriveSafety, HardLinkedFilesAreNeverChangedThroughTheDrive) {
    temp_tree outside;
    outside.file("ro.txt", "outside ro", 0444);
    outside.file("open.txt", "outside open");
    temp_tree t;
    t.file("twin1", "twins");
    ASSERT_EQ(::link(outside.at("ro.txt").c_str(), t.at("ro.txt").c_str()), 0);
    ASSERT_EQ(::link(outside.at("open.txt").c_str(), t.at("open.txt").c_str()), 0);
    ASSERT_EQ(::link(t.at("twin1").c_str(), t.at("twin2").c_str()), 0);  // both names inside
    const bool xattrs = drive_fixture::user_xattrs(outside.root());
    if (xattrs) {
        ASSERT_TRUE(outside.dosattrib("ro.txt", "0x21"));
    }
    const std::string stored = outside.dosattrib_of("ro.txt");
    mount_tree(t);

    for (const char* n : {"RO.TXT", "OPEN.TXT", "TWIN1", "TWIN2"}) {
        SCOPED_TRACE(n);
        for (std::uint8_t value : {0x20, 0x21, 0x22, 0x00})
            EXPECT_EQ(set_attr({}, n, value), err::access_denied);
        pc::drive::out_file fd;
        EXPECT_EQ(open_write({}, n, false, fd), err::access_denied);
        EXPECT_EQ(open_write({}, n, true, fd), err::access_denied);
        EXPECT_EQ(fd.fd, -1);
        std::uint8_t a = 0;
        EXPECT_EQ(get_attr({}, n, a), 0);
        open_file f;
        ASSERT_EQ(open_read({}, n, f), 0);
    }
    EXPECT_EQ(remove({}, "RO.TXT"), err::access_denied);  // still read-only
    auto outside_intact = [&] {
        EXPECT_EQ(outside.content("ro.txt"), "outside ro");
        EXPECT_EQ(outside.mode("ro.txt"), 0444u);
        EXPECT_EQ(outside.dosattrib_of("ro.txt"), stored);
        EXPECT_EQ(outside.content("open.txt"), "outside open");
        EXPECT_EQ(outside.mode("open.txt"), 0644u);
        EXPECT_EQ(outside.dosattrib_of("open.txt"), "<none>");
    };
    outside_intact();
    EXPECT_EQ(t.content("twin2"), "twins");
    EXPECT_EQ(t.mode("twin1"), 0644u);

    // Moving and deleting touch only the drive's own name.
    ASSERT_EQ(rename({}, "OPEN.TXT", {}, "MOVED.TXT"), 0);
    EXPECT_EQ(set_attr({}, "MOVED.TXT", 0x21), err::access_denied);
    ASSERT_EQ(remove({}, "MOVED.TXT"), 0);
    EXPECT_FALSE(t.exists("MOVED.TXT"));
    ASSERT_EQ(remove({}, "TWIN1"), 0);
    outside_intact();
    // The last name left is the drive's alone again.
    EXPECT_EQ(set_attr({}, "TWIN2", 0x21), 0);
    EXPECT_EQ(t.mode("twin2") & 0222, 0u);
}

// Another process moves a directory of a rename out of the drive while the rename is
// under way: the copy would go with it. The seam makes that move between the look-up
// and the host rename. Nothing is left outside: the copy is put back and 05h answered.
TEST(DriveSafety, RenameWhileADirectoryIsMovedAwayIsUndone) {
    struct hook_guard {
        ~hook_guard() { detail::before_rename = nullptr; }
    } unhook;
    const struct {
        const char* moved;      // below the drive's root, to
        const char* to;         // below outside ("" none) or, with "+", the drive's root
        int code;
        const char* file_after;  // where the payload is then: "+" drive, "-" outside
    } cases[] = {
        {"b", "b", err::access_denied, "+a/f.txt"},            // the target, far away
        {"a", "a", err::access_denied, "-a/f.txt"},            // the source: left with it
        {"b", "+c/b", 0, "+c/b/deep/G.TXT"},                   // still on the drive
        {"b/deep", "+deep", 0, "+deep/G.TXT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.moved) + " to " + c.to);
        temp_tree outside;
        temp_tree t;
        t.dir("a");
        t.file("a/f.txt", "payload");
        t.dir("b");
        t.dir("b/deep");
        t.dir("c");
        mount_tree(t);
        const std::string to = c.to[0] == '+' ? t.at(c.to + 1) : outside.at(c.to);
        int moves = 0;
        detail::before_rename = [&] {
            ++moves;
            EXPECT_EQ(::rename(t.at(c.moved).c_str(), to.c_str()), 0);
        };
        EXPECT_EQ(rename({"A"}, "F.TXT", {"B", "DEEP"}, "G.TXT"), c.code);
        detail::before_rename = nullptr;
        EXPECT_EQ(moves, 1);
        const char* after = c.file_after + 1;
        if (c.file_after[0] == '+')
            EXPECT_EQ(t.content(after), "payload");
        else
            EXPECT_EQ(outside.content(after), "payload");
        // No second copy and nothing new outside.
        EXPECT_FALSE(t.exists("b/deep/G.TXT"));
        EXPECT_FALSE(outside.exists("b/deep/G.TXT"));
        EXPECT_FALSE(outside.exists("a/G.TXT"));
        if (c.code && c.moved[0] == 'b') {
            EXPECT_EQ(names({"A"}), (names_t{".", "..", "F.TXT"}));
        }
    }
}

TEST(DriveSafety, MountRefusesWhatIsNoDirectory) {
    temp_tree t;
    t.file("plain");
    std::string error;
    EXPECT_FALSE(mount(t.at("plain"), error));
    EXPECT_NE(error.find("plain"), std::string::npos);
    EXPECT_FALSE(mounted());
    EXPECT_FALSE(is_dir({}));
    std::vector<entry> v;
    EXPECT_EQ(list({}, v), err::path_not_found);
    EXPECT_FALSE(mount(t.at("missing"), error));
    EXPECT_TRUE(mount(t.root(), error));
    EXPECT_TRUE(mounted());
}

// Entering a directory by all its host names in one call: only ever below the root, on
// its file system, through no link, one name a component.
TEST(DriveSafety, EnteringInOneCallKeepsBelowTheRoot) {
    temp_tree outside;
    outside.dir("dir");
    temp_tree t;
    t.dir("SUB");
    t.dir("SUB/DEEP");
    t.file("SUB/FILE", "f");
    t.symlink(outside.root(), "OUT");
    t.symlink("..", "SUB/UP");
    t.symlink("DEEP", "SUB/ALSO");
    t.dir("BOUND");
    const std::string root = t.root();
    const int top = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(top, 0);
    struct opening {
        std::vector<std::string> hosts;
        int error;  // 0: opens the directory of that path
        int or_error = -1;
    };
    const opening cases[] = {
        {{"SUB"}, 0},
        {{"SUB", "DEEP"}, 0},
        {{"OUT"}, ELOOP, ENOTDIR},  // the link itself, last, is no directory
        {{"OUT", "dir"}, ELOOP},
        {{"SUB", "UP", "SUB"}, ELOOP},
        {{"SUB", "ALSO"}, ELOOP, ENOTDIR},
        {{"SUB", ".."}, ENOENT},
        {{"SUB", "."}, ENOENT},
        {{"SUB/DEEP"}, ENOENT},
        {{"SUB", ""}, ENOENT},
        {{"NONE"}, ENOENT},
        {{"SUB", "FILE"}, ENOTDIR},
    };
    for (const opening& c : cases) {
        std::string shown;
        for (const std::string& h : c.hosts) shown += "[" + h + "]";
        SCOPED_TRACE(shown);
        errno = 0;
        const int fd = pc::drive::detail::open_dir_below(top, c.hosts);
        if (c.error == 0) {
            ASSERT_GE(fd, 0) << std::strerror(errno);
            struct stat a, b;
            std::string rel;
            for (const std::string& h : c.hosts) rel += "/" + h;
            ASSERT_EQ(::fstat(fd, &a), 0);
            ASSERT_EQ(::stat((root + rel).c_str(), &b), 0);
            EXPECT_EQ(a.st_ino, b.st_ino);
            ::close(fd);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_TRUE(errno == c.error || errno == c.or_error) << std::strerror(errno);
        }
    }
    // The same names joined by '/', as the readers give them; a join with an empty,
    // "." or ".." part is refused as those are.
    struct joined {
        const char* rel;
        int error;
    };
    const joined paths[] = {
        {"", 0}, {"SUB", 0}, {"SUB/DEEP", 0}, {"OUT/dir", ELOOP}, {"SUB/UP/SUB", ELOOP},
        {"SUB//DEEP", ENOENT}, {"/SUB", ENOENT}, {"SUB/", ENOENT}, {"SUB/./DEEP", ENOENT},
        {"SUB/../SUB", ENOENT}, {"..", ENOENT}, {"SUB/FILE", ENOTDIR},
    };
    for (const joined& c : paths) {
        SCOPED_TRACE(c.rel);
        errno = 0;
        const int fd = pc::drive::detail::open_path_below(top, c.rel);
        if (c.error == 0) {
            ASSERT_GE(fd, 0) << std::strerror(errno);
            struct stat a, b;
            ASSERT_EQ(::fstat(fd, &a), 0);
            ASSERT_EQ(::stat((root + "/" + c.rel).c_str(), &b), 0);
            EXPECT_EQ(a.st_ino, b.st_ino);
            ::close(fd);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.error) << std::strerror(errno);
        }
    }
    // Another mount of the same file system on the way is not crossed.
    int r = drive_fixture::in_mount_namespace([&] {
        if (::mount(outside.root().c_str(), (root + "/BOUND").c_str(), nullptr, MS_BIND, nullptr) != 0) return 77;
        // Opened here: a descriptor from before sees the mounts it was opened among.
        const int here = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (here < 0 || ::faccessat(here, "BOUND/dir", F_OK, 0) != 0) return 2;
        const int fd = pc::drive::detail::open_dir_below(here, {"BOUND", "dir"});
        if (fd >= 0) return 1;
        return errno == EXDEV ? 0 : 100 + errno;
    });
    ::close(top);
    if (r == 77) GTEST_SKIP() << "no mount namespace or bind mounts here";
    EXPECT_EQ(r, 0);
}
