// Key files as load_keys reads them: regular files up to 1 MiB, standard input for "-"
// under the same bound, and every other kind of file refused before it is read.
// (A FIFO, which could block, is tried in front_headless.sh under a timeout.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "pc/options.h"

namespace {

constexpr std::size_t mib = std::size_t{1} << 20;

class KeyFile : public ::testing::Test {
protected:
    std::string dir;
    // -1 means standard input has not been redirected, so TearDown has nothing to restore.
    int saved_stdin = -1;

    void SetUp() override {
        // A writable array, because mkdtemp puts the real name over the X's in place.
        char tmpl[] = "/tmp/vardolin_keyfile_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // The test program shares one standard input, so it is put back here for the tests that
        // follow.
        if (saved_stdin >= 0) {
            dup2(saved_stdin, STDIN_FILENO);
            close(saved_stdin);
        }
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string file(const std::string& name, const std::string& content) {
        std::string path = dir + "/" + name;
        // The stream is a temporary, closed at the end of this statement, so the content is
        // written out before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // Standard input from a host file until TearDown.
    void stdin_from(const std::string& path) {
        // Only the first call saves the original; a second save would keep the redirected file and
        // lose the real input.
        if (saved_stdin < 0) saved_stdin = dup(STDIN_FILENO);
        int fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0) << path;
        dup2(fd, STDIN_FILENO);
        close(fd);
    }
    static bool load(const std::string& name, std::vector<std::uint8_t>& keys,
                     std::string& error) {
        pc::options::settings s;
        s.keys.push_back({true, name});
        return pc::options::load_keys(s, keys, error);
    }
};

TEST_F(KeyFile, SizesUpToOneMiB) {
    struct {
        std::size_t size;
        // The bound is inclusive: exactly 1 MiB loads, one byte more is refused.
        bool ok;
    } cases[] = {{0, true}, {mib, true}, {mib + 1, false}, {3 * mib, false}};
    for (const auto& c : cases) {
        std::string path = file("keys.txt", std::string(c.size, 'a'));
        // Holds a byte beforehand, so the size check also shows that loading replaces the old
        // keys; for the empty file the result must be 0.
        std::vector<std::uint8_t> keys{0x99};
        std::string error;
        EXPECT_EQ(load(path, keys, error), c.ok) << c.size;
        if (c.ok) {
            EXPECT_EQ(keys.size(), c.size);
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(error, "--keys-file " + path + ": larger than 1 MiB, too big for a key script");
        }
    }
}

TEST_F(KeyFile, OnlyRegularFiles) {
    const std::string sub = dir + "/sub";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    // The kind of file is checked before its size, so the endless /dev/zero gets this message and
    // not the one about 1 MiB.
    for (const std::string& path : {std::string("/dev/zero"), std::string("/dev/null"), sub}) {
        std::vector<std::uint8_t> keys;
        std::string error;
        EXPECT_FALSE(load(path, keys, error)) << path;
        EXPECT_EQ(error, "--keys-file " + path + ": not a regular file (- reads standard input)");
    }
    std::vector<std::uint8_t> keys;
    std::string error;
    EXPECT_FALSE(load(dir + "/none", keys, error));
    EXPECT_EQ(error, "--keys-file " + dir + "/none: No such file or directory");
}

TEST_F(KeyFile, DashIsStandardInputUnderTheSameBound) {
    stdin_from(file("in.txt", "q{Enter}"));
    std::vector<std::uint8_t> keys;
    std::string error;
    ASSERT_TRUE(load("-", keys, error)) << error;
    EXPECT_EQ(keys, (std::vector<std::uint8_t>{'q', 0x0D}));

    stdin_from("/dev/zero");  // never ends
    // Standard input is not held to regular files, so here the bound does the refusing. Returning
    // at all shows that reading stops once the limit is passed.
    EXPECT_FALSE(load("-", keys, error));
    EXPECT_EQ(error, "--keys-file -: larger than 1 MiB, too big for a key script");

    stdin_from(file("exact.txt", std::string(mib, 'b')));
    ASSERT_TRUE(load("-", keys, error)) << error;
    // Exactly the bound is accepted from standard input too, and the keys of the first load are
    // gone.
    EXPECT_EQ(keys.size(), mib);
}

}  // namespace
