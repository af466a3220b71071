// A find entry's name held in place: what a name keeps, the bytes past it (a find block
// takes all 13), and comparing it with each kind of string the callers hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "pc/drive/types.h"

using pc::drive::entry_name;

namespace {

// Every byte of the field past the name is zero.
bool zero_past(const entry_name& n) {
    for (std::size_t i = n.size(); i < sizeof n.text; ++i)
        if (n.text[i] != 0) return false;
    return true;
}

}  // namespace

TEST(EntryName, KeepsAtMostTwelveBytesAndZerosTheRest) {
    struct {
        const char* before;  // what the name held first
        std::string_view set;
        const char* kept;
    } cases[] = {
        {"", "FOO.TXT", "FOO.TXT"},
        {"LONGNAME.TXT", "A", "A"},         // a shorter name leaves nothing of the longer
        {"LONGNAME.TXT", "..", ".."},
        {"", "ABCDEFGH.IJK", "ABCDEFGH.IJK"},
        {"", "ABCDEFGH.IJKLM", "ABCDEFGH.IJK"},  // no DOS name is longer
        {"X", "", ""},
        {"", std::string_view("\x80\x9A.\xE1", 4), "\x80\x9A.\xE1"},
    };
    for (const auto& c : cases) {
        entry_name n = c.before;
        n = c.set;
        EXPECT_EQ(n.size(), std::strlen(c.kept)) << c.kept;
        EXPECT_STREQ(n.c_str(), c.kept);
        EXPECT_TRUE(zero_past(n)) << c.kept;
    }
}

TEST(EntryName, ComparesWithEveryStringKind) {
    const entry_name n = "B.TXT";
    const std::string same = "B.TXT", other = "B.TX";
    EXPECT_TRUE(n == "B.TXT");
    EXPECT_TRUE(n == same);
    EXPECT_TRUE(n == std::string_view(same));
    EXPECT_TRUE(n == entry_name(same));
    EXPECT_TRUE(n != other);  // a prefix is another name
    EXPECT_TRUE(n != "B.TXTX");
    EXPECT_TRUE("B.TXT" == n);
    // Bytes order as unsigned, as listings are ordered: 80h and up after 'Z'.
    EXPECT_TRUE(entry_name("Z") < entry_name("\x80"));
    EXPECT_TRUE(n < "C");
    EXPECT_TRUE(n > other);
}
