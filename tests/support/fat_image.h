// FAT images for tests, made and judged by the real tools: mkfs.fat builds them, mtools
// (with MTOOLS_SKIP_CHECK=1) fills and reads them, fsck.fat -n judges them. Each image
// lives in a scratch folder of its own that goes with everything in it. Tools run with
// an argument vector, never through a shell, and their output is kept for messages.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/fat/fat.h"

namespace fat_image {

class scratch {
public:
    scratch();  // under $TMPDIR or /tmp
    ~scratch();
    scratch(const scratch&) = delete;
    scratch& operator=(const scratch&) = delete;
    std::string at(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

// A scratch folder with one new image in it, made as make(image, bits, options) makes it.
struct fresh {
    scratch s;
    std::string img = s.at("v.img");
    explicit fresh(int bits, const std::vector<std::string>& options = {});
};

struct ran {
    int status = -1;  // the exit status, or -1 when it did not end normally
    std::string out;  // standard output and error together
};
ran run(const std::vector<std::string>& argv);
// Runs and fails the current test unless the tool succeeds; returns its output.
std::string must(const std::vector<std::string>& argv);

// mkfs.fat -C IMAGE of kib KiB with -F bits, plus any further options.
void make(const std::string& image, int bits, int kib, const std::vector<std::string>& options = {});
// The plain image of each type the suites use: FAT12 1440 KiB, FAT16 8 MiB and FAT32
// 34000 KiB, both with one sector a cluster.
void make(const std::string& image, int bits, const std::vector<std::string>& options = {});
// Copies content in as the file at a path of the image ("::DOS/A.TXT").
void put(const std::string& image, const std::string& at, const std::string& content);
void mkdirs(const std::string& image, const std::string& at);  // "::DOS"

// One line of `mdir -a`: the short name as DOS gives it, size (0 for <DIR>), date and
// time as mdir prints them, the long name if any.
struct listed {
    std::string name;
    bool dir = false;
    std::uint32_t size = 0;
    std::string stamp;  // "2001-07-04 15:42"
    std::string long_name;
    bool operator==(const listed&) const = default;
};
std::vector<listed> mdir(const std::string& image, const std::string& at);
// The names mdir lists in order, each followed by its long name when it has one.
std::vector<std::string> mdir_names(const std::string& image, const std::string& at);
std::string mtype(const std::string& image, const std::string& at);
// `mattrib` letters for one entry, such as "A  HR" reduced to "AHR" ("" for none).
std::string mattrib(const std::string& image, const std::string& at);

// fsck.fat -n: its status and every line that reports a problem.
struct judged {
    int status = -1;
    std::string out;
    std::vector<std::string> problems;
};
judged fsck(const std::string& image);

// Fails the current test unless fsck.fat -n finds nothing to mend.
void expect_clean(const std::string& image);

// An image opened as a volume; a refusal fails the current test.
struct opened {
    pc::fat::volume v;
    explicit opened(const std::string& image, int partition = 0);
};

// Opens image, runs body on it and closes it; fails the current test if that changed
// any byte of the image.
void leaves_unchanged(const std::string& image, const std::function<void(pc::fat::volume&)>& body);

// Runs change on a fresh copy of base once for every write step it makes, cut short just
// after that step, then once to its end; look sees each image left behind and whether
// that run was cut short. Fails the test when the change writes nothing or never ends.
void each_cut(const std::string& base, const std::string& work,
              const std::function<void(pc::fat::volume&)>& change,
              const std::function<void(const std::string& image, bool cut)>& look);

// n bytes that differ with seed and do not repeat within a cluster.
std::string pattern(std::size_t n, unsigned seed);

std::vector<std::uint8_t> bytes(const std::string& file);
// The little-endian number of n bytes at off of a file.
std::uint32_t number_at(const std::string& file, std::uint64_t off, int n);
std::vector<std::uint8_t> bytes(const std::string& file, std::uint64_t off, std::size_t n);
void patch(const std::string& file, std::uint64_t off, const std::vector<std::uint8_t>& b);
std::uint64_t checksum(const std::string& file);  // FNV-1a of every byte
void copy(const std::string& from, const std::string& to);

// A boot sector's numbers, read here on their own so that damage can be placed.
struct geometry {
    std::uint32_t bps = 0, spc = 0, reserved = 0, fats = 0, fat_sectors = 0, root_entries = 0;
    std::uint32_t root_cluster = 0;
    int bits = 0;
    std::uint64_t fat_offset(std::uint32_t copy = 0) const {
        return (reserved + std::uint64_t{copy} * fat_sectors) * bps;
    }
    std::uint64_t root_offset() const { return fat_offset(fats); }
    std::uint64_t cluster_offset(std::uint32_t c) const {
        return root_offset() + (std::uint64_t{root_entries} * 32 + bps - 1) / bps * bps +
               std::uint64_t{c - 2} * spc * bps;
    }
};
geometry geometry_of(const std::string& image, std::uint64_t base = 0);
// Sets FAT entry c to value in every copy.
void set_fat(const std::string& image, const geometry& g, std::uint32_t c, std::uint32_t value);
std::uint32_t get_fat(const std::string& image, const geometry& g, std::uint32_t c, std::uint32_t copy = 0);
// Offset of the directory slot whose 11-byte name field is field, searching the bytes
// from `from` for `span` bytes; fails the test when absent.
std::uint64_t slot_at(const std::string& image, std::uint64_t from, std::uint64_t span, const std::string& field);

}  // namespace fat_image
