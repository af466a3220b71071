// The boot sector's layout and the MBR partition table, checked before anything is used.
//
// The FAT type follows from the count of data clusters alone (below 4085 FAT12, below
// 65525 FAT16, else FAT32), and the other fields must agree with it: a FAT32 volume has
// no fixed root and a 32-bit FAT size, a FAT12/16 volume a fixed root and a 16-bit one.
// Every area the layout names must lie inside the image. A file that is a compressed
// archive is told apart by its magic, so the refusal can say how to unpack it.
#include <cstdio>
#include <cstring>

#include "pc/fat/internal.h"

namespace pc::fat::detail {

namespace {

// Zero is tested by itself because 0 & (0 - 1) is also 0 and would pass. 512 & 511 is 0, so 512
// passes; 768 & 767 is 512, so 768 does not.
bool power_of_two(std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

std::string num(std::uint64_t n) { return std::to_string(n); }

const char* type_name(fat_type t) {
    return t == fat_type::fat12 ? "FAT12" : t == fat_type::fat16 ? "FAT16" : "FAT32";
}

// Clusters are numbered from 2, so the table has two entries more than there are clusters. A FAT12
// entry takes a byte and a half, rounded up at the end: 3 clusters give 5 entries, 7.5 bytes, so
// 8.
std::uint64_t fat_bytes_needed(fat_type t, std::uint64_t clusters) {
    std::uint64_t entries = clusters + 2;
    if (t == fat_type::fat12) return (entries * 3 + 1) / 2;
    return entries * (t == fat_type::fat16 ? 2 : 4);
}

bool fat_partition_type(std::uint8_t t) {
    return t == 0x01 || t == 0x04 || t == 0x06 || t == 0x0B || t == 0x0C || t == 0x0E;
}

// The result is false in every case, so a check can set its reason and leave in one return
// statement.
bool refuse(std::string& why, std::string text) {
    why = std::move(text);
    return false;
}

// The packer whose magic the sector begins with, and the command that unpacks it.
struct packer {
    const char* magic;
    // Counted by hand, since the xz magic contains a zero byte that would end a string compare
    // early.
    std::size_t magic_len;
    const char* name;
    const char* unpack;
};
constexpr packer packers[] = {
    {"\xFD" "7zXZ\0", 6, "xz", "unxz -k"},
    {"\x1F\x8B", 2, "gzip", "gunzip -k"},
    {"BZh", 3, "bzip2", "bunzip2 -k"},
    {"\x28\xB5\x2F\xFD", 4, "zstd", "unzstd"},
    {"PK\x03\x04", 4, "zip", "unzip"},
    {"PK\x05\x06", 4, "zip", "unzip"},
};

// True means a packer was recognised and why is filled in. At least 6 bytes must be readable at s,
// the longest magic compared.
bool compressed(const std::uint8_t* s, std::string& why) {
    for (const packer& p : packers)
        if (std::memcmp(s, p.magic, p.magic_len) == 0) {
            why = std::string("compressed with ") + p.name + ", not a disk image: unpack it " +
                  "first (" + p.unpack + ") and give the unpacked file";
            return true;
        }
    return false;
}

}  // namespace

// Reads s up to byte 49; avail is the number of bytes the image has from the volume's start. The
// layout is built in g and copied to out only once every check has passed, so a refusal leaves out
// as it was.
bool parse_layout(const std::uint8_t* s, std::uint64_t avail, layout& out, std::string& why) {
    if (compressed(s, why)) return false;
    if (s[0] != 0xEB && s[0] != 0xE9) return refuse(why, "no FAT boot sector (no jump instruction)");
    layout g;
    g.sector_bytes = get16(s + 11);
    if (!power_of_two(g.sector_bytes) || g.sector_bytes < 512 || g.sector_bytes > 4096)
        return refuse(why, "bytes per sector " + num(g.sector_bytes) + " is not 512, 1024, 2048 or 4096");
    g.cluster_sectors = s[13];
    if (!power_of_two(g.cluster_sectors))
        return refuse(why, "sectors per cluster " + num(g.cluster_sectors) + " is not a power of two");
    g.reserved = get16(s + 14);
    if (g.reserved == 0) return refuse(why, "no reserved sectors");
    g.fats = s[16];
    if (g.fats == 0) return refuse(why, "no FAT");
    g.root_entries = get16(s + 17);
    // The 16-bit count wins when it is set; zero there means the count is in the 32-bit field.
    g.total_sectors = get16(s + 19) ? get16(s + 19) : get32(s + 32);
    if (g.total_sectors == 0) return refuse(why, "total sectors is 0");
    const std::uint32_t fat16_size = get16(s + 22);
    g.fat_sectors = fat16_size ? fat16_size : get32(s + 36);
    if (g.fat_sectors == 0) return refuse(why, "FAT size is 0");

    const std::uint64_t bps = g.sector_bytes;
    // Rounded up, so a partly filled last sector of the root counts whole; 0 when there are no
    // root entries.
    const std::uint64_t root_sectors = (std::uint64_t{g.root_entries} * slot_bytes + bps - 1) / bps;
    // In 64 bits, because up to 255 FATs times a 32-bit size can exceed 32 bits.
    const std::uint64_t meta = g.reserved + std::uint64_t{g.fats} * g.fat_sectors + root_sectors;
    // Also keeps the subtraction below from wrapping round.
    if (meta >= g.total_sectors) return refuse(why, "no room for data clusters");
    // Sectors left over that fill no whole cluster are dropped. With 2880 sectors, 1 reserved, 2
    // FATs of 9 and 14 root sectors, meta is 33; at one sector a cluster that leaves 2847
    // clusters, hence FAT12.
    const std::uint64_t clusters = (g.total_sectors - meta) / g.cluster_sectors;
    if (clusters == 0) return refuse(why, "no data cluster");
    g.type = clusters < 4085 ? fat_type::fat12 : clusters < 65525 ? fat_type::fat16 : fat_type::fat32;
    const std::string kind = std::string(type_name(g.type)) + " by its " + num(clusters) + " clusters";

    if (g.type == fat_type::fat32) {
        // The last cluster number is clusters + 1, so this limit keeps it at 0FFFFFEFh, below the
        // values FAT32 reserves.
        if (clusters > 0x0FFFFFEE) return refuse(why, "too many clusters for FAT32");
        if (g.root_entries != 0) return refuse(why, kind + ", but root entries is " + num(g.root_entries));
        if (fat16_size != 0) return refuse(why, kind + ", but the 16-bit FAT size is set");
        if (get16(s + 42) != 0) return refuse(why, "FAT32 version " + num(get16(s + 42)) + " is not 0");
        if (get16(s + 40) & 0x80) return refuse(why, "FAT mirroring is switched off");
        g.root_cluster = get32(s + 44);
        if (g.root_cluster < 2 || g.root_cluster > clusters + 1)
            return refuse(why, "root cluster " + num(g.root_cluster) + " is out of range");
        // Sector 0 is the boot sector and the FATs begin at g.reserved, so only a number between
        // them is taken. Another value is no reason to refuse: 0 records that there is none.
        const std::uint32_t fsinfo = get16(s + 48);
        g.fsinfo_sector = fsinfo >= 1 && fsinfo < g.reserved ? fsinfo : 0;
    } else {
        if (g.root_entries == 0) return refuse(why, kind + ", but it has no root directory");
        if (fat16_size == 0) return refuse(why, kind + ", but the 16-bit FAT size is 0");
    }
    // A FAT larger than needed is accepted. 2847 FAT12 clusters need 4274 bytes, and 9 sectors of
    // 512 hold 4608.
    if (std::uint64_t{g.fat_sectors} * bps < fat_bytes_needed(g.type, clusters))
        return refuse(why, "a FAT of " + num(g.fat_sectors) + " sectors is too small for " + kind);
    const std::uint64_t volume_bytes = std::uint64_t{g.total_sectors} * bps;
    if (volume_bytes > avail)
        return refuse(why, "the image holds " + num(avail) + " of the volume's " + num(volume_bytes) + " bytes");

    g.clusters = static_cast<std::uint32_t>(clusters);
    g.cluster_bytes = g.cluster_sectors * g.sector_bytes;
    // The root area follows the last FAT. With no root entries, as on FAT32, this equals
    // data_offset, where cluster 2 begins.
    g.root_offset = (g.reserved + std::uint64_t{g.fats} * g.fat_sectors) * bps;
    g.data_offset = meta * bps;
    out = g;
    return true;
}

// n is 1 to 4 for a given slot, or 0 for the first usable one; on success it becomes the slot
// found, and start and bytes are in bytes. mbr must hold 512 bytes.
bool pick_partition(const std::uint8_t* mbr, int& n, std::uint64_t& start, std::uint64_t& bytes,
                    std::string& why) {
    if (n < 0 || n > 4) return refuse(why, "there is no partition " + std::to_string(n) + " (only 1 to 4)");
    if (compressed(mbr, why)) return false;
    if (mbr[510] != 0x55 || mbr[511] != 0xAA)
        return refuse(why, "no partition table");
    for (int k = 0; k < 4; ++k) {
        if (n != 0 && k != n - 1) continue;
        const std::uint8_t* e = mbr + 446 + 16 * k;
        const std::uint32_t lba = get32(e + 8), sectors = get32(e + 12);
        if (fat_partition_type(e[4]) && lba != 0 && sectors != 0) {
            // Table entries are counted here in 512-byte units, whatever sector size the volume
            // has, and widened before multiplying: sector 63 starts at byte 32256.
            start = std::uint64_t{lba} * 512;
            bytes = std::uint64_t{sectors} * 512;
            n = k + 1;
            return true;
        }
        // Reached only for a slot asked for by number; when searching, an unusable slot is passed
        // over silently.
        if (n != 0 && e[4] == 0x00) {
            std::string used;
            for (int j = 0; j < 4; ++j)
                if (mbr[446 + 16 * j + 4] != 0x00)
                    used += (used.empty() ? "" : ", ") + std::to_string(j + 1);
            return refuse(why, "partition " + num(static_cast<std::uint64_t>(n)) +
                                   " is empty: its slot of the partition table is unused (" +
                                   (used.empty() ? std::string("every slot is") : "used: " + used) +
                                   ")");
        }
        if (n != 0) {
            char type[8];
            std::snprintf(type, sizeof type, "%02Xh", e[4]);
            return refuse(why, "partition " + num(static_cast<std::uint64_t>(n)) +
                                   " is no FAT partition (type " + type + ")");
        }
    }
    // Only a search with n at 0 gets here, as a numbered slot has returned from inside the loop.
    return refuse(why, "no FAT partition in the partition table");
}

}  // namespace pc::fat::detail
