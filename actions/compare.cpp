// Compare: whether two copies of a name hold the same bytes. The sizes from the
// directory entries are compared first and the files are read only when they agree,
// through one 128-byte block each, up to the first byte that differs.
//
// The outcome is never "identical" unless every byte of both was read and matched: a
// failed read is reported as such, and two reads that deliver different counts (a file
// that changed under us) are a difference at the first byte one of them lacks.
#include <algorithm>
#include <cstring>
#include "actions/actions.h"
#include "pc/crt/stdio.h"

namespace vardolin {

namespace {

constexpr int block_size = 128;

}  // namespace

void compare_contents(int handle1, int handle2, const char* path1, const char* path2) {
    unsigned char block1[block_size];
    unsigned char block2[block_size];
    // Bytes of the first file in the blocks already compared. Wider than the 32-bit sizes
    // of the directory entries, so a file of 4 GiB or more still gets its true position.
    std::uint64_t earlier = 0;
    bool end = false;
    while (!end) {
        const int n1 = xread(handle1, block1, block_size);
        const int n2 = xread(handle2, block2, block_size);
        if (n1 < 0 || n2 < 0) {
            pc::printf("Error reading %s\n", n1 < 0 ? path1 : path2);
            return;
        }
        if (n1 < block_size) end = true;
        const int common = std::min(n1, n2);
        // memcmp answers the common case, equal blocks, fastest; only a block known to
        // differ is searched for its first differing byte.
        int at = common;
        if (std::memcmp(block1, block2, static_cast<std::size_t>(common)) != 0)
            at = static_cast<int>(std::mismatch(block1, block1 + common, block2).first - block1);
        if (at < common || n1 != n2) {
            const std::uint64_t byte = earlier + static_cast<std::uint64_t>(at) + 1;
            pc::printf("Files not equal at byte %d\n", byte);
            return;
        }
        earlier += block_size;
    }
    pc::printf("Files are identical\n");
}

void compare_files(const dup_group& group, const char* dir1, const char* dir2) {
    char path1[full_path_size];
    char path2[full_path_size];
    full_path(dir1, group.name, path1);
    full_path(dir2, group.name, path2);
    pc::printf("Comparing files %s and %s\n", path1, path2);

    // One block serves both finds: the second fills it again, the DTA unchanged.
    find_block block{};
    if (!find_entry(block, path1)) {
        pc::printf("Can't find %s\n", path1);
        return;
    }
    const std::uint32_t size1 = block.size;
    if (!find_path(path2)) {
        pc::printf("Can't find %s\n", path2);
        return;
    }
    const std::uint32_t size2 = block.size;
    if (size1 != size2) {
        pc::printf("Size of files not equal\n");
        return;
    }
    pc::printf("Comparing %.0f bytes\n", static_cast<double>(size1));

    const int handle1 = xopen(path1, "r");
    if (handle1 == 0) {
        pc::printf("Can't open %s\n", path1);
        return;
    }
    const int handle2 = xopen(path2, "r");
    if (handle2 == 0) {
        pc::printf("Can't open %s\n", path2);
        xclose(handle1);
        return;
    }
    compare_contents(handle1, handle2, path1, path2);
    xclose(handle2);
    xclose(handle1);
}

void cmd_compare(browser& b) {
    if (!on_name_line(b)) return;
    dup_group* g = current_slot(b)->group;
    b.anchor = g;
    clear_screen();
    for (int s = 0; s + 1 < g->count; ++s)
        for (int t = s + 1; t < g->count; ++t) compare_files(*g, g->dirs[s], g->dirs[t]);
    press_any_key();
    show_header();
    redraw(b);
    b.cur_row = page_top;
    command_line(b);
}

}  // namespace vardolin
