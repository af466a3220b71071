// Changes through the drive: opening for reading and for redirections, delete, rename
// and move (never replacing anything), and their DOS error codes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <utility>

#include "pc/drive/drive.h"
#include "tests/support/drive_fixture.h"

using namespace pc::drive;
using support::temp_tree;
using drive_fixture::mount_tree;

namespace {

std::string read_all(int fd) {
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return out;
}


}  // namespace

TEST(DriveOpen, ReadAndItsErrors) {
    temp_tree t;
    t.dir("sub");
    t.file("sub/Data File.txt", "hello");
    mount_tree(t);
    open_file f;
    ASSERT_EQ(open_read({"SUB"}, "DATAFI~1.TXT", f), 0);
    EXPECT_EQ(fcntl(f.fd, F_GETFL) & O_NONBLOCK, 0);  // blocking again once known regular
    EXPECT_EQ(fcntl(f.fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_EQ(read_all(std::exchange(f.fd, -1)), "hello");
    EXPECT_EQ(open_read({"SUB"}, "NOPE", f), err::file_not_found);
    EXPECT_EQ(open_read({"NOPE"}, "X", f), err::path_not_found);
    EXPECT_EQ(open_read({}, "SUB", f), err::access_denied);
    EXPECT_EQ(open_read({"SUB"}, ".", f), err::access_denied);
    EXPECT_EQ(f.fd, -1);
}

TEST(DriveOpen, WriteCreatesTruncatesAppendsAndRefuses) {
    temp_tree t;
    t.dir("sub");
    t.file("old.txt", "old contents");
    t.file("ro.txt", "keep", 0444);
    mode_t old_mask = umask(027);
    mount_tree(t);
    out_file fd;
    auto write_closed = [&](const char* text) {
        ASSERT_EQ(write_out(fd, text, std::strlen(text)), 0);
        ASSERT_EQ(close_out(fd), 0);
        EXPECT_EQ(fd.fd, -1);
    };
    ASSERT_EQ(open_write({}, "NEW.TXT", false, fd), 0);
    write_closed("one");
    EXPECT_EQ(t.content("NEW.TXT"), "one");  // created under its DOS name
    EXPECT_EQ(t.mode("NEW.TXT"), 0640u);     // 0666 less the umask
    ASSERT_EQ(open_write({}, "NEW.TXT", true, fd), 0);
    write_closed("two");
    EXPECT_EQ(t.content("NEW.TXT"), "onetwo");
    ASSERT_EQ(open_write({}, "OLD.TXT", false, fd), 0);  // the host's "old.txt"
    write_closed("new");
    EXPECT_EQ(t.content("old.txt"), "new");
    EXPECT_FALSE(t.exists("OLD.TXT"));
    ASSERT_EQ(open_write({}, "CAF\x82", false, fd), 0);
    ASSERT_EQ(close_out(fd), 0);
    EXPECT_TRUE(t.exists("CAF\xc3\xa9"));
    umask(old_mask);

    EXPECT_EQ(open_write({}, "SUB", false, fd), err::access_denied);
    EXPECT_EQ(open_write({}, "RO.TXT", true, fd), err::access_denied);
    EXPECT_EQ(t.content("ro.txt"), "keep");
    EXPECT_EQ(open_write({"NOPE"}, "X", false, fd), err::path_not_found);
    EXPECT_EQ(open_write({}, "BAD+NAME", false, fd), err::path_not_found);
    std::vector<entry> v;
    ASSERT_EQ(list({}, v), 0);
    EXPECT_EQ(v.size(), 5u);  // CAF\x82, NEW.TXT, OLD.TXT, RO.TXT, SUB
}

TEST(DriveRemove, FilesOnlyAndNotReadOnly) {
    temp_tree t;
    t.dir("sub");
    t.file("sub/long name.txt", "x");
    t.file("ro", "x", 0444);
    t.file("plain", "x");
    mount_tree(t);
    EXPECT_EQ(remove({"SUB"}, "LONGNA~1.TXT"), 0);
    EXPECT_FALSE(t.exists("sub/long name.txt"));
    EXPECT_EQ(remove({"SUB"}, "LONGNA~1.TXT"), err::file_not_found);
    EXPECT_EQ(remove({}, "RO"), err::access_denied);
    EXPECT_TRUE(t.exists("ro"));
    // Delete finds files only: a directory is not there for it.
    EXPECT_EQ(remove({}, "SUB"), err::file_not_found);
    EXPECT_TRUE(t.exists("sub"));
    EXPECT_EQ(remove({"SUB"}, "."), err::file_not_found);
    EXPECT_EQ(remove({"SUB"}, ".."), err::file_not_found);
    EXPECT_EQ(remove({"NOPE"}, "PLAIN"), err::path_not_found);
    EXPECT_EQ(remove({}, "PLAIN"), 0);
    if (drive_fixture::user_xattrs(t.root())) {
        t.file("stored", "x");
        ASSERT_TRUE(t.dosattrib("stored", "0x21"));
        EXPECT_EQ(remove({}, "STORED"), err::access_denied);
        EXPECT_TRUE(t.exists("stored"));
    }
}

TEST(DriveRename, RenamesAndMovesKeepingAttributes) {
    temp_tree t;
    t.dir("a");
    t.dir("b");
    t.dir("a/inner");
    t.file("a/some file.txt", "payload", 0444);
    bool xattrs = drive_fixture::user_xattrs(t.root());
    if (xattrs) {
        ASSERT_TRUE(t.dosattrib("a/some file.txt", "0x23"));
    }
    mount_tree(t);
    ASSERT_EQ(rename({"A"}, "SOMEFI~1.TXT", {"B"}, "MOVED.TXT"), 0);
    EXPECT_FALSE(t.exists("a/some file.txt"));
    EXPECT_EQ(t.content("b/MOVED.TXT"), "payload");
    EXPECT_EQ(t.mode("b/MOVED.TXT"), 0444u);
    std::uint8_t a = 0;
    ASSERT_EQ(get_attr({"B"}, "MOVED.TXT", a), 0);
    EXPECT_EQ(a, xattrs ? 0x23 : 0x21);
    // In place, to a name in code page 437: created on the host in UTF-8.
    ASSERT_EQ(rename({"B"}, "MOVED.TXT", {"B"}, "\x82T\x82"), 0);
    EXPECT_TRUE(t.exists("b/\xc3\xa9T\xc3\xa9"));
    entry e;
    EXPECT_EQ(lookup({"B"}, "\x82T\x82", e), 0);
    EXPECT_EQ(lookup({"B"}, "MOVED.TXT", e), err::file_not_found);
    // Directories: renamed in place; that they never move is the DOS layer's rule
    // (pc/dos/changes.cpp), for both drives, so the drive moves one when asked.
    ASSERT_EQ(rename({"A"}, "INNER", {"A"}, "OUTER"), 0);
    EXPECT_TRUE(t.exists("a/OUTER"));
    EXPECT_EQ(rename({"A"}, "OUTER", {"B"}, "OUTER"), 0);
    EXPECT_TRUE(t.exists("b/OUTER"));
    EXPECT_TRUE(is_dir({"B", "OUTER"}));
}

TEST(DriveRename, NeverReplacesAndReportsDosErrors) {
    temp_tree t;
    t.file("src.txt", "source");
    t.file("dst.txt", "target");
    t.file("Two Words.txt", "aliased");
    t.dir("sub");
    mount_tree(t);
    struct { path from_dir; const char* from; path to_dir; const char* to; int code; } cases[] = {
        {{}, "SRC.TXT", {}, "DST.TXT", err::access_denied},       // host "dst.txt"
        {{}, "SRC.TXT", {}, "TWOWOR~1.TXT", err::access_denied},  // an alias
        {{}, "SRC.TXT", {}, "SRC.TXT", err::access_denied},       // itself
        {{}, "SRC.TXT", {}, "SUB", err::access_denied},
        {{}, "SRC.TXT", {"NOPE"}, "X", err::path_not_found},
        {{}, "MISSING", {}, "X", err::file_not_found},
        {{"NOPE"}, "SRC.TXT", {}, "X", err::path_not_found},
        {{}, "SRC.TXT", {}, "BAD=NAME", err::access_denied},
        {{}, "SRC.TXT", {}, "..", err::access_denied},
    };
    for (auto& c : cases)
        EXPECT_EQ(rename(c.from_dir, c.from, c.to_dir, c.to), c.code) << c.from << " -> " << c.to;
    EXPECT_EQ(t.content("src.txt"), "source");
    EXPECT_EQ(t.content("dst.txt"), "target");
    EXPECT_EQ(t.content("Two Words.txt"), "aliased");
}

// The target appears on the host after the DOS check: the host's no-replace rename
// still refuses. Made deterministic with a host name whose DOS name is another one:
// "FOO~1.TXT" on the host shows as FOO~1~1.TXT while "fo o.txt" holds FOO~1.TXT;
// once that one is gone, FOO~1.TXT is free to DOS but not to the host.
TEST(DriveRename, HostEntryInTheWayIsNeverReplaced) {
    temp_tree t;
    t.file("fo o.txt", "alias holder");
    t.file("src.txt", "source");
    mount_tree(t);
    std::vector<entry> v;
    ASSERT_EQ(list({}, v), 0);
    t.file("FOO~1.TXT", "in the way");
    ASSERT_EQ(list({}, v), 0);
    entry e;
    ASSERT_EQ(lookup({}, "FOO~1~1.TXT", e), 0);
    ASSERT_EQ(unlink(t.at("fo o.txt").c_str()), 0);
    EXPECT_EQ(rename({}, "SRC.TXT", {}, "FOO~1.TXT"), err::access_denied);
    EXPECT_EQ(t.content("FOO~1.TXT"), "in the way");
    EXPECT_EQ(t.content("src.txt"), "source");
    out_file fd;
    EXPECT_EQ(open_write({}, "FOO~1.TXT", false, fd), err::access_denied);
    EXPECT_EQ(t.content("FOO~1.TXT"), "in the way");
}

// A real race: another thread keeps making the target while renames run.
TEST(DriveRename, RaceWithHostCreatingTheTarget) {
    temp_tree t;
    mount_tree(t);
    std::string target = t.at("TARGET");
    int refused = 0;
    for (int round = 0; round < 200; ++round) {
        t.file("src", "source");
        unlink(target.c_str());
        std::thread maker([&] {
            int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd >= 0) {
                (void)!write(fd, "theirs", 6);
                close(fd);
            }
        });
        int r = rename({}, "SRC", {}, "TARGET");
        maker.join();
        if (r == 0) {
            // We won: the maker's O_EXCL failed, the moved file is intact.
            EXPECT_EQ(t.content("TARGET"), "source");
        } else {
            EXPECT_EQ(r, err::access_denied);
            EXPECT_EQ(t.content("TARGET"), "theirs");
            EXPECT_EQ(t.content("src"), "source");
            ++refused;
        }
    }
    RecordProperty("refused", refused);
}
