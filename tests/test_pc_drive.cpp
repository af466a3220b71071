// The drive's names: 8.3 names as themselves, ~N aliases (rule, order, stability),
// code page 437, and the order and shape of listings.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "pc/drive/drive.h"
#include "tests/support/drive_fixture.h"

using namespace pc::drive;
using support::temp_tree;
using drive_fixture::mount_tree;
using drive_fixture::names;
using drive_fixture::names_t;

// One host name alone in a folder, and the DOS name it shows as.
TEST(DriveNames, SingleHostNames) {
    struct { const char* host; const char* dos; } cases[] = {
        {"readme.txt", "README.TXT"},
        {"README.TXT", "README.TXT"},
        {"MixEd.C", "MIXED.C"},
        {"noext", "NOEXT"},
        {"a!#$%&'()", "A!#$%&~1"},            // nine characters: too long a base
        {"x@^_`{}~.-_-", "X@^_`{}~.-_-"},
        {"long file name.text", "LONGFI~1.TEX"},
        {"a b.txt", "AB~1.TXT"},               // spaces dropped
        {"archive.tar.gz", "ARCHIV~1.GZ"},     // last extension, other dots dropped
        {"x+y=z[1].c", "X_Y_Z_~1.C"},          // invalid characters become "_"
        {"foo.", "FOO~1"},                     // an empty extension is no 8.3 name
        {"verylongname", "VERYLO~1"},
        {"ABCDEFGH.TXTX", "ABCDEF~1.TXT"},
        {".profile", "PROFIL~1"},              // a dot-name's dot is no separator
        {".config.old", "CONFIG~1.OLD"},
        {"  .txt", "~1.TXT"},
        {"caf\xc3\xa9.txt", "CAF\x90.TXT"},    // é is 82h in code page 437, folded to É
        {"\xc3\x91u.txt", "\xA5U.TXT"},        // Ñ
        {"stra\xc3\x9f" "e", "STRA\xE1" "E"},  // ß
        {"\xe6\x97\xa5\xe6\x9c\xac.txt", "__~1.TXT"},  // no glyph in code page 437
        {"\xe2\x82\xac" "5.txt", "_5~1.TXT"},          // nor for the euro sign
        {"bad\xff.txt", "BAD_~1.TXT"},                 // no UTF-8 at all
    };
    for (auto& c : cases) {
        temp_tree t;
        t.file(c.host);
        mount_tree(t);
        EXPECT_EQ(names({}), names_t{c.dos}) << "host name \"" << c.host << "\"";
    }
}

TEST(DriveNames, ClashesAfterFoldingGetAliasesInHostByteOrder) {
    temp_tree t;
    for (const char* n : {"readme.txt", "README.TXT", "ReadMe.txt"}) t.file(n, n);
    mount_tree(t);
    // "README.TXT" < "ReadMe.txt" < "readme.txt": the first keeps the name.
    EXPECT_EQ(names({}), (names_t{"README.TXT", "README~1.TXT", "README~2.TXT"}));
    open_file f;
    ASSERT_EQ(open_read({}, "README~2.TXT", f), 0);
    char buf[32] = {};
    EXPECT_EQ(read(f.fd, buf, sizeof buf), 10);
    EXPECT_STREQ(buf, "readme.txt");
}

TEST(DriveNames, AliasCountsPastNineShortenTheBase) {
    temp_tree t;
    for (int i = 1; i <= 12; ++i) {
        char n[32];
        std::snprintf(n, sizeof n, "longname%02d.txt", i);
        t.file(n);
    }
    mount_tree(t);
    names_t want;
    for (int i = 1; i <= 9; ++i) want.push_back("LONGNA~" + std::to_string(i) + ".TXT");
    for (int i = 10; i <= 12; ++i) want.push_back("LONGN~" + std::to_string(i) + ".TXT");
    names_t got = names({});
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    entry e;
    ASSERT_EQ(lookup({}, "LONGN~10.TXT", e), 0);
}

TEST(DriveNames, NameValidAsItselfWinsOverAnAlias) {
    temp_tree t;
    t.file("LONGNA~1.TXT", "itself");
    t.file("longname.txt.txt", "long");
    mount_tree(t);
    EXPECT_EQ(names({}), (names_t{"LONGNA~1.TXT", "LONGNA~2.TXT"}));
    open_file f;
    ASSERT_EQ(open_read({}, "LONGNA~1.TXT", f), 0);
    char buf[16] = {};
    EXPECT_EQ(read(f.fd, buf, sizeof buf), 6);
}

TEST(DriveNames, AliasesStayForTheRunAndFreedOnesAreReused) {
    temp_tree t;
    t.file("longname1.txt", "one");
    mount_tree(t);
    EXPECT_EQ(names({}), names_t{"LONGNA~1.TXT"});
    t.file("longname0.txt", "zero");  // sorts first, yet comes later
    EXPECT_EQ(names({}), (names_t{"LONGNA~1.TXT", "LONGNA~2.TXT"}));
    open_file f;
    ASSERT_EQ(open_read({}, "LONGNA~1.TXT", f), 0);
    char buf[8] = {};
    EXPECT_EQ(read(f.fd, buf, sizeof buf), 3);  // still "longname1.txt"
    // A host file named like a given alias gets one of its own.
    t.file("LONGNA~1.TXT", "upper");
    EXPECT_EQ(names({}), (names_t{"LONGNA~1.TXT", "LONGNA~2.TXT", "LONGNA~3.TXT"}));
    // Gone from the host: its alias is free again, for the next new name.
    ASSERT_EQ(unlink(t.at("longname1.txt").c_str()), 0);
    t.file("longname9.txt", "nine");
    EXPECT_EQ(names({}), (names_t{"LONGNA~1.TXT", "LONGNA~2.TXT", "LONGNA~3.TXT"}));
    ASSERT_EQ(open_read({}, "LONGNA~1.TXT", f), 0);
    EXPECT_EQ(read(f.fd, buf, sizeof buf), 4);
    // A fresh mount names the tree as a first run would.
    mount_tree(t);
    EXPECT_EQ(names({}), (names_t{"LONGNA~1.TXT", "LONGNA~2.TXT", "LONGNA~3.TXT"}));
    entry e;
    ASSERT_EQ(lookup({}, "LONGNA~1.TXT", e), 0);
    EXPECT_EQ(e.size, 5u);  // "LONGNA~1.TXT" is itself now
}

TEST(DriveListing, DotEntriesOnlyBelowTheRootThenByteOrder) {
    temp_tree t;
    for (const char* n : {"b", "A", "_x", "~z", "0", "\xc3\xa9t\xc3\xa9"}) t.file(n);
    t.dir("sub");
    t.dir("sub/inner");
    t.file("sub/zed.dat");
    t.file("sub/Alpha");
    mount_tree(t);
    EXPECT_EQ(names({}), (names_t{"0", "A", "B", "SUB", "_X", "~Z", "\x90T\x90"}));
    EXPECT_EQ(names({"SUB"}), (names_t{".", "..", "ALPHA", "INNER", "ZED.DAT"}));
    EXPECT_EQ(names({"SUB", "INNER"}), (names_t{".", ".."}));
    std::vector<entry> v;
    EXPECT_EQ(list({"NOPE"}, v), err::path_not_found);
    EXPECT_EQ(list({"B"}, v), err::path_not_found);  // a file is no directory
    EXPECT_TRUE(is_dir({}));
    EXPECT_TRUE(is_dir({"SUB", "INNER"}));
    EXPECT_FALSE(is_dir({"SUB", "ZED.DAT"}));
    EXPECT_FALSE(is_dir({"sub"}));  // components are canonical DOS names
}

// Names of every length, alike up to their last byte, come in byte order: in the root
// (read on the spot) and in a subdirectory (which may have been read ahead).
TEST(DriveListing, ByteOrderAtEveryLength) {
    const names_t want = {"A",          "AB",          "ABC",          "ABC.D",       "ABC.DEF",
                          "ABCD",       "ABCD.E",      "ABCDE",        "ABCDEFG",     "ABCDEFGG.ABD",
                          "ABCDEFGH",   "ABCDEFGH.A",  "ABCDEFGH.AB",  "ABCDEFGH.ABC", "ABCDEFGH.ABD",
                          "ABCDEFGI",   "ABD",         "B"};
    temp_tree t;
    t.dir("SUB");
    for (auto it = want.rbegin(); it != want.rend(); ++it) {
        t.file(*it);
        t.file("SUB/" + *it);
    }
    mount_tree(t);
    names_t root = want;
    root.insert(std::lower_bound(root.begin(), root.end(), std::string("SUB")), "SUB");
    EXPECT_EQ(names({}), root);
    names_t sub = {".", ".."};
    sub.insert(sub.end(), want.begin(), want.end());
    EXPECT_EQ(names({"SUB"}), sub);
}

TEST(DriveListing, DirectoriesReachedThroughAliases) {
    temp_tree t;
    t.dir("Program Files");
    t.dir("Program Files/my tools");
    t.file("Program Files/my tools/run me.exe", "MZ");
    mount_tree(t);
    EXPECT_EQ(names({}), names_t{"PROGRA~1"});
    EXPECT_EQ(names({"PROGRA~1"}), (names_t{".", "..", "MYTOOL~1"}));
    EXPECT_EQ(names({"PROGRA~1", "MYTOOL~1"}), (names_t{".", "..", "RUNME~1.EXE"}));
    entry e;
    ASSERT_EQ(lookup({"PROGRA~1", "MYTOOL~1"}, "RUNME~1.EXE", e), 0);
    EXPECT_EQ(e.size, 2u);
    EXPECT_EQ(lookup({"PROGRA~1"}, "RUNME~1.EXE", e), err::file_not_found);
    EXPECT_EQ(lookup({"PROGRA~2"}, "X", e), err::path_not_found);
}

TEST(DriveListing, BigDirectoryKeepsRuleAndOrder) {
    temp_tree t;
    constexpr int n = 12000;  // big enough for the threaded path
    for (int i = 0; i < n; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "file with long name %05d.dat", i);
        t.file(name, std::to_string(i));
    }
    t.file("SHORT.DAT");
    mount_tree(t);
    names_t got = names({});
    ASSERT_EQ(got.size(), static_cast<std::size_t>(n + 1));
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size());
    // Aliases follow the host names' byte order; the base shrinks as N grows.
    auto content = [](const std::string& dos) {
        open_file f;
        if (open_read({}, dos, f) != 0) return std::string("<none>");
        char buf[16];
        ssize_t k = read(f.fd, buf, sizeof buf);
        return std::string(buf, k > 0 ? static_cast<std::size_t>(k) : 0);
    };
    EXPECT_EQ(content("FILEWI~1.DAT"), "0");
    EXPECT_EQ(content("FILEWI~9.DAT"), "8");
    EXPECT_EQ(content("FILEW~10.DAT"), "9");
    EXPECT_EQ(content("FIL~1000.DAT"), "999");
    EXPECT_EQ(content("FI~12000.DAT"), "11999");
    EXPECT_EQ(content("FI~12001.DAT"), "<none>");
    EXPECT_EQ(content("SHORT.DAT"), "");
}

// A directory that may be entered but not read (execute without read permission) is
// entered as before; only its listing is refused, with 05h. Run as an ordinary user: a
// child that is root gives up its rights first, since root reads every directory.
TEST(DriveListing, ADirectoryThatMayBeEnteredButNotRead) {
    temp_tree t;
    t.dir("open");
    t.dir("shut");
    t.file("shut/inner.txt");
    t.dir("shut/below");
    t.chmod("shut", 0311);
    t.chmod("", 0755);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(77);
        std::string error;
        if (!pc::drive::mount(t.root(), error)) ::_exit(1);
        std::vector<entry> v;
        if (list({}, v) != 0 || v.size() != 2) ::_exit(2);
        if (!is_dir({"SHUT"}) || !is_dir({"OPEN"})) ::_exit(3);
        if (list({"SHUT"}, v) != err::access_denied) ::_exit(4);
        if (list({"OPEN"}, v) != 0 || v.size() != 2) ::_exit(5);  // "." and ".."
        if (list({"SHUT"}, v) != err::access_denied) ::_exit(6);  // and again, from what is kept
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "could not give up root's rights";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed step " << WEXITSTATUS(status);
    t.chmod("shut", 0755);
}
