#!/usr/bin/env bash
# The linked DOS build (ELF, laid out by exe.ld) to an MZ executable: a 32-byte header
# without relocations, then the image, code and data as objcopy writes them. DOS loads
# it, points SS at the data segment with SP at its top, and gives it the whole 64 KB of
# that segment (the minimum allocation), or refuses to start it when it cannot.
#
# Usage: dosrt/mkexe.sh ELF EXE
set -euo pipefail
elf=$1 exe=$2
symbol() {
    local hex
    hex=$(nm "$elf" | awk -v s="$1" '$3 == s { print $1 }')
    echo $((16#${hex:?no symbol $1 in $elf}))
}
data_image=$(symbol __data_image) bss_start=$(symbol __bss_start) entry=$(symbol dos_entry)
objcopy -O binary "$elf" "$exe.body"
body=$(stat -c %s "$exe.body")
if [ "$body" -ne $((data_image + bss_start)) ]; then
    echo "mkexe: the image is $body bytes, not the $((data_image + bss_start)) the layout says" >&2
    exit 1
fi
total=$((32 + body))
# What the data segment needs past the image: the rest of its 64 KB.
min_alloc=$(((0x10000 - bss_start + 15) / 16))
le16() { printf "\\$(printf %03o $(($1 & 255)))\\$(printf %03o $(($1 >> 8 & 255)))"; }
{
    printf 'MZ'
    le16 $((total % 512))             # bytes in the last page
    le16 $(((total + 511) / 512))     # pages
    le16 0                            # relocations
    le16 2                            # header paragraphs
    le16 "$min_alloc"
    le16 "$min_alloc"                 # and no more: the rest of memory stays free
    le16 $((data_image / 16))         # SS, from the start of the image
    le16 0xFFFE                       # SP
    le16 0                            # checksum
    le16 "$entry"                     # IP
    le16 0                            # CS
    le16 0x1C                         # the relocation table, empty
    le16 0                            # overlay
    printf '\0%.0s' {1..4}
    cat "$exe.body"
} >"$exe"
rm -f "$exe.body"
