// Another program at the image while the volume stays open: mtools changes it between
// the walk (every directory listed, so the FAT and the directories have been read) and
// a change, and the change must neither write back what it read before nor allocate
// from a free map that no longer holds. The other program's file stays whole and
// fsck.fat finds nothing to mend.
#include <gtest/gtest.h>

#include "pc/fat/fat.h"
#include "tests/support/fat_image.h"

using namespace fat_image;
namespace fat = pc::fat;
namespace err = pc::fat::err;

namespace {

// Lists every directory, as the walk does before the first page.
void walk(fat::volume& v, const fat::path& dir = {}) {
    std::vector<fat::entry> out;
    ASSERT_EQ(fat::list(v, dir, out), 0);
    for (const fat::entry& e : out)
        if ((e.attr & fat::attr::directory) && e.name != "." && e.name != "..") {
            fat::path sub = dir;
            sub.emplace_back(e.name);
            walk(v, sub);
        }
}

void tree(const std::string& img) {
    mkdirs(img, "::DOS");
    mkdirs(img, "::FULL");
    for (int k = 0; k < 14; ++k) put(img, "::FULL/F" + std::to_string(k), "");  // one cluster, full
    put(img, "::DOS/OLD.BIN", pattern(3000, 1));
    put(img, "::DOS/B.TXT", "bravo");
    put(img, "::C.TXT", "charlie");
}

// What mtools does while Vardolin waits at the page: a file goes, a longer one comes.
void other_program(const std::string& img) {
    must({"mdel", "-i", img, "::DOS/OLD.BIN"});
    put(img, "::DOS/NEW.BIN", pattern(9000, 2));
}

}  // namespace

TEST(FatOthers, AChangeAfterAnotherProgramWroteKeepsItsFileWhole) {
    struct step {
        const char* what;
        int (*change)(fat::volume&);
    };
    const step steps[] = {
        {"delete", [](fat::volume& v) { return fat::remove(v, {"DOS"}, "B.TXT"); }},
        {"rename in place", [](fat::volume& v) { return fat::rename(v, {"DOS"}, "B.TXT", {"DOS"}, "D.TXT"); }},
        {"move into a full directory",
         [](fat::volume& v) { return fat::rename(v, {}, "C.TXT", {"FULL"}, "C.TXT"); }},
    };
    for (int bits : {16, 32})
        for (const step& s : steps) {
            SCOPED_TRACE(std::to_string(bits) + " " + s.what);
            const fresh f(bits);
            tree(f.img);
            {
                opened o(f.img);
                walk(o.v);
                other_program(f.img);
                ASSERT_EQ(s.change(o.v), 0);
                // What the volume lists now is the image as it stands.
                fat::entry e;
                EXPECT_EQ(fat::lookup(o.v, {"DOS"}, "NEW.BIN", e), 0);
                EXPECT_EQ(e.size, 9000u);
                EXPECT_EQ(fat::lookup(o.v, {"DOS"}, "OLD.BIN", e), err::file_not_found);
            }
            EXPECT_TRUE(mtype(f.img, "::DOS/NEW.BIN") == pattern(9000, 2)) << "the other program's file changed";
            expect_clean(f.img);
        }
}
