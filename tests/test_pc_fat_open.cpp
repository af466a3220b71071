// Opening FAT images: the type by cluster count, boot sectors and host files refused
// with their reason, the lock, MBR partitions, and a read-only image.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <regex>

#include "pc/fat/fat.h"
#include "tests/support/fat_image.h"

using namespace fat_image;
namespace fat = pc::fat;

namespace {

std::vector<std::uint8_t> le16(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8)}; }
std::vector<std::uint8_t> le32(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

// The cluster count fsck.fat reports ("N files, used/total clusters").
std::uint32_t fsck_clusters(const std::string& image) {
    // Output without such text gives 0, so the caller's comparison fails with its message instead
    // of std::stoul throwing on an empty match. The group is the total after the slash, not the
    // used count.
    std::smatch m;
    const std::string out = fsck(image).out;
    if (!std::regex_search(out, m, std::regex(R"(\d+/(\d+) clusters)"))) return 0;
    return static_cast<std::uint32_t>(std::stoul(m[1]));
}

// The bracketed text stands for success, so one string comparison covers both outcomes. v is local
// and its destructor gives up the lock on return, so a successful call does not stand in the way
// of the next open.
std::string open_error(const std::string& image, int partition = 0) {
    fat::volume v;
    std::string error;
    if (fat::open(v, image, partition, error)) return "(opened)";
    return error;
}

// A partition table entry: type, first sector, sector count.
void partition(const std::string& image, int n, std::uint8_t type, std::uint32_t lba, std::uint32_t sectors) {
    // The type sits at offset 4 of the 16 bytes; the status byte and both CHS addresses stay zero.
    std::vector<std::uint8_t> e{0x00, 0, 0, 0, type, 0, 0, 0};
    for (auto b : le32(lba)) e.push_back(b);
    for (auto b : le32(sectors)) e.push_back(b);
    // Slots count from 1: n = 2 lands at byte 462 and n = 4 at 494, ending right before the
    // signature at 510. A second call for the same n replaces that entry and leaves the other
    // slots alone.
    patch(image, 446 + 16 * static_cast<std::uint64_t>(n - 1), e);
    patch(image, 510, {0x55, 0xAA});
}

}  // namespace

// By the FAT rules fewer than 4085 clusters means FAT12, fewer than 65525 FAT16, and more than
// that FAT32. fsck.fat's count is an independent check of the number open computes.
TEST(FatOpen, TypeFollowsTheClusterCount) {
    struct kind {
        int bits, kib;
        std::vector<std::string> options;
        fat::fat_type type;
    };
    const kind kinds[] = {
        {12, 1440, {}, fat::fat_type::fat12},
        {12, 2070, {"-s", "1"}, fat::fat_type::fat12},  // 4071 clusters: near the top of FAT12
        {16, 2100, {"-s", "1"}, fat::fat_type::fat16},  // 4125: near the bottom of FAT16
        {16, 8192, {"-s", "1"}, fat::fat_type::fat16},
        {32, 34000, {"-s", "1"}, fat::fat_type::fat32},
    };
    for (const auto& k : kinds) {
        scratch s;
        const std::string img = s.at("v.img");
        make(img, k.bits, k.kib, k.options);
        // Taken before open and compared after close, so a write by either would show.
        const std::uint64_t before = checksum(img);
        fat::volume v;
        std::string error;
        ASSERT_TRUE(fat::open(v, img, 0, error)) << k.bits << ": " << error;
        EXPECT_EQ(v.geo.type, k.type) << k.bits << " " << k.kib;
        EXPECT_EQ(v.geo.clusters, fsck_clusters(img)) << k.bits << " " << k.kib;
        EXPECT_TRUE(v.writable);
        fat::close(v);
        EXPECT_EQ(checksum(img), before) << "opening wrote to the image";
    }
}

TEST(FatOpen, RefusesUnsoundBootSectors) {
    using bytes_at = std::pair<std::uint64_t, std::vector<std::uint8_t>>;
    struct damage {
        int bits;  // the image it is made on
        // A row may need two patches: the FAT size has a 16-bit field at 22 and a 32-bit one at
        // 36, and it is missing only when both are 0.
        std::vector<bytes_at> patches;
        const char* reason;
    };
    // 16484 sectors of 512 bytes are 8439808 bytes, 100 sectors more than the file holds. In the
    // FAT12 row 8000h sectors lift the cluster count into the FAT16 range while the FAT was sized
    // for 1440 KiB; that is the reason expected, although the file is also shorter than such a
    // volume. Root cluster 10000000h has to be reported in full: cut to FAT32's 28 bits it would
    // read as 0.
    const damage cases[] = {
        {16, {{0, {0x00}}}, "no jump instruction"},
        {16, {{11, le16(1000)}}, "bytes per sector 1000"},
        {16, {{11, le16(256)}}, "bytes per sector 256"},
        {16, {{11, le16(8192)}}, "bytes per sector 8192"},
        {16, {{13, {3}}}, "sectors per cluster 3"},
        {16, {{13, {0}}}, "sectors per cluster 0"},
        {16, {{14, le16(0)}}, "no reserved sectors"},
        {16, {{16, {0}}}, "no FAT"},
        {16, {{17, le16(0)}}, "no root directory"},
        {16, {{19, le16(0)}}, "total sectors is 0"},  // mkfs keeps small totals in the 16-bit field
        {16, {{22, le16(0)}, {36, le32(0)}}, "FAT size is 0"},
        {16, {{22, le16(0)}, {36, le32(64)}}, "16-bit FAT size is 0"},  // a FAT32 field on FAT16
        {16, {{22, le16(1)}}, "too small"},
        {16, {{19, le16(16484)}}, "the image holds 8388608 of the volume's 8439808 bytes"},
        {12, {{19, le16(0x8000)}}, "too small for FAT16 by its"},  // the count says FAT16
        {32, {{17, le16(512)}}, "root entries is 512"},
        {32, {{22, le16(9)}}, "16-bit FAT size is set"},
        {32, {{42, le16(1)}}, "version 1"},
        {32, {{40, le16(0x80)}}, "mirroring"},
        {32, {{44, le32(0)}}, "root cluster 0"},
        {32, {{44, le32(0x10000000)}}, "root cluster 268435456"},
    };
    for (const auto& c : cases) {
        const fresh f(c.bits);
        const std::string& img = f.img;
        for (const auto& [at, b] : c.patches) patch(img, at, b);
        const std::string e = open_error(img);
        // rfind from position 0 tests the start of the string: the message has to begin with the
        // image's path, with the reason somewhere after it.
        EXPECT_EQ(e.rfind(img + ": ", 0), 0u) << e;
        EXPECT_NE(e.find(c.reason), std::string::npos) << c.reason << " -> " << e;
        EXPECT_EQ(e.find('\n'), std::string::npos);
    }
}

TEST(FatOpen, RefusesHostFilesThatAreNoImages) {
    const fresh f(12);
    const std::string& img = f.img;
    const scratch& s = f.s;
    ASSERT_EQ(symlink(img.c_str(), s.at("link.img").c_str()), 0);
    ASSERT_EQ(mkdir(s.at("dir.img").c_str(), 0755), 0);
    // Opening a FIFO for reading blocks until a writer comes, and none does here, so an open that
    // waited for one would hang the test.
    ASSERT_EQ(mkfifo(s.at("fifo.img").c_str(), 0644), 0);
    {
        // 100 bytes are less than one boot sector. The second file lacks the last sector, 1474560
        // - 512 = 1474048 bytes, while its boot sector still claims the full size. The inner f
        // hides the fixture, but img still refers to the fixture's path.
        std::vector<std::uint8_t> b = bytes(img);
        b.resize(100);
        std::FILE* f = std::fopen(s.at("short.img").c_str(), "wb");
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
        b = bytes(img);
        b.resize(b.size() - 512);
        f = std::fopen(s.at("cut.img").c_str(), "wb");
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
    EXPECT_NE(open_error(s.at("link.img")).find("symbolic link"), std::string::npos);
    EXPECT_NE(open_error(s.at("dir.img")).find("not a regular file"), std::string::npos);
    EXPECT_NE(open_error(s.at("fifo.img")).find("not a regular file"), std::string::npos);
    EXPECT_NE(open_error(s.at("none.img")).find("No such file"), std::string::npos);
    EXPECT_NE(open_error(s.at("short.img")).find("too short"), std::string::npos);
    EXPECT_NE(open_error(s.at("cut.img")).find("the image holds 1474048 of the volume's 1474560 bytes"),
              std::string::npos)
        << open_error(s.at("cut.img"));
}

// Both opens happen in one process. Classic POSIX locks belong to the process and would not
// conflict here, so the refusal needs a lock tied to the open file itself.
TEST(FatOpen, TheImageIsLockedWhileOpen) {
    const fresh f(12);
    const std::string& img = f.img;
    fat::volume first;
    std::string error;
    ASSERT_TRUE(fat::open(first, img, 0, error)) << error;
    EXPECT_NE(open_error(img).find("in use by another program"), std::string::npos);
    fat::close(first);
    EXPECT_EQ(open_error(img), "(opened)");
    {
        fat::volume again;
        ASSERT_TRUE(fat::open(again, img, 0, error));
    }  // the destructor lets go too
    EXPECT_EQ(open_error(img), "(opened)");
}

// Another process holding a lock of one kind on the image for as long as it lives.
struct holder {
    pid_t pid = -1;
    int release[2] = {-1, -1};
    // The parent waits for the child's byte on ready, so the lock is in place when the constructor
    // returns. It takes a second process because POSIX locks within one process do not conflict.
    // If a pipe cannot be made, pid stays -1 and the destructor has no child to wait for.
    holder(const std::string& image, const std::function<bool(int)>& take) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(release[1]);  // so that the parent's close is the end of the pipe
            // Opened after the fork, so the open file is the child's alone. With an inherited
            // descriptor a flock or OFD lock would be shared with the parent and outlast the
            // child.
            const int fd = ::open(image.c_str(), O_RDWR);
            const char ok = fd >= 0 && take(fd) ? 'y' : 'n';
            if (write(ready[1], &ok, 1) != 1) _exit(1);
            char c;
            while (read(release[0], &c, 1) < 0 && errno == EINTR) {
            }
            _exit(0);
        }
        char ok = 'n';
        while (read(ready[0], &ok, 1) < 0 && errno == EINTR) {
        }
        EXPECT_EQ(ok, 'y') << "the holder could not take its lock";
        close(ready[0]);
        close(ready[1]);
    }
    ~holder() {
        // This close ends the child's read, so it must come before waitpid, which would otherwise
        // hang. Once waitpid returns, the child's lock is gone too and the image can be tried
        // again at once.
        close(release[1]);
        close(release[0]);
        if (pid > 0) waitpid(pid, nullptr, 0);
    }
};

// cmd picks the lock's owner: F_SETLK the process, F_OFD_SETLK the open file. The latter demands
// l_pid 0, hence the zeroed struct. A length of 0 reaches to the end of the file, and since
// neither command waits, a conflict comes back as false.
bool posix_lock(int fd, int cmd, short type, off_t start, off_t len) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = start;
    l.l_len = len;
    return fcntl(fd, cmd, &l) == 0;
}

TEST(FatOpen, EveryKindOfLockAnotherProcessHoldsKeepsItOut) {
    struct kind {
        const char* what;
        std::function<bool(int)> take;
    };
    // On Linux, flock and fcntl locks on a local file do not see each other, so both families are
    // tried. Shared and read locks count too, since a writable open wants the image to itself. The
    // one-sector row locks bytes 512 to 1023: a partial overlap is enough.
    const kind kinds[] = {
        {"flock", [](int fd) { return flock(fd, LOCK_EX) == 0; }},
        {"shared flock", [](int fd) { return flock(fd, LOCK_SH) == 0; }},
        {"POSIX write lock", [](int fd) { return posix_lock(fd, F_SETLK, F_WRLCK, 0, 0); }},
        {"POSIX read lock", [](int fd) { return posix_lock(fd, F_SETLK, F_RDLCK, 0, 0); }},
        {"POSIX lock on one sector", [](int fd) { return posix_lock(fd, F_SETLK, F_WRLCK, 512, 512); }},
        {"OFD write lock", [](int fd) { return posix_lock(fd, F_OFD_SETLK, F_WRLCK, 0, 0); }},
        {"OFD read lock", [](int fd) { return posix_lock(fd, F_OFD_SETLK, F_RDLCK, 0, 0); }},
    };
    const fresh f(12);
    put(f.img, "::A.TXT", "a");
    const std::uint64_t before = checksum(f.img);
    for (const kind& k : kinds) {
        SCOPED_TRACE(k.what);
        {
            holder h(f.img, k.take);
            EXPECT_EQ(open_error(f.img), f.img + ": is in use by another program");
        }
        EXPECT_EQ(open_error(f.img), "(opened)");  // the holder gone, the image is free
    }
    EXPECT_EQ(checksum(f.img), before);

    // A run that can only read takes a read lock: locking readers may join it, a
    // locking writer may not. (Root may write whatever the mode says.)
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(f.img.c_str(), 0444), 0);
        fat::volume reader;
        std::string why;
        ASSERT_TRUE(fat::open(reader, f.img, 0, why)) << why;
        EXPECT_FALSE(reader.writable);
        const int fd = ::open(f.img.c_str(), O_RDONLY);
        EXPECT_TRUE(posix_lock(fd, F_OFD_SETLK, F_RDLCK, 0, 0));
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        // F_OFD_GETLK merely asks; setting a write lock through a read-only descriptor would fail
        // for that reason alone. The read lock held through fd does not conflict with a request
        // through fd, so the one reported is the volume's.
        ASSERT_EQ(fcntl(fd, F_OFD_GETLK, &l), 0);
        EXPECT_EQ(l.l_type, F_RDLCK);  // the reader's lock stands in a writer's way
        close(fd);
        fat::close(reader);
        ASSERT_EQ(chmod(f.img.c_str(), 0644), 0);
    }

    // While open, the volume holds a write lock that a locking writer cannot pass.
    fat::volume v;
    std::string error;
    ASSERT_TRUE(fat::open(v, f.img, 0, error)) << error;
    // A write lock shuts out readers as well. Closing fd after the first round would drop a
    // process-owned lock, so the second round also shows that the volume's lock survives it.
    for (short type : {F_WRLCK, F_RDLCK}) {
        const int fd = ::open(f.img.c_str(), O_RDWR);
        EXPECT_FALSE(posix_lock(fd, F_OFD_SETLK, type, 0, 0));
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        ASSERT_EQ(fcntl(fd, F_OFD_GETLK, &l), 0);
        EXPECT_EQ(l.l_type, F_WRLCK);
        close(fd);
    }
}

TEST(FatOpen, PartitionsOfAnMbrDisk) {
    scratch s;
    const std::string img = s.at("disk.img");
    make(img, 16, 9216, {"--offset", "2048", "-n", "PARTED"});
    put(img + "@@1M", "::HELLO.TXT", "hello, partition\n");
    partition(img, 1, 0x83, 1, 2047);    // not FAT: passed over
    partition(img, 2, 0x06, 2048, 18432);
    partition(img, 4, 0x0C, 40000, 100);  // FAT32 by type, beyond the end of the file

    // With 0 the choice is open's: slot 1 is passed over for its type and slot 2 taken, so both
    // rounds give the same volume.
    for (int n : {0, 2}) {
        fat::volume v;
        std::string error;
        ASSERT_TRUE(fat::open(v, img, n, error)) << n << ": " << error;
        EXPECT_EQ(v.base, 2048u * 512);
        std::vector<fat::entry> root;
        ASSERT_EQ(fat::list(v, {}, root), 0);
        ASSERT_EQ(root.size(), 1u);
        EXPECT_EQ(root[0].name, "HELLO.TXT");
    }
    EXPECT_NE(open_error(img, 1).find("partition 1 is no FAT partition (type 83h)"), std::string::npos);
    EXPECT_NE(open_error(img, 3).find("partition 3 is empty: its slot of the partition table is unused (used: 1, 2, 4)"), std::string::npos);
    EXPECT_NE(open_error(img, 4).find("partition 4 lies beyond the end of the image"), std::string::npos);
    EXPECT_NE(open_error(img, 5).find("there is no partition 5"), std::string::npos);
    // The first FAT partition keeps its own number in what is said about it.
    partition(img, 2, 0x06, 2048, 18000);
    EXPECT_NE(open_error(img).find("partition 2: the image holds 9216000 of the volume's 9437184 bytes"),
              std::string::npos)
        << open_error(img);

    const std::string flat = s.at("flat.img");
    make(flat, 12, 1440);
    EXPECT_NE(open_error(flat, 1).find("not a partitioned disk"), std::string::npos);

    const std::string none = s.at("none.img");
    make(none, 16, 9216, {"--offset", "2048"});
    patch(none, 510, {0x55, 0xAA});  // an empty table: taken for a boot sector
    EXPECT_NE(open_error(none).find("no jump instruction"), std::string::npos);
    // A FAT volume does lie at sector 2048, but the entry's type decides, not what is found there.
    partition(none, 1, 0x83, 2048, 18432);
    EXPECT_NE(open_error(none).find("no FAT partition in the partition table"), std::string::npos);
    // Without the signature the entry just written is not consulted, and sector 0 is again judged
    // as a boot sector.
    patch(none, 510, {0, 0});
    EXPECT_NE(open_error(none).find("no jump instruction"), std::string::npos);
}

TEST(FatOpen, ReadOnlyImageAnswersAccessDeniedToChanges) {
    const fresh f(12);
    const std::string& img = f.img;
    mkdirs(img, "::DIR");
    put(img, "::A.TXT", "a");
    const std::uint64_t before = checksum(img);
    // Shared by both ways of becoming read-only. The renames cover a change in place and a move to
    // another directory; listing must still work and show A.TXT and DIR.
    auto refuse_changes = [&](fat::volume& v) {
        EXPECT_EQ(fat::remove(v, {}, "A.TXT"), fat::err::access_denied);
        EXPECT_EQ(fat::set_attr(v, {}, "A.TXT", fat::attr::hidden), fat::err::access_denied);
        EXPECT_EQ(fat::rename(v, {}, "A.TXT", {}, "B.TXT"), fat::err::access_denied);
        EXPECT_EQ(fat::rename(v, {}, "A.TXT", {"DIR"}, "A.TXT"), fat::err::access_denied);
        std::vector<fat::entry> root;
        EXPECT_EQ(fat::list(v, {}, root), 0);
        EXPECT_EQ(root.size(), 2u);
    };
    {
        fat::volume v;
        std::string error;
        ASSERT_TRUE(fat::open(v, img, 0, error)) << error;
        v.writable = false;  // as when the file could only be opened for reading
        refuse_changes(v);
    }
    // No write bit for anyone: read-only even for root, whom the kernel lets write.
    for (mode_t mode : {0444, 0400, 0555}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(img.c_str(), mode), 0);
        fat::volume v;
        std::string error;
        ASSERT_TRUE(fat::open(v, img, 0, error)) << error;
        EXPECT_FALSE(v.writable);
        refuse_changes(v);
    }
    EXPECT_EQ(checksum(img), before);
    ASSERT_EQ(chmod(img.c_str(), 0644), 0);
}
