#!/usr/bin/env bash
# The DOS build's scan of a 1.44 MB FAT12 floppy of 1,000 files (20 directories of 50,
# ten names in all of them) under DOSBox at cycles=max, against the stand-in's scan of
# the same image. A DOSBox run costs its own start-up too, so each figure is a full run
# (scan, first page, Quit) less a run that ends at once (an argument): the scan and the
# page alone. Runs alternate, medians of RUNS (default 7); the executable's size too.
#
# Usage: bench/dos_floppy.sh BUILD
set -euo pipefail
build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
runner="$here/../tools/dos/dosbox-keys.sh"
runs=${RUNS:-7}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export MTOOLS_SKIP_CHECK=1

mkdir "$tmp/tree"
for d in $(seq -w 1 20); do
    mkdir "$tmp/tree/D$d"
    for f in $(seq -w 1 50); do
        if [ "$f" -le 10 ]; then name="SAME$f.TXT"; else name="F${d}X$f.DAT"; fi
        printf 'file %s %s\r\n' "$d" "$f" >"$tmp/tree/D$d/$name"
    done
done
img="$tmp/floppy.img"
mkfs.fat -C -F 12 "$img" 1440 >/dev/null
mcopy -s -i "$img" "$tmp/tree"/* ::/

now() { date +%s.%N; }
# seconds CMD...: the wall time of one run.
seconds() {
    local t0 t1
    t0=$(now)
    "$@" >/dev/null
    t1=$(now)
    awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$tmp/dos" && : >"$tmp/empty" && : >"$tmp/host"
for ((k = 0; k < runs; k++)); do
    seconds bash "$runner" "$build" "$img" Q >>"$tmp/dos"
    seconds bash "$runner" "$build" "$img" Q ARG >>"$tmp/empty"
    seconds "$build/vardolin" --drive "$img" --keys Q >>"$tmp/host"
done
dos=$(median <"$tmp/dos") empty=$(median <"$tmp/empty") host=$(median <"$tmp/host")
scan=$(awk -v a="$dos" -v b="$empty" 'BEGIN { print a - b }')
printf 'dos_floppy: 1,000 files, medians of %d runs\n' "$runs"
printf '  DOSBox, whole run %.3f s, of which DOSBox and start-up %.3f s: scan and page %.3f s\n' "$dos" "$empty" "$scan"
printf '  stand-in, whole run %.3f s; DOS scan / stand-in run = %.1f\n' "$host" "$(awk -v a="$scan" -v b="$host" 'BEGIN { print a / b }')"
printf '  VARDOLIN.EXE: %d bytes\n' "$(stat -c %s "$build/dos/VARDOLIN.EXE")"
