#!/bin/sh
# Remakes the seeds of the image target in fuzz/corpus/image/ (or the folder given):
# small FAT12, FAT16 and FAT32 volumes and a partitioned disk, made with mkfs.fat and
# mtools, each with folders, long names, a deleted entry, a volume label and set
# attributes, then packed in the target's input form (image_fuzz.cpp): the image with
# its longest run of zero sectors and its zero tail cut out, and a 16-byte trailer that
# puts them back and chooses the operations.
set -eu
out=${1:-$(dirname "$0")/corpus/image}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
mkdir -p "$out"

fill() {  # fill IMAGE: the same small tree on every volume
    i=$1
    printf 'hello\r\n' >"$work/a"
    head -c 3000 /dev/zero | tr '\0' 'x' >"$work/b"
    : >"$work/e"
    mmd -i "$i" ::DOS ::DOS/UTIL "::Program Files"
    mcopy -i "$i" "$work/a" ::README.TXT
    mcopy -i "$i" "$work/b" "::DOS/A long file name.text"
    mcopy -i "$i" "$work/a" ::DOS/UTIL/TOOL.COM
    mcopy -i "$i" "$work/e" ::EMPTY
    mcopy -i "$i" "$work/b" ::GONE.TMP
    mcopy -i "$i" "$work/a" "::Program Files/lower.txt"
    mdel -i "$i" ::GONE.TMP
    mattrib -i "$i" +r ::README.TXT
    mattrib -i "$i" +h +s ::DOS/UTIL/TOOL.COM
}

# pack IMAGE SEED FLAGS OPS-HEX: the input form; see the trailer in image_fuzz.cpp.
# An entry is chosen by its place in the walk: on a labelled volume of the tree above
# 3 is README.TXT, 4 EMPTY, 8 the long-named file, 11 LOWER.TXT, 14 TOOL.COM; on the
# disk, without a label, one less.
pack() {
    python3 - "$1" "$2" "$3" "$4" <<'PY'
import sys
img = open(sys.argv[1], 'rb').read()
flags, ops = int(sys.argv[3]), bytes.fromhex(sys.argv[4])
n = len(img) // 512
zero = [img[k*512:(k+1)*512].count(0) == 512 for k in range(n)]
total = n
while n > 1 and zero[n - 1]:
    n -= 1
best_at, best_len, k = 0, 0, 0
while k < n:
    if zero[k]:
        j = k
        while j < n and zero[j]:
            j += 1
        if j - k > best_len:
            best_at, best_len = k, j - k
        k = j
    else:
        k += 1
body = img[:best_at*512] + img[(best_at + best_len)*512:n*512]
le24 = lambda v: bytes([v & 255, v >> 8 & 255, v >> 16 & 255])
trailer = bytes([flags]) + le24(best_at) + le24(best_len) + le24(total) + ops.ljust(6, b'\0')[:6]
open(sys.argv[2], 'wb').write(body + trailer)
PY
}

# FAT12 of 64 KiB, one and two sectors a cluster, 1024-byte sectors.
mkfs.fat -C -F 12 -r 32 -n VARDOLIN "$work/f12.img" 64 >/dev/null
fill "$work/f12.img"
pack "$work/f12.img" "$out/fat12" 0 0000
pack "$work/f12.img" "$out/fat12-face" 1 0000
pack "$work/f12.img" "$out/fat12-ops" 0 "0008 0504 130b"
pack "$work/f12.img" "$out/fat12-face-ops" 1 "0203 030e 0603"
pack "$work/f12.img" "$out/fat12-nochange" 32 "0002 0106 0205"
pack "$work/f12.img" "$out/fat12-locked" 64 0000
pack "$work/f12.img" "$out/fat12-redirect" 128 "00f8 0008"
pack "$work/f12.img" "$out/fat12-face-redirect-append" 129 "037d 0203"
mkfs.fat -C -F 12 -r 32 -s 2 -S 1024 -n TWO "$work/f12s.img" 48 >/dev/null
fill "$work/f12s.img"
pack "$work/f12s.img" "$out/fat12-1024" 1 "0008 0203 030e"

# FAT16 as small as it comes: 4125 clusters of one sector.
mkfs.fat -C -F 16 -r 16 -s 1 -n SIXTEEN "$work/f16.img" 2100 >/dev/null
fill "$work/f16.img"
pack "$work/f16.img" "$out/fat16" 1 "0008 0e0b 1303"

# FAT32: 65k clusters of one sector and one FAT, whose zeros the hole leaves out.
mkfs.fat -C -F 32 -s 1 -f 1 -n THIRTYTWO "$work/f32.img" 34000 >/dev/null
fill "$work/f32.img"
pack "$work/f32.img" "$out/fat32" 1 "0008 0203 130e"
pack "$work/f32.img" "$out/fat32-core" 0 "0307 000e 2101"
pack "$work/f32.img" "$out/fat32-face-redirect" 129 "01f8 0203"

# A disk with an MBR: partition 1 empty of FAT (type 83h), partition 2 a FAT12 at
# sector 8.
mkfs.fat -C -F 12 -r 16 "$work/p.img" 64 >/dev/null
fill "$work/p.img"
python3 - "$work/p.img" "$work/disk.img" <<'PY'
import sys, struct
part = open(sys.argv[1], 'rb').read()
mbr = bytearray(512)
mbr[446:462] = bytes([0, 0, 0, 0, 0x83, 0, 0, 0]) + struct.pack('<II', 1, 7)
mbr[462:478] = bytes([0, 0, 0, 0, 0x01, 0, 0, 0]) + struct.pack('<II', 8, len(part) // 512)
mbr[510:512] = b'\x55\xaa'
open(sys.argv[2], 'wb').write(bytes(mbr) + bytes(7 * 512) + part)
PY
pack "$work/disk.img" "$out/disk" 1 "0007 0202"
pack "$work/disk.img" "$out/disk-second-partition" 4 "0007 0305"
ls -l "$out"
