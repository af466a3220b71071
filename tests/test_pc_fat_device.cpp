// A block device as the volume: an image attached to a loop device (losetup, where the
// machine allows it; the test is skipped with the reason where it does not). The
// device is held exclusively while open, read as an image of its size and changed as a
// file would be; the image behind it then reads as mtools and fsck.fat expect.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "pc/drive/drive.h"
#include "pc/fat/fat.h"
#include "tests/support/fat_image.h"

using namespace fat_image;
namespace fat = pc::fat;

namespace {

// An image attached to a free loop device for as long as it lives.
struct loop {
    std::string device, why;
    explicit loop(const std::string& image) {
        const ran r = run({"losetup", "-f", "--show", image});
        if (r.status == 0 && r.out.rfind("/dev/", 0) == 0) device = r.out.substr(0, r.out.find('\n'));
        else why = r.out.empty() ? "losetup ended " + std::to_string(r.status) : r.out;
    }
    ~loop() {
        if (!device.empty()) run({"losetup", "-d", device});
    }
};

}  // namespace

TEST(FatDevice, ALoopDeviceIsAVolume) {
    const fresh f(16);
    const std::string& img = f.img;
    mkdirs(img, "::DOS");
    put(img, "::DOS/A.TXT", "alpha");
    put(img, "::B.TXT", pattern(3000, 1));
    put(img, "::Long File Name.txt", "long");
    const loop l(img);
    if (l.device.empty()) GTEST_SKIP() << "no loop device here: " << l.why;
    {
        fat::volume v;
        std::string error;
        ASSERT_TRUE(fat::open(v, l.device, 0, error)) << error;
        EXPECT_TRUE(v.device);
        // Held exclusively: another exclusive open, as a mount would make, is refused.
        const int other = ::open(l.device.c_str(), O_RDONLY | O_EXCL);
        EXPECT_LT(other, 0);
        if (other >= 0) ::close(other);
        fat::volume second;
        EXPECT_FALSE(fat::open(second, l.device, 0, error));
        EXPECT_NE(error.find("in use"), std::string::npos) << error;

        std::vector<fat::entry> root;
        ASSERT_EQ(fat::list(v, {}, root), 0);
        ASSERT_EQ(root.size(), 3u);
        fat::file fl;
        ASSERT_EQ(fat::open_read(v, {}, "B.TXT", fl), 0);
        std::string got(3000, '\0');
        std::size_t n = 0;
        ASSERT_EQ(fat::read(v, fl, got.data(), got.size(), n), 0);
        EXPECT_TRUE(got.substr(0, n) == pattern(3000, 1).substr(0, n));
        // Another program writes through the device (a device's times stand still, so
        // its first FAT sector tells): what is listed next is the device as it stands,
        // and the change after it leaves the other program's file whole.
        put(l.device, "::NEW.BIN", pattern(5000, 2));
        fat::entry e;
        EXPECT_EQ(fat::lookup(v, {}, "NEW.BIN", e), 0);
        EXPECT_EQ(e.size, 5000u);
        // Changes of every kind, slots and FAT alike written sector by sector.
        EXPECT_EQ(fat::remove(v, {"DOS"}, "A.TXT"), 0);
        EXPECT_EQ(fat::rename(v, {}, "LONGFI~1.TXT", {}, "SHORT.TXT"), 0);
        EXPECT_EQ(fat::rename(v, {}, "B.TXT", {"DOS"}, "B.TXT"), 0);
        EXPECT_EQ(fat::set_attr(v, {"DOS"}, "B.TXT", fat::attr::read_only), 0);
    }
    // The drive takes the device as it takes an image file.
    std::string error;
    ASSERT_TRUE(pc::drive::mount(l.device, error)) << error;
    std::vector<pc::drive::entry> dos;
    EXPECT_EQ(pc::drive::list({"DOS"}, dos), 0);
    EXPECT_EQ(dos.size(), 3u);
    std::vector<pc::drive::entry> root;
    EXPECT_EQ(pc::drive::list({}, root), 0);
    EXPECT_EQ(root.size(), 3u);
    pc::drive::unmount();

    expect_clean(img);
    EXPECT_EQ(mdir_names(img, "::"), (std::vector<std::string>{"DOS", "SHORT.TXT", "NEW.BIN"}));
    EXPECT_TRUE(mtype(img, "::NEW.BIN") == pattern(5000, 2));
    EXPECT_EQ(mdir_names(img, "::DOS"), (std::vector<std::string>{".", "..", "B.TXT"}));
    EXPECT_TRUE(mtype(img, "::DOS/B.TXT") == pattern(3000, 1));
    EXPECT_EQ(mattrib(img, "::DOS/B.TXT"), "R");  // the byte as given
}

TEST(FatDevice, AWriteByAnotherPathToTheMediumIsSeenBeforeAChange) {
    // The device's own page cache holds what the walk read; a write through the file
    // behind the loop device, or through a second loop device on that file, never
    // reaches it. The delete that follows must not write those old sectors back.
    for (bool through_second : {false, true}) {
        SCOPED_TRACE(through_second ? "through a second loop device" : "through the image file");
        const fresh f(16);
        mkdirs(f.img, "::A");
        put(f.img, "::A/B.TXT", pattern(3000, 1));
        put(f.img, "::A/C.TXT", "charlie");
        const loop l(f.img);
        if (l.device.empty()) GTEST_SKIP() << "no loop device here: " << l.why;
        std::unique_ptr<loop> second;
        if (through_second) {
            second = std::make_unique<loop>(f.img);
            if (second->device.empty()) GTEST_SKIP() << "no second loop device here: " << second->why;
        }
        {
            opened o(l.device);
            std::vector<fat::entry> out;
            ASSERT_EQ(fat::list(o.v, {}, out), 0);
            ASSERT_EQ(fat::list(o.v, {"A"}, out), 0);
            put(through_second ? second->device : f.img, "::A/NEW.BIN", pattern(5000, 2));
            fat::entry e;
            EXPECT_EQ(fat::lookup(o.v, {"A"}, "NEW.BIN", e), 0);
            EXPECT_EQ(fat::remove(o.v, {"A"}, "B.TXT"), 0);
        }
        second.reset();
        EXPECT_EQ(mdir_names(f.img, "::A"), (std::vector<std::string>{".", "..", "C.TXT", "NEW.BIN"}));
        EXPECT_TRUE(mtype(f.img, "::A/NEW.BIN") == pattern(5000, 2)) << "the other program's file changed";
        expect_clean(f.img);
    }
}

TEST(FatDevice, ALoopDeviceAndTheFileBehindItAreOneMediumUnderOneLock) {
    const fresh f(16);
    put(f.img, "::A.TXT", "alpha");
    const loop l(f.img);
    if (l.device.empty()) GTEST_SKIP() << "no loop device here: " << l.why;
    const std::uint64_t before = checksum(f.img);
    struct row {
        const char* what;
        std::string first, second;
    };
    const row rows[] = {{"the device first", l.device, f.img}, {"the file first", f.img, l.device}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fat::volume held;
        std::string error;
        ASSERT_TRUE(fat::open(held, r.first, 0, error)) << error;
        fat::volume other;
        EXPECT_FALSE(fat::open(other, r.second, 0, error));
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_NE(error.find("is in use"), std::string::npos) << error;
        // With the file read-only (0444), each name still keeps the other out.
        fat::close(held);
        ASSERT_EQ(::chmod(f.img.c_str(), 0444), 0);
        ASSERT_TRUE(fat::open(held, r.first, 0, error)) << error;
        EXPECT_FALSE(fat::open(other, r.second, 0, error));
        fat::close(held);
        ASSERT_EQ(::chmod(f.img.c_str(), 0644), 0);
        // Once let go, the other name opens.
        ASSERT_TRUE(fat::open(other, r.second, 0, error)) << error;
    }
    EXPECT_EQ(checksum(f.img), before);
}
