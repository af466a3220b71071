// The image changed is the image at its path: another program that copies the image,
// changes the copy and moves it over the original (or removes the image) while the
// volume is open leaves Vardolin holding a file no path names. Every change is then
// refused and writes nothing, neither to the new image nor to the old one, and the
// drive says so once the run has ended.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "pc/drive/drive.h"
#include "pc/fat/fat.h"
#include "tests/support/fat_image.h"

using namespace fat_image;
namespace drive = pc::drive;
namespace err = pc::fat::err;

TEST(FatAtPath, AChangeIsRefusedOnceTheImageWasReplacedOrRemoved) {
    struct row {
        const char* what;
        bool replaced;  // else removed
    };
    for (const row r : {row{"replaced", true}, row{"removed", false}}) {
        SCOPED_TRACE(r.what);
        const fresh f(16);
        mkdirs(f.img, "::DOS");
        put(f.img, "::DOS/B.TXT", "bravo");
        put(f.img, "::C.TXT", "charlie");
        const std::string old = f.s.at("old.img"), made = f.s.at("new.img");
        ASSERT_EQ(::link(f.img.c_str(), old.c_str()), 0);  // the first image, kept by a second name
        const std::uint64_t old_sum = checksum(old);
        std::string error;
        ASSERT_TRUE(drive::mount(f.img, error)) << error;
        std::vector<drive::entry> out;
        ASSERT_EQ(drive::list({"DOS"}, out), 0);
        EXPECT_EQ(drive::after_run_note(), "");
        std::uint64_t made_sum = 0;
        if (r.replaced) {
            // What the other program does: cp img new; mcopy ... new; mv new img.
            copy(f.img, made);
            put(made, "::DOS/NEW.BIN", pattern(5000, 2));
            made_sum = checksum(made);
            ASSERT_EQ(std::rename(made.c_str(), f.img.c_str()), 0);
        } else {
            ASSERT_EQ(::unlink(f.img.c_str()), 0);
        }
        EXPECT_EQ(drive::remove({"DOS"}, "B.TXT"), err::access_denied);
        EXPECT_EQ(drive::rename({}, "C.TXT", {"DOS"}, "C.TXT"), err::access_denied);
        EXPECT_EQ(drive::set_attr({}, "C.TXT", pc::fat::attr::hidden), err::access_denied);
        EXPECT_EQ(drive::after_run_note(), f.img + ": the image was replaced while open; nothing more was written to it");
        drive::unmount();
        EXPECT_EQ(checksum(old), old_sum) << "the image no path names was written";
        if (r.replaced) {
            EXPECT_EQ(checksum(f.img), made_sum) << "the new image differs from what the other program made";
        }
    }
}
