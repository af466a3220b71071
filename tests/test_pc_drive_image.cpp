// A FAT image as the drive, seen through the DOS services: what mounts and what is
// refused (the refused file untouched), find first/next in slot order with the stored
// fields and the label only when asked for, files read along fragmented chains, the
// current directory over the image's names, redirections, changes that answer as the
// host tree answers for the same cases, and runs that change nothing writing nothing.
// Images are made with mkfs.fat and mtools, judged with fsck.fat.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <fstream>
#include <map>

#include "pc/dos/dos.h"
#include "pc/drive/drive.h"
#include "pc/machine.h"
#include "tests/support/dos_fixture.h"
#include "tests/support/drive_fixture.h"
#include "tests/support/fat_image.h"
#include "tests/support/temp_tree.h"

using namespace dos_test;
using namespace fat_image;
namespace drive = pc::drive;

namespace {

// Mounts img, or one partition of it, and starts the machine in its root directory. A failed
// ASSERT_ leaves just this helper, not the test that called it, so the test's own checks still run
// afterwards.
void boot_image(const std::string& img, int partition = 0) {
    std::string error;
    ASSERT_TRUE(drive::mount(img, error, partition)) << error;
    ASSERT_TRUE(pc::dos::set_start_dir("\\", error)) << error;
    pc::machine_reset();
}

// Copies content in as the file at `at`, stamped with a UTC time (TZ is UTC here).
void put_stamped(const std::string& img, const std::string& at, const std::string& content, std::time_t when) {
    // The time travels by way of a host file: utime stamps it and mcopy -m carries its
    // modification time into the image. FAT keeps seconds in steps of two, so an odd second comes
    // back rounded down.
    const std::string host = img + ".stamped";
    // The unnamed stream closes at the end of this statement, so the content is on the host before
    // utime sets the time. A stream still open could write later and move the time again.
    std::ofstream(host, std::ios::binary) << content;
    const utimbuf times{when, when};
    ASSERT_EQ(::utime(host.c_str(), &times), 0);
    must({"mcopy", "-o", "-m", "-i", img, host, at});
    std::remove(host.c_str());
}

// Every entry find gives for pattern and mask: name, attribute, time, date, size.
struct found_entry {
    std::string name;
    // time and date hold the packed DOS words as find returns them, so expected values are built
    // with dos_time and dos_date.
    unsigned attr, time, date, size;
    bool operator==(const found_entry&) const = default;
};
// gtest prints a mismatch through this. The attribute, time and date come out in hex and the size
// in decimal, hence the switch back to std::dec.
std::ostream& operator<<(std::ostream& o, const found_entry& f) {
    return o << f.name << " " << std::hex << f.attr << " " << f.time << " " << f.date << " " << std::dec << f.size;
}

// Runs a whole search through one 43-byte transfer area, which find next also takes its position
// from. Any code but 0 ends the loop, so "no such directory" and "no more files" both give a
// shorter or empty list. Tests that care which one it was call dos_find_first themselves.
std::vector<found_entry> find_all(const std::string& pattern, std::uint16_t mask) {
    std::uint8_t block[43] = {};
    dos_set_dta(block);
    std::vector<found_entry> out;
    for (int e = dos_find_first(pattern, mask); e == 0; e = dos_find_next()) {
        // Words are stored low byte first, and the size is two of them. A size of 1000 (3E8h) has
        // E8 03 at 1Ah and 00 00 at 1Ch. The result is unsigned, so the high word can be shifted
        // up by 16 without overflowing an int.
        auto word = [&](int at) { return unsigned(block[at] | block[at + 1] << 8); };
        out.push_back({found_name(block), block[0x15], word(0x16), word(0x18), word(0x1A) | word(0x1C) << 16});
    }
    return out;
}

// The default mask 37h is read-only 01h, hidden 02h, system 04h, directory 10h and archive 20h
// together. It lacks 08h, so the volume label stays out of the list.
std::vector<std::string> names_found(const std::string& pattern, std::uint16_t mask = 0x37) {
    std::vector<std::string> out;
    for (const auto& f : find_all(pattern, mask)) out.push_back(f.name);
    return out;
}

// Hours go in bits 11-15, minutes in 5-10, half seconds in 0-4. 9:30:12 gives 4800h | 3C0h | 6 =
// 4BC6h.
unsigned dos_time(int h, int m, int s) { return unsigned(h << 11 | m << 5 | s / 2); }
// The year counts from 1980 in seven bits, so the range is 1980 to 2107. 31 May 1994 gives 14 << 9
// | 5 << 5 | 31 = 1CBFh. Nothing is masked: a year outside the range would spill out of the 16-bit
// word.
unsigned dos_date(int y, int mo, int d) { return unsigned((y - 1980) << 9 | mo << 5 | d); }

// Reads a file from start to end in requests of chunk bytes, appending what each read really gave.
// The checks are EXPECT_ because ASSERT_ cannot be used in a function that returns a value.
std::string read_through_handle(const std::string& path, std::uint16_t chunk) {
    std::uint16_t h = 0;
    EXPECT_EQ(dos_open(path, 0, h), 0) << path;
    std::string out;
    std::vector<char> buf(chunk);
    for (;;) {
        // Set back to 0 for each read, so a read that fails without storing a count ends the loop
        // instead of repeating the last piece.
        std::uint16_t got = 0;
        EXPECT_EQ(dos_read(h, buf.data(), chunk, got), 0);
        if (got == 0) break;
        out.append(buf.data(), got);
    }
    EXPECT_EQ(dos_close(h), 0);
    return out;
}

struct stamp {
    struct timespec atime, mtime, ctime;
};
// Takes the times from the inode, which does not read the file's data and so leaves the access
// time as it was.
stamp stamp_of(const std::string& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return {st.st_atim, st.st_mtim, st.st_ctim};
}
// timespec is a plain C struct with no == of its own. Both parts are compared, so a change within
// the same second still shows.
bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The time zone is fixed to UTC because FAT stores local time without a zone. The UTC times given
// to put_stamped then come back from find as the same hours and dates.
class DriveImage : public ::testing::Test {
protected:
    void SetUp() override { support::use_tz("UTC"); }
    void TearDown() override {
        // Lets go of the image (and its lock) before its folder goes.
        std::string error;
        drive::mount(s.at(""), error);
    }
    scratch s;
};

TEST_F(DriveImage, ImagesOfEveryTypeMountAndOtherFilesAreRefusedUntouched) {
    // The three FAT types are mounted one after another with no unmount between, so each mount
    // also has to replace the one before it.
    for (int bits : {12, 16, 32}) {
        SCOPED_TRACE(bits);
        const std::string img = s.at("v" + std::to_string(bits) + ".img");
        make(img, bits);
        put(img, "::HELLO.TXT", "hello");
        boot_image(img);
        EXPECT_TRUE(drive::mounted());
        EXPECT_EQ(names_found("*.*"), (std::vector<std::string>{"HELLO.TXT"}));
        EXPECT_EQ(pc::dos::current_dir(), "\\");
    }

    const std::string text = s.at("notes.txt"), zeros = s.at("zeros.img"), link = s.at("link.img");
    std::ofstream(text) << std::string(4096, 'x');
    std::ofstream(zeros, std::ios::binary) << std::string(1474560, '\0');
    // The link points at an image that mounted a moment ago, so it is refused for being a link and
    // not for its contents.
    ASSERT_EQ(::symlink(s.at("v12.img").c_str(), link.c_str()), 0);
    const std::string plain = s.at("plain.img");
    make(plain, 12);
    struct {
        std::string file;
        int partition;
        const char* says;
    } refused[] = {
        {text, 0, "no FAT boot sector"},
        {zeros, 0, "no FAT boot sector"},
        {s.at("missing.img"), 0, "No such file or directory"},
        {link, 0, "is a symbolic link"},
        {plain, 2, "is a FAT volume, not a partitioned disk"},
        {s.at(""), 1, "is a directory; --partition 1 needs a disk image"},
        {"/dev/null", 0, "is not a regular file"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.file);
        struct stat st {};
        // lstat does not follow the link, so the link, the directory, the device and the missing
        // name all count as not regular. For these only the refusal and its message are checked.
        const bool regular = ::lstat(c.file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        // An access time before the change time: a read would move it on.
        const timespec old[2] = {{1000000, 0}, {0, UTIME_OMIT}};
        // The checksum reads the file and may move its access time, so it is taken before the
        // times are set. The one afterwards likewise waits until the times have been taken.
        const std::uint64_t sum = regular ? checksum(c.file) : 0;
        if (regular) {
            ASSERT_EQ(::utimensat(AT_FDCWD, c.file.c_str(), old, 0), 0);
        }
        // Taken after utimensat, because setting the access time itself moves the change time to
        // now.
        const stamp before = regular ? stamp_of(c.file) : stamp{};
        std::string error;
        EXPECT_FALSE(drive::mount(c.file, error, c.partition));
        // The last FAT32 image was still mounted when the loop began. A refused mount therefore
        // leaves no drive at all, rather than the previous one.
        EXPECT_FALSE(drive::mounted());
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // The message begins with the file's name, at position 0, and stays on one line.
        EXPECT_EQ(error.find(c.file), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        if (!regular) continue;
        const stamp after = stamp_of(c.file);
        EXPECT_TRUE(same_time(before.atime, after.atime) && same_time(before.mtime, after.mtime) &&
                    same_time(before.ctime, after.ctime));
        EXPECT_EQ(checksum(c.file), sum);
    }

    // Locked by another holder: refused; once let go, taken.
    {
        // The holder keeps the image to the end of this block. The mount after the block succeeds
        // because the holder is gone by then.
        opened holder(plain);
        std::string error;
        EXPECT_FALSE(drive::mount(plain, error));
        EXPECT_NE(error.find("is in use by another program"), std::string::npos) << error;
    }
    boot_image(plain);
    // A directory after an image: the image is let go.
    support::temp_tree t;
    t.file("a.txt");
    std::string error;
    ASSERT_TRUE(drive::mount(t.root(), error)) << error;
    opened again(plain);
    EXPECT_GE(again.v.fd, 0);
}

TEST_F(DriveImage, FindGivesSlotOrderStoredFieldsAndTheLabelOnlyWhenAsked) {
    const std::string img = s.at("v.img");
    make(img, 16, {"-n", "MY DISK"});
    mkdirs(img, "::ZED");
    put_stamped(img, "::B.TXT", "bee", support::utc(1994, 5, 31, 9, 30, 12));
    put_stamped(img, "::GONE.TXT", "gone", support::utc(1990, 1, 1, 0, 0, 0));
    // 2107 is the last year a FAT date can hold, and the 58th second the last its time can.
    put_stamped(img, "::A long name.text", std::string(1000, 'l'), support::utc(2107, 12, 31, 23, 59, 58));
    put_stamped(img, "::A.TXT", "a", support::utc(1980, 1, 1, 0, 0, 0));
    put(img, "::ZED/Out of here.txt", "out");  // a long name, then deleted: four free slots
    // Written before the long name is deleted, so it lies behind the freed slots. The listing of
    // ZED must step over deleted slots and not take the first one for the end.
    put_stamped(img, "::ZED/IN.TXT", "in", support::utc(2000, 2, 29, 12, 0, 0));
    must({"mdel", "-i", img, "::ZED/Out of here.txt"});
    must({"mdel", "-i", img, "::GONE.TXT"});
    put_stamped(img, "::LATER.TXT", "later", support::utc(2001, 7, 4, 15, 42, 1));  // takes GONE's slot
    // Together with the archive bit a new file gets, B.TXT ends as 23h. A.TXT loses its archive
    // bit on the next line and ends as 04h.
    must({"mattrib", "-i", img, "+r", "+h", "::B.TXT"});
    must({"mattrib", "-i", img, "+s", "-a", "::A.TXT"});
    boot_image(img);

    // The order of the slots, as mdir lists them.
    std::vector<std::string> expected;
    for (const auto& l : mdir(img, "::")) expected.push_back(l.name);
    EXPECT_EQ(expected, (std::vector<std::string>{"ZED", "B.TXT", "LATER.TXT", "ALONGN~1.TEX", "A.TXT"}));
    EXPECT_EQ(names_found("*.*"), expected);
    // Mask 10h adds directories to the ordinary files. B.TXT is hidden and A.TXT is system, so
    // both drop out; LATER.TXT has the archive bit and still shows, so that bit does not hide a
    // file.
    EXPECT_EQ(names_found("*.*", 0x10), (std::vector<std::string>{"ZED", "LATER.TXT", "ALONGN~1.TEX"}));
    EXPECT_EQ(names_found("?.TXT"), (std::vector<std::string>{"B.TXT", "A.TXT"}));

    const std::vector<found_entry> all = find_all("*.*", 0x37);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[1], (found_entry{"B.TXT", 0x23, dos_time(9, 30, 12), dos_date(1994, 5, 31), 3}));
    // Stamped at 15:42:01, stored as 15:42:00.
    EXPECT_EQ(all[2], (found_entry{"LATER.TXT", 0x20, dos_time(15, 42, 0), dos_date(2001, 7, 4), 5}));
    EXPECT_EQ(all[3], (found_entry{"ALONGN~1.TEX", 0x20, dos_time(23, 59, 58), dos_date(2107, 12, 31), 1000}));
    EXPECT_EQ(all[4], (found_entry{"A.TXT", 0x04, dos_time(0, 0, 0), dos_date(1980, 1, 1), 1}));
    EXPECT_EQ(all[0].attr, 0x10u);
    EXPECT_EQ(all[0].size, 0u);
    // One entry by its name: the same fields.
    EXPECT_EQ(find_all("B.TXT", 0x37), (std::vector<found_entry>{all[1]}));
    EXPECT_EQ(find_all("B.TXT", 0x00), std::vector<found_entry>{});  // hidden

    // The label: alone for 08h, among the rest when the mask holds 08h, else never.
    const std::vector<found_entry> label = find_all("*.*", 0x08);
    ASSERT_EQ(label.size(), 1u);
    EXPECT_EQ(label[0].name, "MY DISK");
    EXPECT_EQ(label[0].attr, 0x08u);
    // The label is an entry of the root like the others, so with 3Fh it comes in slot order, here
    // first, and makes six of the five names.
    EXPECT_EQ(names_found("*.*", 0x3F).front(), "MY DISK");
    EXPECT_EQ(names_found("*.*", 0x3F).size(), 6u);
    EXPECT_EQ(names_found("MY*", 0x08), (std::vector<std::string>{"MY DISK"}));
    // Without 08h in the mask the label does not match even by its own name: 12h, no more files.
    EXPECT_EQ(dos_find_first("MY*", 0x37), 0x12);
    EXPECT_EQ(dos_find_first("NOLABEL", 0x08), 0x12);
    // Searched for alone, the label is the root's from any directory; with other bits a
    // subdirectory's own listing, which has none.
    EXPECT_EQ(names_found("ZED\\*.*", 0x08), (std::vector<std::string>{"MY DISK"}));
    EXPECT_EQ(names_found("\\ZED\\MY*", 0x08), (std::vector<std::string>{"MY DISK"}));
    EXPECT_EQ(names_found("ZED\\*.*", 0x18), (std::vector<std::string>{".", "..", "IN.TXT"}));
    // Though the label would come from the root, the directory in the path must exist: 03h, path
    // not found.
    EXPECT_EQ(dos_find_first("NONE\\*.*", 0x08), 0x03);

    // A subdirectory: "." and ".." as stored, first.
    EXPECT_EQ(names_found("ZED\\*.*"), (std::vector<std::string>{".", "..", "IN.TXT"}));
    EXPECT_EQ(find_all("ZED\\IN.TXT", 0x37),
              (std::vector<found_entry>{{"IN.TXT", 0x20, dos_time(12, 0, 0), dos_date(2000, 2, 29), 2}}));
    EXPECT_EQ(dos_find_first("NONE\\*.*", 0x37), 0x03);
    EXPECT_EQ(dos_find_first("*.DOC", 0x37), 0x12);
    // On a host tree the label search finds nothing.
    support::temp_tree t;
    t.file("a.txt");
    support::boot(t);
    EXPECT_EQ(dos_find_first("*.*", 0x08), 0x12);
}

TEST_F(DriveImage, HandlesReadFilesAlongTheirChainsAndDirectoriesByTheImagesNames) {
    const std::string img = s.at("v.img");
    make(img, 12);  // one sector a cluster
    mkdirs(img, "::DOS");
    mkdirs(img, "::DOS/UTIL");
    put(img, "::DOS/A.DAT", pattern(3 * 512, 1));
    put(img, "::DOS/B.DAT", pattern(3 * 512, 2));
    put(img, "::DOS/C.DAT", pattern(2 * 512, 3));
    must({"mdel", "-i", img, "::DOS/B.DAT"});
    const std::string big = pattern(150 * 1024 + 17, 4);  // in B's hole, then after C
    put(img, "::DOS/UTIL/BIG.DAT", big);
    put(img, "::EMPTY.DAT", "");
    boot_image(img);

    for (std::uint16_t chunk : {1, 7, 511, 512, 4096, 65535})
        EXPECT_EQ(read_through_handle("\\DOS\\UTIL\\BIG.DAT", chunk), big) << chunk;
    EXPECT_EQ(read_through_handle("DOS\\C.DAT", 100), pattern(2 * 512, 3));
    EXPECT_EQ(read_through_handle("EMPTY.DAT", 16), "");
    std::uint16_t h = 0;
    EXPECT_EQ(dos_open("DOS", 0, h), 0x05);
    EXPECT_EQ(dos_open("DOS\\B.DAT", 0, h), 0x02);
    EXPECT_EQ(dos_open("NONE\\A.DAT", 0, h), 0x03);
    EXPECT_EQ(dos_open("DOS\\A.DAT", 2, h), 0x05);

    EXPECT_EQ(dos_chdir("\\DOS\\UTIL"), 0);
    EXPECT_EQ(dos_getcwd(), "DOS\\UTIL");
    EXPECT_EQ(read_through_handle("..\\A.DAT", 4096), pattern(3 * 512, 1));
    EXPECT_EQ(dos_chdir("..\\NONE"), 0x03);
    EXPECT_EQ(dos_chdir("\\DOS\\A.DAT"), 0x03);
    EXPECT_EQ(dos_getcwd(), "DOS\\UTIL");
    std::string error;
    EXPECT_TRUE(pc::dos::set_start_dir("\\dos", error)) << error;
    EXPECT_FALSE(pc::dos::set_start_dir("\\NONE", error));
    // The host's current directory is never on an image: the start is the root.
    pc::dos::start_from_host_cwd();
    EXPECT_EQ(pc::dos::current_dir(), "\\");

    // Standard input from a file of the image; standard output refused onto a directory
    // or into one that is missing, with nothing written.
    pc::machine_reset();
    ASSERT_EQ(pc::dos::redirect_stdin("\\DOS\\C.DAT"), 0);
    std::vector<char> in(2000);
    std::uint16_t got = 0;
    EXPECT_EQ(dos_read(0, in.data(), 2000, got), 0);
    EXPECT_EQ(std::string(in.data(), got), pattern(2 * 512, 3));
    const std::uint64_t sum = checksum(img);
    EXPECT_EQ(pc::dos::redirect_stdout("DOS", false), 0x05);
    EXPECT_EQ(pc::dos::redirect_stdout("NONE\\X.TXT", true), 0x03);
    EXPECT_EQ(checksum(img), sum);
}

// The same tree on the host and in an image, and each change made on both: the answers
// agree, and so do the trees afterwards.
TEST_F(DriveImage, ChangesAnswerAsTheHostTreeAnswers) {
    support::temp_tree t;
    // The host tree keeps DOS attributes such as hidden and system in user xattrs. Without them
    // the two trees could not agree.
    if (!drive_fixture::user_xattrs(t.root())) GTEST_SKIP() << "no user xattrs here";
    const std::string img = s.at("v.img");
    make(img, 32);
    for (const char* d : {"DOS", "DOS/OLD", "UTIL", "CUR"}) {
        t.dir(d);
        mkdirs(img, std::string("::") + d);
    }
    for (const char* f : {"A.TXT", "B.TXT", "RO.TXT", "DOS/A.TXT", "DOS/OLD/X.TXT", "UTIL/U.TXT"}) {
        // Each file holds its own starting path, so its contents still tell where it came from
        // after renames and moves.
        t.file(f, f);
        put(img, std::string("::") + f, f);
    }
    t.read_only("RO.TXT");
    must({"mattrib", "-i", img, "+r", "::RO.TXT"});

    struct change {
        const char* what;
        std::function<int()> call;
    };
    // The order matters, as each change works on what the earlier ones left. RO.TXT can be deleted
    // late in the list because its read-only bit was cleared first, and A.TXT has to survive the
    // refused renames to be renamed in place.
    const change changes[] = {
        {"delete a missing file", [] { return dos_delete("NONE.TXT"); }},
        {"delete in a missing directory", [] { return dos_delete("NONE\\A.TXT"); }},
        {"delete a directory", [] { return dos_delete("DOS"); }},
        {"delete read-only", [] { return dos_delete("RO.TXT"); }},
        {"delete with a wildcard", [] { return dos_delete("*.TXT"); }},
        {"delete", [] { return dos_delete("B.TXT"); }},
        {"attributes of a missing file", [] { return dos_set_attr("NONE.TXT", 0x20); }},
        {"attributes with the directory bit", [] { return dos_set_attr("A.TXT", 0x10); }},
        {"attributes with the label bit", [] { return dos_set_attr("A.TXT", 0x08); }},
        {"clear read-only", [] { return dos_set_attr("RO.TXT", 0x20); }},
        {"hidden and system", [] { return dos_set_attr("DOS\\A.TXT", 0x26); }},
        {"delete once writable", [] { return dos_delete("RO.TXT"); }},
        {"rename onto an existing name", [] { return dos_rename("A.TXT", "DOS\\A.TXT"); }},
        {"rename onto itself", [] { return dos_rename("A.TXT", "A.TXT"); }},
        {"rename into a missing directory", [] { return dos_rename("A.TXT", "NONE\\A.TXT"); }},
        {"rename a missing file", [] { return dos_rename("NONE.TXT", "N.TXT"); }},
        {"rename to a bad name", [] { return dos_rename("A.TXT", "A+B.TXT"); }},
        {"rename to a wildcard", [] { return dos_rename("A.TXT", "A?.TXT"); }},
        {"rename to another drive", [] { return dos_rename("A.TXT", "D:\\A.TXT"); }},
        {"move a directory", [] { return dos_rename("DOS\\OLD", "UTIL\\OLD"); }},
        {"move the current directory", [] { return dos_rename("CUR", "UTIL\\CUR"); }},
        {"rename in place", [] { return dos_rename("A.TXT", "NEW.TXT"); }},
        {"rename a directory in place", [] { return dos_rename("DOS\\OLD", "DOS\\NEWER"); }},
        {"move a file", [] { return dos_rename("DOS\\A.TXT", "\\UTIL\\MOVED.TXT"); }},
        {"move a file up", [] { return dos_rename("\\UTIL\\U.TXT", "..\\U.TXT"); }},
    };
    // Answers are looked up by description in the second run, so two changes must not share one.
    std::map<std::string, int> on_host;
    support::boot(t);
    ASSERT_EQ(dos_chdir("CUR"), 0);
    ASSERT_EQ(dos_chdir(".."), 0);
    for (const auto& c : changes) {
        // This case needs CUR as the current directory. Going back to the root after each change
        // keeps the relative names of the next one meaning the same in both runs.
        if (std::string(c.what) == "move the current directory") dos_chdir("\\CUR");
        on_host[c.what] = c.call();
        dos_chdir("\\");
    }
    // Gives path, attribute and size for every entry in these directories. Times are left out,
    // since the two trees were made separately and may differ there.
    auto listing = [] {
        std::vector<std::string> out;
        for (const char* dir : {"", "DOS\\", "DOS\\NEWER\\", "UTIL\\", "CUR\\"}) {
            std::vector<std::string> here;
            for (const auto& f : find_all(std::string(dir) + "*.*", 0x37))
                here.push_back(dir + f.name + " " + std::to_string(f.attr) + " " + std::to_string(f.size));
            std::sort(here.begin(), here.end());  // the host's order is by name, the image's by slot
            out.insert(out.end(), here.begin(), here.end());
        }
        return out;
    };
    // Must be taken before the image is mounted, because listing reads whichever drive is current.
    const std::vector<std::string> host_after = listing();

    boot_image(img);
    for (const auto& c : changes) {
        if (std::string(c.what) == "move the current directory") dos_chdir("\\CUR");
        EXPECT_EQ(c.call(), on_host[c.what]) << c.what;
        dos_chdir("\\");
    }
    EXPECT_EQ(listing(), host_after);
    expect_clean(img);
    // mtools reads the image file while it is still mounted, so the changes must already have
    // reached it.
    EXPECT_EQ(mtype(img, "::UTIL/MOVED.TXT"), "DOS/A.TXT");
    EXPECT_EQ(mtype(img, "::NEW.TXT"), "A.TXT");
    // The attributes 26h set before the move, archive, system and hidden, went with the file.
    EXPECT_EQ(mattrib(img, "::UTIL/MOVED.TXT"), "ASH");
}

TEST_F(DriveImage, RunsThatChangeNothingWriteNothing) {
    const std::string img = s.at("v.img");
    make(img, 12);
    mkdirs(img, "::DOS");
    put(img, "::DOS/A.TXT", "a");
    put(img, "::RO.TXT", "ro");
    must({"mattrib", "-i", img, "+r", "::RO.TXT"});
    const std::uint64_t sum = checksum(img);
    // An access time before the change time, so that any read that may move it does
    // (relatime), and nothing but the drive reads the image until the times are taken.
    const timespec times[2] = {{978307200, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, img.c_str(), times, 0), 0);
    const stamp before = stamp_of(img);
    boot_image(img);
    EXPECT_EQ(names_found("*.*").size(), 2u);
    // ".", ".." and A.TXT.
    EXPECT_EQ(names_found("DOS\\*.*").size(), 3u);
    EXPECT_EQ(read_through_handle("DOS\\A.TXT", 10), "a");
    // These calls ask for changes but must leave the image as it is: a read-only file is not
    // deleted, an existing target is not replaced, and a directory does not go inside itself.
    EXPECT_EQ(dos_delete("RO.TXT"), 0x05);
    EXPECT_EQ(dos_rename("RO.TXT", "DOS\\A.TXT"), 0x05);
    EXPECT_EQ(dos_set_attr("RO.TXT", 0x21), 0);  // as it is already
    EXPECT_EQ(dos_rename("DOS", "DOS\\SUB"), 0x05);
    std::string error;
    // Mounting the folder lets go of the image before the times are taken, so a write put off
    // until then would be seen too.
    ASSERT_TRUE(drive::mount(s.at(""), error)) << error;
    const stamp after = stamp_of(img);
    EXPECT_TRUE(same_time(before.mtime, after.mtime) && same_time(before.ctime, after.ctime) &&
                same_time(before.atime, after.atime));
    EXPECT_EQ(checksum(img), sum);
}

TEST_F(DriveImage, AnImageThatCannotBeWrittenIsReadAndRefusesEveryChange) {
    support::temp_tree t;
    const std::string img = t.at("ro.img");
    make(img, 16);
    put(img, "::A.TXT", "a");
    // The immutable flag stops writes even by root, which a read-only mode would not. It has to
    // come after the image is made and filled, and setting it needs privileges and a file system
    // that supports it.
    if (!t.immutable("ro.img", true)) GTEST_SKIP() << "no immutable files here";
    boot_image(img);
    EXPECT_EQ(read_through_handle("A.TXT", 10), "a");
    EXPECT_EQ(dos_delete("A.TXT"), 0x05);
    EXPECT_EQ(dos_set_attr("A.TXT", 0x21), 0x05);
    EXPECT_EQ(dos_rename("A.TXT", "B.TXT"), 0x05);
    // A missing file is still reported as missing, 02h, and not as access denied.
    EXPECT_EQ(dos_delete("NONE.TXT"), 0x02);
    std::string error;
    ASSERT_TRUE(drive::mount(s.at(""), error)) << error;
    // The flag must come off again, or the image could not be deleted with its folder.
    t.immutable("ro.img", false);
    EXPECT_EQ(mdir_names(img, "::"), (std::vector<std::string>{"A.TXT"}));
}

}  // namespace
