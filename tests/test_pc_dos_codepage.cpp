// Host names through DOS in code pages other than 437: what find first shows, what
// opens, and what a rename creates on the host, each page selected before the drive
// is mounted, as the host entry does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/codepage.h"
#include "tests/support/dos_fixture.h"

using namespace dos_test;

namespace {

void use(int number) {
    std::string err;
    ASSERT_TRUE(pc::codepage::select(number, err)) << number << ": " << err;
}

struct DosCodepage : ::testing::Test {
    void TearDown() override { use(437); }
};

TEST_F(DosCodepage, FindShowsAndOpenTakesThePagesBytes) {
    struct {
        int page;
        const char* host;
        const char* dos;
    } cases[] = {
        // ОТЧЁТ.txt: valid 8.3 bytes, so no alias
        {866, "\xD0\x9E\xD0\xA2\xD0\xA7\xD0\x81\xD0\xA2.txt", "\x8E\x92\x97\xF0\x92.TXT"},
        // Протокол собрания.txt: too long, an alias of its first letters
        {866, "\xD0\x9F\xD1\x80\xD0\xBE\xD1\x82\xD0\xBE\xD0\xBA\xD0\xBE\xD0\xBB "
              "\xD1\x81\xD0\xBE\xD0\xB1\xD1\x80\xD0\xB0\xD0\xBD\xD0\xB8\xD1\x8F.txt",
         "\x8F\x90\x8E\x92\x8E\x8A~1.TXT"},  // folded as DOS folds: ПРОТОК~1.TXT
        {866, "caf\xC3\xA9.txt", "CAF_~1.TXT"},  // no é in 866
        {850, "caf\xC3\xA9.txt", "CAF\x90.TXT"},  // é to É
        {850, "\xC3\xB8.txt", "\x9D.TXT"},  // ø to Ø
        {852, "\xC5\x81\xC3\xB3" "d\xC5\xBA.txt", "\x9D\xE0" "D\x8D.TXT"},  // Łódź to ŁÓDŹ
        {857, "\xC4\xB0zmir.txt", "\x98ZMIR.TXT"},  // İzmir
        {437, "\xD0\x9E\xD0\xA2.txt", "__~1.TXT"},  // no Cyrillic in 437
    };
    for (const auto& c : cases) {
        use(c.page);
        support::booted_tree t;
        t.file(c.host, "payload");
        std::uint8_t block[43] = {};
        dos_set_dta(block);
        ASSERT_EQ(dos_find_first("*.*", 0), 0) << c.page << " " << c.dos;
        EXPECT_EQ(found_name(block), c.dos) << c.page;
        EXPECT_EQ(dos_find_next(), 0x12) << c.page;
        std::uint16_t h = 0;
        ASSERT_EQ(dos_open(std::string("\\") + c.dos, 0, h), 0) << c.page << " " << c.dos;
        char buf[16] = {};
        std::uint16_t got = 0;
        EXPECT_EQ(dos_read(h, buf, sizeof buf, got), 0);
        EXPECT_EQ(std::string(buf, got), "payload") << c.page;
        EXPECT_EQ(dos_close(h), 0);
    }
}

TEST_F(DosCodepage, RenameCreatesTheHostNameInUtf8) {
    struct {
        int page;
        const char* dos;    // the new name
        const char* host;   // what it is on the host; null when refused
        const char* shown;  // what find returns: the new name as DOS folds it
    } cases[] = {
        {866, "\x80\x90\x95\x88\x82.TXT", "\xD0\x90\xD0\xA0\xD0\xA5\xD0\x98\xD0\x92.TXT",
         "\x80\x90\x95\x88\x82.TXT"},                             // АРХИВ
        {866, "\xA0.txt", "\xD0\x90.TXT", "\x80.TXT"},              // а to А
        {850, "\x9B\xD5.TXT", "\xC3\x98I.TXT", "\x9DI.TXT"},       // øı to ØI
        {857, "A\xD5.TXT", nullptr, nullptr},  // D5h is no character in 857
    };
    for (const auto& c : cases) {
        use(c.page);
        support::booted_tree t;
        t.file("old.txt", "kept");
        const int e = dos_rename("\\OLD.TXT", std::string("\\") + c.dos);
        if (!c.host) {
            EXPECT_EQ(e, 5) << c.page;
            EXPECT_EQ(t.content("old.txt"), "kept") << c.page;
            continue;
        }
        ASSERT_EQ(e, 0) << c.page;
        EXPECT_FALSE(t.exists("old.txt"));
        EXPECT_EQ(t.content(c.host), "kept") << c.page;
        std::uint8_t block[43] = {};
        dos_set_dta(block);
        ASSERT_EQ(dos_find_first("*.*", 0), 0);
        EXPECT_EQ(found_name(block), c.shown) << c.page;
    }
}

// A directory big enough that its names are worked out on several threads.
TEST_F(DosCodepage, BigDirectoryUsesThePageOnEveryThread) {
    use(866);
    support::booted_tree t;
    const int n = 5000;
    for (int i = 0; i < n; ++i) t.file("\xD0\x96" + std::to_string(i), "");  // Ж0 ... Ж4999
    std::uint8_t block[43] = {};
    dos_set_dta(block);
    int seen = 0;
    for (int e = dos_find_first("*.*", 0); e == 0; e = dos_find_next()) {
        const std::string name = found_name(block);
        ASSERT_GE(name.size(), 2u);
        EXPECT_EQ(name[0], '\x86') << name;
        EXPECT_EQ(name.find('~'), std::string::npos) << name;
        ++seen;
    }
    EXPECT_EQ(seen, n);
}

}  // namespace
