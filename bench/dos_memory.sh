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
#    DOSBox machine (memsize=2: 1 MB of XMS). A tier holds what its run holds less the
#    run before.
#
# Usage: bench/dos_memory.sh BUILD
set -euo pipefail
build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../tests/dos/setup.sh" "$build"
set -e

# loads BYTES: LEAVE leaves that much and VARDOLIN.EXE loads.
loads() {
    local d="$work/load" out
    rm -rf "$d" && mkdir -p "$d/d"
    cp "$build/dos/VARDOLIN.EXE" "$build/dos/LEAVE.COM" "$d/d/"
    cat >"$d/dosbox.conf" <<EOT
[dosbox]
memsize=16
[dos]
xms=false
[mixer]
nosound=true
[autoexec]
mount d "$d/d"
d:
leave.com $1 vardolin.exe x >out.txt
exit
EOT
    HOME=$d SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox -conf "$d/dosbox.conf" -exit >/dev/null 2>&1
    out=$(tr -d '\r' <"$d/d/OUT.TXT")
    case $out in
        loaded) return 0 ;;
        "not loaded, DOS error 08") return 1 ;;
        *) echo "dos_memory: LEAVE $1 said: $out" >&2; exit 1 ;;
    esac
}
lo=16 hi=$((512 * 1024))
loads "$hi" || { echo "dos_memory: no load with $hi bytes free" >&2; exit 1; }
while [ $((hi - lo)) -gt 16 ]; do
    mid=$(((lo + hi) / 32 * 16))
    if loads "$mid"; then hi=$mid; else lo=$mid; fi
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

little=$(data_segment_only)
for per in 10 100; do
    flat_disk "$work/small.img" 6000 "$per"
    flat_disk "$work/big.img" 60000 "$per"
    flat_disk "$work/huge.img" 120000 "$per"
    data=$(held "$work/small.img" "$per" DOSBOX_XMS=false DOSBOX_LEAVE="$little")
    conv=$(held "$work/big.img" "$per" DOSBOX_XMS=false)
    xms=$(held "$work/huge.img" "$per" DOSBOX_MEMSIZE=2)
    printf 'dos_memory: %3d files a directory: data segment %6d files; with conventional memory %6d (+%d); with 1 MB of XMS %6d (+%d)\n' \
        "$per" "$data" "$conv" $((conv - data)) "$xms" $((xms - conv))
done
