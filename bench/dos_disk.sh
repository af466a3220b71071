#!/usr/bin/env bash
# The DOS build under DOSBox on a FAT16 hard disk of 30,000 files in 1,000 directories
# (tools/dos/disktree.cpp, groups of 2 to 40 copies), from the start to the first page,
# at cycles=max and at a fixed cycles=3000 that stands for a 386, against a 1.44 MB
# floppy of 1,000 files of the same kind: the time a file on the disk over the time a
# file on the floppy (aim: at most 1.2, the catalogue growing no worse than in
# proportion). A DOSBox run costs its own start-up too, so each figure is a run to the
# first page less a run that ends at once (an argument). Also the stand-in on the same
# disk image. Runs alternate, all pinned to one CPU (BENCH_CPU, default the last);
# medians of RUNS (default 5) at cycles=max and of SLOW_RUNS (default 3) at 3000.
#
# Usage: bench/dos_disk.sh BUILD
set -euo pipefail
build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../tests/dos/setup.sh" "$build"
set -e
runs=${RUNS:-5} slow_runs=${SLOW_RUNS:-3}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
pin() { taskset -c "$cpu" "$@"; }

hard_disk "$work/disk.img" 30000
"$build/disktree" "$work/tree1000" 1000 >/dev/null
new_image 12 "$work/floppy.img"
mcopy -s -i "$work/floppy.img" "$work/tree1000"/* ::/

now() { date +%s.%N; }
# seconds CYCLES DRIVE KEYS [ARG]: the wall time of one DOSBox run; fails unless it
# reached what it should (the first page, or the end of a run given an argument).
seconds() {
    local cycles=$1 drive=$2 keys=$3 t0 t1 out
    shift 3
    t0=$(now)
    out=$(DOSBOX_CYCLES=$cycles TIMEOUT=1800 pin bash "$runner" "$build" "$drive" "$keys" "$@")
    t1=$(now)
    if [ $# = 0 ] && ! { head -1 <<<"$out" | grep -q "Duplicate Files" && [ "$(tail -1 <<<"$out")" = =waiting ]; }; then
        echo "dos_disk: no first page on $drive at cycles=$cycles:" >&2
        echo "$out" >&2
        exit 1
    fi
    awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }

for cycles in max 3000; do
    n=$runs
    [ "$cycles" = max ] || n=$slow_runs
    : >"$work/disk" && : >"$work/floppy" && : >"$work/empty"
    for ((k = 0; k < n; k++)); do
        seconds "$cycles" "$work/disk.img" '' >>"$work/disk"
        seconds "$cycles" "$work/floppy.img" '' >>"$work/floppy"
        seconds "$cycles" "$work/floppy.img" '' ARG >>"$work/empty"
    done
    disk=$(median <"$work/disk") floppy=$(median <"$work/floppy") empty=$(median <"$work/empty")
    d=$(calc "$disk - $empty") f=$(calc "$floppy - $empty")
    printf 'dos_disk: cycles=%s, medians of %d runs\n' "$cycles" "$n"
    printf '  30,000 files: %.3f s to the first page (%.1f us a file); 1,000 files: %.3f s (%.1f us a file); DOSBox alone %.3f s\n' \
        "$d" "$(calc "$d / 30000 * 1e6")" "$f" "$(calc "$f / 1000 * 1e6")" "$empty"
    printf '  time a file, disk / floppy = %.2f (aim: at most 1.2)\n' "$(calc "($d / 30000) / ($f / 1000)")"
done

: >"$work/host"
for ((k = 0; k < runs; k++)); do
    t0=$(now)
    pin "$build/vardolin" --drive "$work/disk.img" --keys '' >/dev/null
    t1=$(now)
    awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }' >>"$work/host"
done
printf 'dos_disk: the stand-in on the 30,000-file image, to the first page: %.3f s (median of %d)\n' \
    "$(median <"$work/host")" "$runs"
