#!/usr/bin/env bash
# What the DOS build needs and holds, measured under DOSBox (the README's figures):
#  - VARDOLIN.EXE's size, and the free memory DOS must have to load it: the smallest
#    largest-free-block with which `LEAVE BYTES VARDOLIN.EXE X` loads it (LEAVE.COM,
#    found by halving, to the paragraph; DOSBox's environment copy included);
#  - how many files each tier of the heap holds: the directory that row 12 names when
#    the memory notice comes, on drives of empty files with unique names (no groups),
#    10 and then 100 files to a directory (so the cost of a directory shows), with the
#    heap the data segment alone (no XMS, LEAVE as tests/dos/memory_e2e.sh leaves it),
#    the data segment and conventional memory (no XMS), and all three with a 1 MB
#    DOSBox machine (memsize=2: 832 KB of XMS free). A tier holds what its run holds
#    less the run before; the data segment's heap as the link lays it out; and what the
#    stand-in holds under --memory of that heap, its records being wider.
#
# Usage: bench/dos_memory.sh BUILD
set -euo pipefail
build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../tests/dos/setup.sh" "$build"
set -e

# fits BYTES: loads, and a failure other than too little memory ends the benchmark.
fits() {
    local rc=0
    loads "$1" || rc=$?
    [ $rc -lt 2 ] || exit 1
    return $rc
}
lo=16 hi=$((512 * 1024))
fits "$hi" || { echo "dos_memory: no load with $hi bytes free" >&2; exit 1; }
while [ $((hi - lo)) -gt 16 ]; do
    mid=$(((lo + hi) / 32 * 16))
    if fits "$mid"; then hi=$mid; else lo=$mid; fi
done
printf 'dos_memory: VARDOLIN.EXE %d bytes; loads with %d bytes free, not %d (its header: %d and the environment)\n' \
    "$(stat -c %s "$build/dos/VARDOLIN.EXE")" "$hi" "$lo" "$(load_bytes "$build/dos/VARDOLIN.EXE")"

# flat_disk FILE FILES PER_DIR: empty files X0000000.DAT ... each named once, PER_DIR to a
# directory D00000 ..., a hundred directories to a parent P000 ... in the root, every
# directory in its parent's slots in the order of its number.
flat_disk() {
    local file=$1 files=$2 per=$3 tree="$work/flat"
    rm -rf "$tree"
    awk -v root="$tree" -v files="$files" -v per="$per" 'BEGIN {
        for (i = 0; i < files; i++) {
            d = int(i / per)
            if (i % per == 0) {
                if (d % 100 == 0) system("mkdir -p " root sprintf("/P%03d", d / 100))
                dir = root sprintf("/P%03d/D%05d", d / 100, d)
                system("mkdir " dir)
            }
            f = dir sprintf("/X%07d.DAT", i)
            printf "" > f
            close(f)
        }
    }'
    local dirs=$(((files + per - 1) / per))
    empty_disk "$file" $(((20 * 1008 + dirs * ((per + 2) * 32 / 512 + 2) + dirs / 100 * 8 + 4200) / 1008 + 1))
    # A parent at a time, its directories named in order: the walk takes them so.
    local p
    for p in "$tree"/P*; do
        mmd -i "$file@@$((63 * 512))" "::/${p##*/}"
        mcopy -s -i "$file@@$((63 * 512))" "$p"/D* "::/${p##*/}/"
    done
    rm -rf "$tree"
}

# held IMAGE PER_DIR VARIABLE=VALUE...: the files catalogued when the notice came (to
# the directory: all those before the one row 12 names).
held() {
    local image=$1 per=$2 out dir
    shift 2
    out=$(env "$@" TIMEOUT=600 bash "$runner" "$build" "$image" '')
    if ! grep -q 'Not enough memory: not every file was catalogued' <<<"$out"; then
        echo "dos_memory: no memory notice on $image with $*" >&2
        exit 1
    fi
    dir=$(sed -n '13s/.*directory: D0*\([0-9]*\).*/\1/p' <<<"$out")
    echo $((${dir:-0} * per))
}

# The data segment's heap, from the link: the segment's top (SP 0FFFEh), less the stack
# the runtime keeps and the data before it.
reserve=$(sed -n 's/.*stack_reserve = \([0-9]*\);.*/\1/p' "$here/../dosrt/dosrt.h")
bss_end=$((16#$(nm "$build/dos/vardolin.elf" | awk '$3 == "__bss_end" { print $1 }')))
heap=$((0xFFFE - reserve - (bss_end + 1) / 2 * 2))
printf 'dos_memory: the data segment'"'"'s heap %d bytes (64 KB less %d of data and a %d-byte stack)\n' \
    "$heap" "$bss_end" "$reserve"

# stand_in IMAGE PER_DIR: the files the stand-in catalogues under --memory of that heap.
stand_in() {
    local dir
    dir=$("$build/vardolin" --drive "$1" --memory "$heap" --keys '' | sed -n '13s/.*directory: D0*\([0-9]*\).*/\1/p')
    echo $((${dir:-0} * $2))
}

little=$(data_segment_only)
for per in 10 100; do
    flat_disk "$work/small.img" 6000 "$per"
    flat_disk "$work/big.img" 60000 "$per"
    flat_disk "$work/huge.img" 120000 "$per"
    data=$(held "$work/small.img" "$per" DOSBOX_XMS=false DOSBOX_LEAVE="$little")
    conv=$(held "$work/big.img" "$per" DOSBOX_XMS=false)
    xms=$(held "$work/huge.img" "$per" DOSBOX_MEMSIZE=2)
    printf 'dos_memory: %3d files a directory: data segment %6d files; with conventional memory %6d (+%d); with 832 KB of XMS %6d (+%d)\n' \
        "$per" "$data" "$conv" $((conv - data)) "$xms" $((xms - conv))
    printf 'dos_memory: %3d files a directory: the stand-in under --memory %d: %d files\n' "$per" "$heap" \
        "$(stand_in "$work/small.img" "$per")"
done
